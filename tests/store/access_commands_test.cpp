// The user's changes made as commands: questions before the lock, the whole
// change after, counters and rows kept, nothing else touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "store/access_test_support.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/mailbox_commands.h"
#include "store/mailbox_stats.h"
#include "store/message_store.h"
#include "store/qdb_container.h"
#include "store/ref_list.h"

namespace qm {
namespace {

class CommandsTest : public HomeAccountTest {
 protected:
  void SetUp() override {
    HomeAccountTest::SetUp();
    if (HasFatalFailure()) return;
    ForceDirectories(MailDir + "Local.FLD");
    ASSERT_TRUE(CreateEmptyMailbox(MailDir + "Local.FLD/Kept.zqf"));
    BuildFolderTree();
    kept_ = FolderTree().FindNodeByPath(MailDir + "Local.FLD/Kept.zqf");
    inbox_ = FindStandardMailbox("Home", "Inbox");
    trash_ = FindStandardMailbox("Home", "Trash");
    ASSERT_TRUE(kept_);
  }
  // Shows `node` with the given messages (subjects; "!" in front: read,
  // "+" in front: with an attachment file).
  StringList Show(cFolderNode* node, std::initializer_list<std::string> subjects) {
    FolderTree().Select(node);
    EXPECT_TRUE(OpenCurrentMailbox(node->info.path));
    StringList keys;
    for (std::string s : subjects) {
      bool read = false, files = false;
      for (; !s.empty() && (s[0] == '!' || s[0] == '+'); s.erase(0, 1)) (s[0] == '!' ? read : files) = true;
      cMailMessage m = Message(s, read);
      if (files) AddAttachment(m, AttachmentsDir + s + ".bin");
      TKey key;
      EXPECT_TRUE(AddMessage(*CurrentMailbox, m, false, node, key));
      keys.push_back(key);
    }
    ui_->ClearEvents();
    return keys;
  }
  static int Count(cFolderNode* node) {
    TQDB* db = nullptr;
    EXPECT_TRUE(GetQDBForFile(node->info.path, db));
    const int n = db->Count();
    ReleaseQDB(db);
    return n;
  }
  cFolderNode* kept_ = nullptr;
};

TEST_F(CommandsTest, DeleteGoesToTheTrashOrIsErasedWhereTheTrashIs) {
  struct Case {
    const char* name;
    cFolderNode* box;
    int trash_after;
  };
  for (const Case& c : {Case{"account mailbox: into its Trash", inbox_, 2},
                        Case{"the account's Trash: erased", trash_, 1},
                        Case{"outside the accounts: erased", kept_, 0}}) {
    SCOPED_TRACE(c.name);
    cFolderNode* box = c.box;
    const StringList keys = Show(box, {"a", "!b", "c"});
    EXPECT_EQ(DeleteShownMessages({keys[0], keys[1]}), 2);
    EXPECT_EQ(CurrentMailbox->Count(), 1);
    EXPECT_EQ(box->info.total, 1);
    EXPECT_EQ(box->info.unread, 1);
    EXPECT_EQ(Count(trash_), c.trash_after);
    EXPECT_EQ(trash_->info.total, c.trash_after);
    const auto events = ui_->Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "remove " + keys[0]), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "remove " + keys[1]), events.end());
    EXPECT_EQ(events.back(), "status 1 Total message(s), 1 unread");
    // Empty both for the next case.
    ReleaseCurrentMailbox();
    ui_->answer_yes = true;
    EmptyMailbox(box, false);
    EmptyMailbox(trash_, false);
  }
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// Erasing asks about attachment files first and holds no lock meanwhile: a
// message another thread stores then survives, and the counters hold.
TEST_F(CommandsTest, EraseAsksFirstAndKeepsWhatArrivesMeanwhile) {
  const StringList keys = Show(kept_, {"+files", "plain"});
  int stored = 0;
  ui_->while_asking = [&] {
    std::thread fetch([&] { stored += AddMessageToFile(kept_->info.path, Message("arrived")); });
    fetch.join();
  };
  EXPECT_EQ(EraseMessages(kept_->info.path, keys, true), 2);
  ui_->while_asking = nullptr;
  ASSERT_EQ(stored, 1);
  ASSERT_EQ(CurrentMailbox->Count(), 1);
  cMailMessage left;
  ASSERT_TRUE(GetMessage(*CurrentMailbox, left, false, CurrentMailbox->GetKeys().front()));
  EXPECT_EQ(left.Subject, "arrived");
  EXPECT_EQ(kept_->info.total, 1);
  EXPECT_EQ(kept_->info.unread, 1);
  const auto events = ui_->Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "attachments files: " + AttachmentsDir + "files.bin") << "the question comes first";
}

TEST_F(CommandsTest, MarkChangesOnlyWhatDiffersAndKeepsTheUnreadCount) {
  const StringList keys = Show(inbox_, {"a", "!b", "c"});
  EXPECT_EQ(MarkMessages(keys, true), 2);
  EXPECT_EQ(inbox_->info.unread, 0);
  EXPECT_EQ(MarkMessages({keys[1]}, false), 1);
  EXPECT_EQ(inbox_->info.unread, 1);
  ReleaseCurrentMailbox();
  // The marks are in the mailbox, not only in the engine.
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(inbox_->info.path, db));
  RecountMailbox(*db, inbox_);
  ReleaseQDB(db);
  EXPECT_EQ(inbox_->info.unread, 1);
  EXPECT_EQ(inbox_->info.total, 3);
}

TEST_F(CommandsTest, SavingADraftRewritesItThenMovesItToUnsent) {
  const std::string unfinished = FindStandardMailbox("Home", "Unfinished")->info.path;
  cFolderNode* unsent = FindStandardMailbox("Home", "Unsent");
  cStoredMessage stored;
  ASSERT_TRUE(SaveComposedMessage(Message("draft 1", true), unfinished, false, stored));
  ASSERT_TRUE(stored.stored);
  EXPECT_EQ(stored.path, unfinished);
  const TKey first = stored.key;
  ASSERT_TRUE(SaveComposedMessage(Message("draft 2", true), unfinished, false, stored));
  EXPECT_EQ(stored.key, first) << "rewritten in place";
  ASSERT_TRUE(SaveComposedMessage(Message("final", true), unsent->info.path, true, stored));
  EXPECT_EQ(stored.path, unsent->info.path);
  EXPECT_EQ(unsent->info.total, 1);
  EXPECT_EQ(FindStandardMailbox("Home", "Unfinished")->info.total, 0);
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(unsent->info.path, db));
  cMailMessage msg;
  ASSERT_TRUE(GetMessage(*db, msg, false, stored.key));
  EXPECT_EQ(msg.Subject, "final");
  ReleaseQDB(db);

  // The stored copy was deleted meanwhile: stored afresh, not lost.
  ASSERT_EQ(EraseMessages(unsent->info.path, {stored.key}, false), 1);
  ASSERT_TRUE(SaveComposedMessage(Message("again", true), unsent->info.path, true, stored));
  EXPECT_EQ(Count(unsent), 1);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

TEST_F(CommandsTest, NodeViewAndShownMailboxReads) {
  const StringList keys = Show(inbox_, {"a"});
  const cNodeView view = ViewOfNode(inbox_);
  EXPECT_TRUE(view.IsMailbox());
  EXPECT_TRUE(view.is_standard);
  EXPECT_EQ(view.account, "Home");
  EXPECT_EQ(view.caption, "Inbox");
  EXPECT_FALSE(ViewOfNode(kept_).is_standard);
  EXPECT_FALSE(ViewOfNode(nullptr).valid);
  cMailMessage msg;
  EXPECT_TRUE(ReadShownMessage(keys[0], msg, true));
  EXPECT_EQ(msg.Subject, "a");
  EXPECT_TRUE(ShownMailboxHolds(keys[0]));
  EXPECT_FALSE(ShownMailboxHolds("x"));
  ReleaseCurrentMailbox();
  EXPECT_FALSE(ReadShownMessage(keys[0], msg, true));
}

// Showing a protected mailbox: the password is asked with no lock held and
// the mailbox is then opened and listed in one hold, so a message a fetch
// stores while the prompt is up is listed once, and one stored after the
// listing arrives as a row.
TEST_F(CommandsTest, ShowingAProtectedMailboxAsksFirstAndListsWhatArrivedMeanwhile) {
  const std::string path = kept_->info.path;
  Show(kept_, {"a", "b"});
  ProtectShownMailbox("pw");
  ReleaseCurrentMailbox();
  FolderTree().Select(kept_);

  cShownListing listing;
  ASSERT_EQ(ShowMailbox(path, std::nullopt, listing), ShowResult::NeedsPassword);
  EXPECT_EQ(ui_->password_prompts, 0) << "showing never asks by itself";
  EXPECT_EQ(CurrentMailbox, nullptr);

  ui_->passwords = {"pw", "pw"};  // ours, then the fetch's own
  int stored = 0;
  ui_->while_prompting = [&] {
    ui_->while_prompting = nullptr;
    std::thread fetch([&] { stored += AddMessageToFile(path, Message("arrived")); });
    fetch.join();
  };
  std::string password;
  ASSERT_TRUE(AskShownMailboxPassword(password));
  ASSERT_EQ(stored, 1);
  ASSERT_EQ(ShowMailbox(path, password, listing), ShowResult::Shown);
  ASSERT_EQ(listing.keys.size(), 3u) << "the message stored during the prompt is listed";
  std::vector<std::string> subjects;
  while (ReadShownSummaries(listing, [&](const TKey&, cMessageSummary& m) {
    subjects.push_back(m.Subject);
    return true;
  })) {
  }
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"a", "arrived", "b"}));

  ui_->ClearEvents();
  std::thread later([&] { stored += AddMessageToFile(path, Message("later")); });
  later.join();
  const auto events = ui_->Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().substr(events.front().size() - 6), " later") << "announced as a row, not listed";
  EXPECT_EQ(ui_->password_prompts, 2);

  // The listing ends once another mailbox is shown.
  listing.next = 0;
  ASSERT_TRUE(OpenCurrentMailbox(inbox_->info.path));
  EXPECT_FALSE(ReadShownSummaries(listing, [](const TKey&, cMessageSummary&) { return true; }));
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

TEST_F(CommandsTest, PasswordsGivenToShowAMailbox) {
  // A plain mailbox is shown without a question, and a password given
  // anyway does not protect it.
  Show(kept_, {"a"});
  ReleaseCurrentMailbox();
  cShownListing listing;
  ASSERT_EQ(ShowMailbox(kept_->info.path, std::string("pw"), listing), ShowResult::Shown);
  ReleaseCurrentMailbox();
  EXPECT_FALSE(IsProtectedQdbFile(RealStoreFileSystem(), kept_->info.path));

  // A wrong one (or a cancelled prompt: none) is refused as the engine's
  // own question refuses it.
  ASSERT_TRUE(OpenCurrentMailbox(kept_->info.path));
  ProtectShownMailbox("pw");
  ReleaseCurrentMailbox();
  for (const std::string& wrong : {std::string("nope"), std::string()}) {
    EXPECT_EQ(ShowMailbox(kept_->info.path, wrong, listing), ShowResult::Failed);
    EXPECT_EQ(CurrentMailbox, nullptr);
  }
  EXPECT_EQ(ui_->password_prompts, 0);
  ASSERT_EQ(Errors().size(), 2u);
  EXPECT_EQ(Errors()[0], "The password is invalid.");
  // Open elsewhere already: no password needed.
  TQDB* db = nullptr;
  ui_->passwords = {"pw"};
  ASSERT_TRUE(GetQDBForFile(kept_->info.path, db));
  EXPECT_EQ(ShowMailbox(kept_->info.path, std::nullopt, listing), ShowResult::Shown);
  EXPECT_EQ(listing.keys.size(), 1u);
  ReleaseCurrentMailbox();
  ReleaseQDB(db);
}

// The list tells what it counted; counters that differ follow it while the
// mailbox holds as many messages as the list, else the file is counted.
TEST_F(CommandsTest, TheListsCountPutsWrongCountersRight) {
  const StringList keys = Show(kept_, {"a", "!b", "c"});
  FolderTree().Select(kept_);
  struct Case {
    const char* what;
    int list_unread, list_total;
    std::pair<int, int> after;
  };
  for (const Case& c : {Case{"the list's count", 2, 3, {2, 3}},
                        Case{"a row still on its way: recounted", 1, 2, {2, 3}}}) {
    SCOPED_TRACE(c.what);
    kept_->info.unread = 7;
    kept_->info.total = 9;
    ui_->ClearEvents();
    CheckShownCounters(kept_->info.path, c.list_unread, c.list_total);
    EXPECT_EQ(std::make_pair(kept_->info.unread, kept_->info.total), c.after);
    const auto events = ui_->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "status 3 Total message(s), 2 unread");
  }
}

}  // namespace
}  // namespace qm
