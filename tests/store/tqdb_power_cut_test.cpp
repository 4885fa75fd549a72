// Random changes to a few mailboxes on a file system that forgets every
// write not yet synced when the power goes: whatever had returned is there
// afterwards and every mailbox opens.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "store/crc32c.h"
#include "store/power_cut_file_system.h"
#include "store/qdb_journal.h"
#include "store/tqdb.h"
#include "test_support/recording_error_sink.h"

namespace qm {
namespace {

using Items = std::map<std::string, std::string>;

// Each round uses a fresh PowerCutFileSystem, so nothing carries over from earlier rounds.
constexpr int kRounds = 200;

// items and password hold what the mailbox should show; db is the engine currently open on path.
struct Box {
  std::string path;
  std::string password;
  Items items;
  std::unique_ptr<TQDB> db;
};

// The password is copied into the callback, so this engine answers with the box's password at the
// time it was opened.
std::unique_ptr<TQDB> OpenOn(PowerCutFileSystem& fs, Box& box, int64_t journal_limit) {
  auto db = std::make_unique<TQDB>();
  db->SetFileSystem(fs);
  db->SetJournaled(true);
  db->SetJournalLimits(journal_limit, journal_limit);
  const std::string password = box.password;
  db->OnDemandPassword = [password](TQDB&, TPassword& pw) { pw = password; };
  db->SetFileName(box.path);
  return db;
}

Items ItemsOf(TQDB& db) {
  Items out;
  for (int i = 0; i < db.Count(); ++i) {
    db.GoTo(i);
    out[db.Key()] = db.Get();
  }
  return out;
}

// Keys with the sizes and checksums of their bodies: short enough to read
// in a failure.
std::string Summary(const Items& items) {
  std::string out;
  for (const auto& [key, body] : items)
    out += key + ":" + std::to_string(body.size()) + "/" + std::to_string(Crc32c(body.data(), body.size())) + " ";
  return out;
}

std::string Body(std::mt19937& rng) {
  // One body in six is empty; the others are 40 to 3039 lowercase letters.
  std::string s(rng() % 6 == 0 ? 0 : 40 + rng() % 3000, ' ');
  for (char& c : s) c = static_cast<char>('a' + rng() % 26);
  return s;
}

TEST(TqdbPowerCutTest, EveryChangeThatReturnedOutlivesThePowerCut) {
  ScopedErrorRecorder errors;
  const uint32_t seed = std::random_device{}();
  std::mt19937 rng(seed);
  int cuts = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    PowerCutFileSystem fs;
    // Now and then a limit so small that the journal folds into the file.
    const int64_t limit = rng() % 3 == 0 ? 1 + rng() % 8000 : int64_t(8) << 20;
    Box boxes[3] = {{"/mail/Inbox.zqf", "", {}, nullptr},
                    {"/mail/Sent Items.zqf", "", {}, nullptr},
                    {"/mail/Lists.zqf", "", {}, nullptr}};
    for (Box& box : boxes) box.db = OpenOn(fs, box, limit);
    const int steps = 1 + static_cast<int>(rng() % 60);
    int next_key = 0;
    for (int step = 0; step < steps; ++step) {
      Box& box = boxes[rng() % 3];
      TQDB& db = *box.db;
      // An empty string means the box has no items; keys are decimal numbers from next_key, so it
      // never names an item.
      const std::string some = box.items.empty() ? std::string()
                                                 : std::next(box.items.begin(), rng() % box.items.size())->first;
      // Eleven cases: three in eleven steps add a single item.
      switch (rng() % 11) {
        case 0:
        case 1:
        case 2: {
          const std::string key = std::to_string(next_key++);
          const std::string body = Body(rng);
          db.Add(body, key);
          box.items[key] = body;
          break;
        }
        case 3: {  // a fetch: unsynced adds, made durable by the flush
          JournalSyncDeferral fetch;
          for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) {
            const std::string key = std::to_string(next_key++);
            const std::string body = Body(rng);
            db.Add(body, key);
            box.items[key] = body;
          }
          db.Flush();
          break;
        }
        case 4:
        case 5: {  // a mark: a byte changes
          // An empty body has no byte to flip.
          if (some.empty() || box.items[some].empty()) break;
          std::string body = box.items[some];
          body[rng() % body.size()] ^= 0x20;
          ASSERT_TRUE(db.FindKey(some));
          db.Change(body);
          box.items[some] = body;
          break;
        }
        case 6: {
          if (some.empty()) break;
          const std::string body = Body(rng);
          ASSERT_TRUE(db.FindKey(some));
          db.Change(body);
          box.items[some] = body;
          break;
        }
        case 7:
          if (some.empty()) break;
          ASSERT_TRUE(db.FindKey(some));
          db.Delete();
          box.items.erase(some);
          break;
        case 8:
          if (rng() % 2) db.Pack();
          else db.Compress();
          break;
        case 9:
          box.password = rng() % 3 == 0 ? std::string() : "pw" + std::to_string(rng() % 100);
          db.SetPassword(box.password);
          break;
        case 10:  // the mailbox is left and shown again
          box.db->SetFileName("");
          box.db = OpenOn(fs, box, limit);
          break;
      }
    }
    // The power cut comes before Abandon, so what the engines still hold in memory is dropped and
    // only synced writes count.
    fs.PowerCut();
    ++cuts;
    for (Box& box : boxes) {
      box.db->Abandon();
      std::unique_ptr<TQDB> db;
      ASSERT_NO_THROW(db = OpenOn(fs, box, limit)) << box.path;
      EXPECT_EQ(Summary(ItemsOf(*db)), Summary(box.items)) << box.path;
      db->SetFileName("");
    }
    // Any error an engine reported during the round fails the test.
    ASSERT_TRUE(errors.messages().empty()) << errors.messages()[0];
  }
  EXPECT_EQ(cuts, kRounds);
}

}  // namespace
}  // namespace qm
