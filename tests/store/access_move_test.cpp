// Moving and copying messages between mailboxes, and one mailbox used from
// two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "store/access_test_support.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/tree_operations.h"

namespace qm {
namespace {

// Each test holds one reference each to Home's Inbox (in_) and Trash (out_) for its whole run.
// TearDown releases both before StoreTest closes every mailbox.
class MoveTest : public HomeAccountTest {
 protected:
  void SetUp() override {
    HomeAccountTest::SetUp();
    // After a fatal failure in the base SetUp the nodes may be null, so the opens are skipped.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(GetQDBForFile(inbox_->info.path, in_));
    ASSERT_TRUE(GetQDBForFile(trash_->info.path, out_));
    ui_->ClearEvents();
  }
  void TearDown() override {
    ReleaseQDB(in_);
    ReleaseQDB(out_);
    StoreTest::TearDown();
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Passing the node
  // lets the counters follow the add.
  TKey Add(TQDB* db, cFolderNode* node, const std::string& subject, bool read = false) {
    TKey key;
    EXPECT_TRUE(AddMessage(*db, Message(subject, read), false, node, key));
    return key;
  }
  TQDB* in_ = nullptr;
  TQDB* out_ = nullptr;
};

TEST_F(MoveTest, MoveCarriesTheMessageAndBothCounters) {
  const TKey unread = Add(in_, inbox_, "unread");
  const TKey read = Add(in_, inbox_, "read", true);
  FolderTree().Select(inbox_);
  TKey new_key;
  // The test passes true in the fifth place for the unread message and false for the read one. The
  // sixth is false only when copying.
  ASSERT_TRUE(MoveMessage(*in_, *out_, inbox_, new_key, true, true, unread, trash_));
  EXPECT_FALSE(in_->KeyExists(unread));
  EXPECT_TRUE(out_->KeyExists(new_key));
  EXPECT_EQ(inbox_->info.total, 1);
  EXPECT_EQ(inbox_->info.unread, 0);
  EXPECT_EQ(trash_->info.total, 1);
  EXPECT_EQ(trash_->info.unread, 1);
  // Inbox is selected, so its row is removed and its status updated.
  EXPECT_EQ(ui_->Events(), (std::vector<std::string>{"remove " + unread, "status 1 Total message(s), 0 unread"}));
  cMailMessage r;
  ASSERT_TRUE(GetMessage(*out_, r, true, new_key));
  EXPECT_EQ(r.Subject, "unread");
  EXPECT_EQ(*r.Body, StringList{"Body of unread"});

  // A read message leaves the unread counts alone.
  ASSERT_TRUE(MoveMessage(*in_, *out_, inbox_, new_key, false, true, read, trash_));
  EXPECT_EQ(inbox_->info.total, 0);
  EXPECT_EQ(inbox_->info.unread, 0);
  EXPECT_EQ(trash_->info.total, 2);
  EXPECT_EQ(trash_->info.unread, 1);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(MoveTest, CopyKeepsTheSourceAndStillPacksIt) {
  const TKey gone = Add(in_, inbox_, "deleted");
  const TKey kept = Add(in_, inbox_, "kept");
  ASSERT_TRUE(DeleteMessage(*in_, gone, false));
  // The deleted item leaves dead space, which a copy still packs away.
  const int64_t with_dead_space = in_->DataSize();
  TKey new_key;
  ASSERT_TRUE(MoveMessage(*in_, *out_, inbox_, new_key, false, false, kept, trash_));
  EXPECT_TRUE(in_->KeyExists(kept));
  EXPECT_TRUE(out_->KeyExists(new_key));
  EXPECT_LT(in_->DataSize(), with_dead_space);
  EXPECT_EQ(inbox_->info.total, 2) << "copying lowers nothing";
  EXPECT_EQ(trash_->info.total, 1);
}

TEST_F(MoveTest, FailedStepsLoseNothing) {
  // The target cannot take another message: the source copy stays.
  TQDB* full = nullptr;
  // The full target has no node, and nullptr is passed for it below.
  ASSERT_TRUE(GetQDBForFile(MailDir + "full.zqf", full));
  full->BeginUpdate();
  for (int i = 0; i < kMaxMessageKeys; ++i) full->Add("x", std::to_string(i));
  full->EndUpdate();
  const TKey key = Add(in_, inbox_, "precious");
  TKey new_key = "stale";
  // The failed move clears new_key and leaves the source and its counters unchanged.
  EXPECT_FALSE(MoveMessage(*in_, *full, inbox_, new_key, true, true, key, nullptr));
  EXPECT_EQ(new_key, "");
  EXPECT_TRUE(in_->KeyExists(key));
  EXPECT_EQ(inbox_->info.total, 1);
  EXPECT_EQ(inbox_->info.unread, 1);
  ReleaseQDB(full);

  // A key the source does not hold: reported with the keys it does hold.
  const TKey missing = key == "1" ? "2" : "1";
  EXPECT_FALSE(MoveMessage(*in_, *out_, inbox_, new_key, true, true, missing, trash_));
  EXPECT_EQ(out_->Count(), 0);
  auto errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("'The mailbox is full: ", 0), 0u);
  // The report lists the missing key, a blank line, then every key the source holds; here that is
  // only "precious".
  EXPECT_EQ(errors[1], "Could not fetch message body in MoveMessage ()!\r\nKey: " + missing + "\r\n\r\n" + key + "\r\n");
}

TEST_F(MoveTest, BetweenFilesFindsTheNodesAndReleasesBoth) {
  const TKey key = Add(in_, inbox_, "m");
  TKey new_key;
  ASSERT_TRUE(MoveMessageBetweenFiles(inbox_->info.path, trash_->info.path, key, new_key, false, true));
  EXPECT_EQ(inbox_->info.total, 0);
  EXPECT_EQ(trash_->info.total, 1);
  // Opening by path takes references, and both are released again, so only the fixture's reference
  // remains.
  EXPECT_EQ(RefList().Find(inbox_->info.path)->RefCount, 1) << "only the fixture's reference is left";
  EXPECT_EQ(RefList().Find(trash_->info.path)->RefCount, 1);
  // The target cannot be opened, yet the source reference taken by the call is still released.
  EXPECT_FALSE(MoveMessageBetweenFiles(inbox_->info.path, MailDir + "no/such/dir.zqf", key, new_key, false, true));
  EXPECT_EQ(RefList().Find(inbox_->info.path)->RefCount, 1);
}

// A task thread stores messages while the interface thread reads, marks and
// moves them in the same mailbox.
TEST_F(MoveTest, TaskThreadAndInterfaceThreadShareOneMailbox) {
  constexpr int kTaskAdds = 300;
  std::atomic<bool> done{false};
  // Like a fetch, each add opens, saves and releases the mailbox.
  std::thread task([&] {
    for (int i = 0; i < kTaskAdds; ++i) {
      TQDB* db = nullptr;
      ASSERT_TRUE(GetQDBForFile(inbox_->info.path, db));
      TKey key;
      EXPECT_TRUE(AddMessage(*db, Message("fetched " + std::to_string(i)), true, nullptr, key));
      EXPECT_TRUE(SaveQDB(db));
      ReleaseQDB(db);
    }
    done = true;
  });
  FolderTree().Select(inbox_);
  // Sets CurrentMailbox, which the loop reads only under StoreLock.
  ASSERT_TRUE(OpenCurrentMailbox(inbox_->info.path));
  int moved = 0;
  while (!done || moved < 50) {
    StringList keys;
    {
      StoreLock lock;
      // Keys are copied under the lock and may be stale once it is released, since the task keeps
      // adding.
      keys = CurrentMailbox->GetKeys();
    }
    if (keys.empty()) {
      std::this_thread::yield();
      continue;
    }
    keys.resize(std::min<size_t>(keys.size(), 3));
    MarkMessages(keys, true);
    // MoveSelectedMessages returns how many it moved, which the final check compares with Trash's
    // count.
    moved += MoveSelectedMessages(StringList{keys[0]}, trash_, true);
    for (int i = 0; i < 5; ++i) {
      cMailMessage r;
      StoreLock lock;
      // The count and the read happen under one lock, so the mailbox cannot empty in between.
      if (CurrentMailbox->Count() > 0) {
        EXPECT_TRUE(GetMessage(*CurrentMailbox, r, false, "", 0));
      }
    }
    if (moved > 400) break;
  }
  task.join();
  // Every add ends in Inbox or Trash, and each node's counters match its engine, with unread
  // counted message by message.
  StoreLock lock;
  EXPECT_EQ(in_->Count() + out_->Count(), kTaskAdds);
  EXPECT_EQ(out_->Count(), moved);
  EXPECT_EQ(inbox_->info.total, in_->Count());
  EXPECT_EQ(trash_->info.total, out_->Count());
  int unread = 0;
  for (int i = 0; i < in_->Count(); ++i) {
    cMailMessage r;
    ASSERT_TRUE(GetMessage(*in_, r, false, "", i));
    unread += r.Read ? 0 : 1;
  }
  EXPECT_EQ(inbox_->info.unread, unread);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace qm
