// A child process makes random changes through the mailbox commands on five
// mailboxes of one account (adds, drafts, moves, deletes, marks, sent
// messages filed from Unsent into Sent Items, compress, password) and reports each on a pipe before it starts and when it has
// returned; it is killed with SIGKILL at a random moment. Then: every
// mailbox opens, every change reported as returned is on disk, every message
// is in exactly one mailbox once the mailboxes are open again (a move cut
// short heals), and the counters match a recount. The child checks its
// counters against a recount after each change as well.
//
// QUILL_COMMAND_KILLS sets the number of kills (default 50).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/access_test_support.h"
#include "store/durable_move.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/mailbox_commands.h"
#include "store/mailbox_stats.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_ui.h"
#include "store/tree_operations.h"
#include "test_support/recording_error_sink.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

constexpr const char* kPassword = "pw7";
constexpr char kBoxes[] = {'I', 'T', 'U', 'N', 'S'};
constexpr size_t kBoxCount = sizeof kBoxes;

std::string BoxName(char box) {
  switch (box) {
    case 'I': return "Inbox";
    case 'T': return "Trash";
    case 'U': return "Unfinished";
    case 'N': return "Unsent";
    default: return "Sent Items";
  }
}
cFolderNode* BoxNode(char box) { return FindStandardMailbox("Home", BoxName(box)); }

// Windows that know the one password.
class KnowsThePassword : public RecordingStoreUi {
 public:
  bool AskMailboxPassword(std::string& password) override {
    password = kPassword;
    return true;
  }
};

struct Found {
  char box;
  bool read;
  TKey key;
};
// Message id (from the subject "m<id>") -> where it is; `dupes` counts ids
// seen twice. False when a mailbox does not open.
bool ReadAll(std::map<int, Found>& out, int& dupes, std::string& counters) {
  out.clear();
  dupes = 0;
  counters.clear();
  for (char box : kBoxes) {
    cFolderNode* node = BoxNode(box);
    TQDB* db = nullptr;
    if (!node || !GetQDBForFile(node->info.path, db)) return false;
    int unread = 0;
    for (int i = 0; i < db->Count(); ++i) {
      cMailMessage head;
      if (!GetMessage(*db, head, false, "", i)) {
        ReleaseQDB(db);
        return false;
      }
      if (!head.Read) ++unread;
      const int id = std::atoi(head.Subject.c_str() + 1);
      if (!out.emplace(id, Found{box, head.Read, db->Key()}).second) ++dupes;
    }
    if (node->info.total != db->Count() || node->info.unread != unread)
      counters += std::string(1, box) + " counted " + std::to_string(node->info.unread) + "/" +
                  std::to_string(node->info.total) + ", holds " + std::to_string(unread) + "/" +
                  std::to_string(db->Count()) + " ";
    ReleaseQDB(db);
  }
  return true;
}

cMailMessage Message(int id, bool read) {
  cMailMessage m;
  InitMessage(m);
  m.Subject = "m" + std::to_string(id);
  m.Read = read;
  m.From = "Ann <ann@example.org>";
  m.Size = 100;
  m.Body->push_back("Body of message " + std::to_string(id));
  return m;
}

void Say(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(3);
}

// The child: random changes until it is killed.
[[noreturn]] void RunChild(const std::string& dir, uint32_t seed, int next_id, int fd) {
  InitialisePaths(dir);
  SetStoreUi(std::make_shared<KnowsThePassword>());
  ForceDirectories(MailDir + "Home");
  BuildFolderTree();
  std::map<int, Found> where;
  int dupes = 0;
  std::string counters;
  // Counters start from the files (Mailboxes.txt is written only at exit).
  for (char box : kBoxes) {
    TQDB* db = nullptr;
    if (!GetQDBForFile(BoxNode(box)->info.path, db)) ::_exit(4);
    RecountMailbox(*db, BoxNode(box));
    ReleaseQDB(db);
  }
  std::mt19937 rng(seed);
  for (;;) {
    if (!ReadAll(where, dupes, counters)) ::_exit(5);
    if (dupes > 0 || !counters.empty()) {
      Say(fd, "F " + std::to_string(dupes) + " duplicates; " + counters);
      ::_exit(6);
    }
    std::map<char, std::vector<int>> in;
    for (const auto& [id, f] : where) in[f.box].push_back(id);
    const char box = kBoxes[rng() % kBoxCount];
    // Picks up to `n` messages of the box, and their keys.
    auto pick = [&](size_t n, std::vector<int>& ids, StringList& keys) {
      std::vector<int> all = in[box];
      std::shuffle(all.begin(), all.end(), rng);
      for (size_t i = 0; i < all.size() && i < n; ++i) {
        ids.push_back(all[i]);
        keys.push_back(where[all[i]].key);
      }
    };
    auto ids_text = [](const std::vector<int>& ids) {
      std::string t;
      for (int id : ids) t += " " + std::to_string(id);
      return t;
    };
    const int total = static_cast<int>(where.size());
    const unsigned r = rng() % 100;
    std::vector<int> ids;
    StringList keys;
    FolderTree().Select(BoxNode(box));
    if (!OpenCurrentMailbox(BoxNode(box)->info.path)) ::_exit(7);
    if (r < (total < 40 ? 30u : 10u)) {
      const int id = next_id++;
      const bool read = rng() % 2;
      Say(fd, "B add " + std::to_string(id) + " " + box + " " + (read ? "1" : "0"));
      if (!AddMessageToFile(BoxNode(box)->info.path, Message(id, read))) ::_exit(8);
    } else if (r < (total < 40 ? 40u : 15u)) {
      const int id = next_id++;
      Say(fd, "B add " + std::to_string(id) + " U 1");
      cStoredMessage stored;
      if (!SaveComposedMessage(Message(id, true), BoxNode('U')->info.path, false, stored)) ::_exit(9);
    } else if (r < 62) {
      const size_t from = std::find(kBoxes, kBoxes + kBoxCount, box) - kBoxes;
      const char to = kBoxes[(from + 1 + rng() % (kBoxCount - 1)) % kBoxCount];
      pick(1 + rng() % 6, ids, keys);
      Say(fd, std::string("B move ") + box + " " + to + ids_text(ids));
      MoveSelectedMessages(keys, BoxNode(to), true);
    } else if (r < 80) {
      pick(1 + rng() % 4, ids, keys);
      Say(fd, box == 'T' ? "B erase T" + ids_text(ids) : std::string("B move ") + box + " T" + ids_text(ids));
      DeleteShownMessages(keys);
    } else if (r < 88) {
      const bool read = rng() % 2;
      pick(1 + rng() % 5, ids, keys);
      Say(fd, std::string("B mark ") + box + " " + (read ? "1" : "0") + ids_text(ids));
      MarkMessages(keys, read);
    } else if (r < 94) {
      // A message sent: filed from Unsent into Sent Items.
      const std::vector<int>& waiting = in['N'];
      if (!waiting.empty()) {
        const int id = waiting[rng() % waiting.size()];
        Say(fd, "B move N S " + std::to_string(id));
        if (!StoreSentMessage(BoxNode('N')->info.path, where[id].key, BoxNode('S')->info.path)) ::_exit(12);
      } else {
        Say(fd, "B none");
      }
    } else if (r < 97) {
      Say(fd, "B compress");
      if (!CompressShownMailbox()) ::_exit(10);
    } else {
      const bool on = rng() % 2;
      Say(fd, std::string("B password ") + (on ? "on" : "off"));
      if (!ProtectShownMailbox(on ? kPassword : "")) ::_exit(11);
    }
    // Leaving the mailbox now and then, as the user does.
    if (rng() % 3 == 0) ReleaseCurrentMailbox();
    Say(fd, "E");
  }
}

// Where the messages are by the parent's reckoning: id -> (box, read).
using Model = std::map<int, std::pair<char, bool>>;

void Apply(Model& model, const std::string& line) {
  std::istringstream in(line.substr(2));
  std::string op;
  in >> op;
  if (op == "add") {
    int id;
    char box;
    int read;
    in >> id >> box >> read;
    model[id] = {box, read != 0};
  } else if (op == "move") {
    char from, to;
    in >> from >> to;
    for (int id; in >> id;)
      if (model.count(id) && model[id].first == from) model[id].first = to;
  } else if (op == "erase") {
    char box;
    in >> box;
    for (int id; in >> id;) model.erase(id);
  } else if (op == "mark") {
    char box;
    int read;
    in >> box >> read;
    for (int id; in >> id;)
      if (model.count(id)) model[id].second = read != 0;
  }
}

TEST(CommandsKillTest, EveryReturnedChangeOutlivesAKillAndMovesHeal) {
  const char* kills_env = std::getenv("QUILL_COMMAND_KILLS");
  const int rounds = kills_env ? std::max(1, std::atoi(kills_env)) : 50;
  const char* seed_env = std::getenv("QUILL_KILL_SEED");
  const uint32_t seed = seed_env ? static_cast<uint32_t>(std::strtoul(seed_env, nullptr, 10))
                                 : static_cast<uint32_t>(std::random_device{}());
  std::mt19937 rng(seed);
  class TempDir dir;
  // Killed children leave their working files behind: in here, removed at the end.
  class TempDir work;
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved_tmp = old_tmp ? old_tmp : "";
  setenv("TMPDIR", work.path().c_str(), 1);
  ScopedErrorRecorder errors;
  auto ui = std::make_shared<KnowsThePassword>();
  Model model;
  int next_id = 0, kills = 0, changes = 0, healed_rounds = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const uint32_t child_seed = rng();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      RunChild(dir.path(), child_seed, next_id, fds[1]);
    }
    ::close(fds[1]);
    ::usleep(30000 + rng() % 400000);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string reported;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) reported.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status) << "\n" << reported;
    ++kills;

    std::vector<std::string> lines;
    {
      std::istringstream in(reported);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::string in_flight;
    for (const std::string& line : lines) {
      ASSERT_NE(line[0], 'F') << line;
      if (line[0] == 'B') {
        in_flight = line;
        int id;
        if (std::sscanf(line.c_str(), "B add %d", &id) == 1) next_id = std::max(next_id, id + 1);
      } else if (line == "E") {
        Apply(model, in_flight);
        in_flight.clear();
        ++changes;
      }
    }
    Model after = model;
    if (!in_flight.empty()) Apply(after, in_flight);

    // Open everything again, as the next start would.
    InitialisePaths(dir.path());
    SetStoreUi(ui);
    BuildFolderTree();
    const bool had_move_record = [&] {
      for (char box : kBoxes)
        if (FileExists(MoveIntentPathFor(BoxNode(box)->info.path))) return true;
      return false;
    }();
    for (char box : kBoxes) {
      cMailboxListing listing = OpenMailboxInList(BoxNode(box));  // recounts, as the list does
      ASSERT_TRUE(listing.ok) << BoxName(box) << " does not open";
    }
    ReleaseCurrentMailbox();
    std::map<int, Found> found;
    int dupes = 0;
    std::string counters;
    ASSERT_TRUE(ReadAll(found, dupes, counters));
    EXPECT_EQ(dupes, 0) << "a message is in two mailboxes after the next open";
    EXPECT_EQ(counters, "");
    for (const auto& [id, f] : found) {
      const bool as_before = model.count(id) && model[id] == std::make_pair(f.box, f.read);
      const bool as_after = after.count(id) && after[id] == std::make_pair(f.box, f.read);
      EXPECT_TRUE(as_before || as_after) << "message " << id << " is in " << f.box << (f.read ? " read" : " unread")
                                         << "; in flight: " << in_flight;
    }
    for (const auto& [id, m] : model)
      EXPECT_TRUE(found.count(id) || !after.count(id))
          << "message " << id << " of " << m.first << " is lost; in flight: " << in_flight;
    EXPECT_TRUE(errors.messages().empty()) << errors.messages()[0];
    if (had_move_record) ++healed_rounds;
    // What is on disk is what the next child starts from.
    model.clear();
    for (const auto& [id, f] : found) model[id] = {f.box, f.read};
    CloseAllMailboxes();
    FolderTree().Clear();
    SetStoreUi(nullptr);
    ReleaseSettings();
    if (HasFailure()) break;
  }
  if (old_tmp) setenv("TMPDIR", saved_tmp.c_str(), 1);
  else unsetenv("TMPDIR");
  std::printf("%d kills, %d changes returned, %d opens found a move to finish (seed %u)\n", kills, changes,
              healed_rounds, seed);
}

}  // namespace
}  // namespace qm
