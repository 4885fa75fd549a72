// The user's changes made as commands: questions before the lock, the whole
// change after, counters and rows kept, nothing else touched.
#include <gtest/gtest.h>

#include <thread>

#include "store/access_test_support.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/mailbox_commands.h"
#include "store/mailbox_stats.h"
#include "store/message_store.h"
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

}  // namespace
}  // namespace qm
