// The disk side of the tree commands: new, rename, move, delete, empty, and
// the message list entry points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/secret_store.h"
#include "platform/trash.h"
#include "shell/stored_passwords.h"
#include "store/folder_tree_scan.h"
#include "store/message_store.h"
#include "store/qdb_journal.h"
#include "store/ref_list.h"
#include "store/tree_operations.h"
#include "store/tree_test_support.h"

namespace qm {
namespace {

// Fixture for the tree commands. It points XDG_DATA_HOME into the temporary directory, so folder
// deletions land in a trash the tests can read. It starts each test from the same tree: account
// Home with a mailbox, a folder holding a mailbox and an empty subfolder, plus a top-level folder
// and a top-level mailbox.
class TreeOpsTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    const char* old = std::getenv("XDG_DATA_HOME");
    // had_xdg_ separates an unset variable from an empty one, so TearDown can unset it again
    // instead of leaving it set to an empty string.
    old_xdg_ = old ? old : "";
    had_xdg_ = old != nullptr;
    // This must happen before any deletion; the trash test later reads dir_.path() + "xdg/Trash/".
    setenv("XDG_DATA_HOME", (dir_.path() + "xdg").c_str(), 1);
    // Paths ending in "/" are made as directories, the rest as mailbox files; the tree is built
    // from what is then on disk.
    Make({"Home/Lists.zqf", "Home/Arch.FLD/Old.zqf", "Home/Arch.FLD/Sub.FLD/", "Local.FLD/", "Box.zqf"});
    BuildFolderTree();
    // Events from building the tree are dropped, so each test's event expectations see only its
    // own commands.
    ui_->ClearEvents();
  }
  void TearDown() override {
    if (had_xdg_) setenv("XDG_DATA_HOME", old_xdg_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    TreeTest::TearDown();
  }
  // Folder paths end in "/" and mailbox paths do not, so callers must use the same form; a path no
  // longer in the tree gives nullptr.
  cFolderNode* Node(const std::string& rel) { return FolderTree().FindNodeByPath(MailDir + rel); }
  // Shows the mailbox with a plain message and one with an attachment.
  void ShowWithTwoMessages(cFolderNode* box, TKey& plain, TKey& with_files) {
    FolderTree().Select(box);
    // An ASSERT in this void helper returns only from the helper, and the calling test goes on
    // after a failure here.
    ASSERT_TRUE(OpenCurrentMailbox(box->info.path));
    ASSERT_TRUE(AddMessage(*CurrentMailbox, Message("plain"), false, box, plain));
    cMailMessage m = Message("files");
    // The attachment gives EmptyMailbox a file on disk to report, which shows up as the
    // "attachments files" event.
    AddAttachment(m, AttachmentsDir + "a.bin");
    ASSERT_TRUE(AddMessage(*CurrentMailbox, m, false, box, with_files));
  }
  std::string old_xdg_;
  bool had_xdg_ = false;
};

TEST_F(TreeOpsTest, NewFoldersAndMailboxesGoInSortedPlaces) {
  cFolderNode* arch = Node("Home/Arch.FLD/");
  // With a mailbox selected they go next to it.
  cFolderNode* folder = NewFolder(Node("Home/Arch.FLD/Old.zqf"), "Alpha");
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(DirectoryExists(MailDir + "Home/Arch.FLD/Alpha.FLD"));
  EXPECT_EQ(folder->info.path, MailDir + "Home/Arch.FLD/Alpha.FLD/");
  cFolderNode* box = NewMailbox(arch, "New");
  ASSERT_NE(box, nullptr);
  // The same empty-mailbox size is checked again for Home/Taken.zqf in the rename test.
  EXPECT_EQ(FileSizeOf(MailDir + "Home/Arch.FLD/New.zqf"), 21) << "a new, empty mailbox";
  EXPECT_TRUE(arch->expanded);
  cFolderNode* in_account = NewMailbox(Node("Home/"), "Aaa");
  ASSERT_NE(in_account, nullptr);
  // Index 5 puts the new mailbox after the account's standard mailboxes, not in alphabetical order
  // among them.
  EXPECT_EQ(in_account->IndexInParent(), 5) << "after the standard mailboxes";
  std::string arch_dump;
  DumpNode(*arch, 0, arch_dump);
  // Mailboxes come before folders, and each group is sorted by name: New before Old, then Alpha
  // before Sub.
  EXPECT_EQ(arch_dump,
            "Arch (2/7)\n  New (3/6) 0/0\n  Old (3/6) 0/0\n  Alpha (2/7)\n  Sub (2/7)\n");

  // Existing names and unusable names make nothing.
  EXPECT_EQ(NewFolder(arch, "Sub"), nullptr);
  EXPECT_EQ(NewMailbox(arch, "Old"), nullptr);
  EXPECT_EQ(NewFolder(arch, "../../escape"), nullptr);
  EXPECT_EQ(NewMailbox(arch, ".."), nullptr);
  EXPECT_EQ(NewMailbox(arch, ""), nullptr);
  // Each of the five refusals reports one error: two for taken names, two for names that would
  // leave the folder, one for the empty name.
  EXPECT_EQ(Errors().size(), 5u);
  // Arch still holds only New, Old, Alpha and Sub.
  EXPECT_EQ(arch->Children().size(), 4u);
  // "../../escape" from Home/Arch.FLD would leave the account, so nothing may appear above
  // MailDir.
  EXPECT_FALSE(PathExists(dir_.path() + "escape.FLD"));
}

TEST_F(TreeOpsTest, RenameChangesDiskAndNodeOrNeither) {
  cFolderNode* lists = Node("Home/Lists.zqf");
  ASSERT_TRUE(RenameNode(lists, "Clubs"));
  EXPECT_EQ(lists->caption, "Clubs");
  EXPECT_EQ(lists->info.path, MailDir + "Home/Clubs.zqf");
  EXPECT_TRUE(FileExists(MailDir + "Home/Clubs.zqf"));
  EXPECT_FALSE(FileExists(MailDir + "Home/Lists.zqf"));

  cFolderNode* arch = Node("Home/Arch.FLD/");
  // Renaming a folder also rewrites the stored paths of everything under it, as the check on Old
  // shows.
  ASSERT_TRUE(RenameNode(arch, "Archive"));
  EXPECT_EQ(arch->info.path, MailDir + "Home/Archive.FLD/");
  ASSERT_EQ(arch->Children().size(), 2u);
  EXPECT_EQ(arch->Children()[0]->info.path, MailDir + "Home/Archive.FLD/Old.zqf");
  EXPECT_TRUE(arch->expanded);

  // Failures keep the old caption and path.
  Make({"Home/Taken.zqf"});
  struct Case {
    cFolderNode* node;
    std::string caption;
  } cases[] = {{lists, "Taken"}, {lists, "a/b"}, {arch, "."}, {FindStandardMailbox("Home", "Inbox"), "Other"}};
  for (const Case& c : cases) {
    const std::string caption = c.node->caption, path = c.node->info.path;
    EXPECT_FALSE(RenameNode(c.node, c.caption)) << c.caption;
    EXPECT_EQ(c.node->caption, caption);
    EXPECT_EQ(c.node->info.path, path);
  }
  // A refused rename onto an existing name must neither overwrite nor truncate that file.
  EXPECT_EQ(ReadFileBytes(MailDir + "Home/Taken.zqf").size(), 21u) << "the other mailbox is untouched";
  // The source vanished behind our back.
  RemoveFile(MailDir + "Home/Clubs.zqf");
  EXPECT_FALSE(RenameNode(lists, "Again"));
  EXPECT_EQ(lists->info.path, MailDir + "Home/Clubs.zqf");
  EXPECT_FALSE(FileExists(MailDir + "Home/Again.zqf"));
  // Five refusals give four errors: Taken, "a/b", "." and the vanished source; the standard
  // mailbox gives none.
  EXPECT_EQ(Errors().size(), 4u) << "the standard mailbox is refused silently";
}

TEST_F(TreeOpsTest, RenameRefusesMailboxesOpenElsewhere) {
  TQDB* db = nullptr;
  // Holding this handle keeps Old open, which blocks changes to it and to every folder that
  // contains it.
  ASSERT_TRUE(GetQDBForFile(MailDir + "Home/Arch.FLD/Old.zqf", db));
  EXPECT_FALSE(RenameNode(Node("Home/Arch.FLD/Old.zqf"), "New"));
  EXPECT_FALSE(RenameNode(Node("Home/Arch.FLD/"), "New")) << "a mailbox inside is open";
  EXPECT_FALSE(DeleteNode(Node("Home/Arch.FLD/"), false));
  EXPECT_TRUE(DirectoryExists(MailDir + "Home/Arch.FLD"));
  // Once released, the rename below is no longer blocked by this handle.
  ReleaseQDB(db);
  // The mailbox shown is let go by the command itself.
  ASSERT_TRUE(OpenCurrentMailbox(MailDir + "Home/Arch.FLD/Old.zqf"));
  EXPECT_TRUE(RenameNode(Node("Home/Arch.FLD/Old.zqf"), "New"));
  // The command lets go of the mailbox shown instead of refusing it, so nothing is shown
  // afterwards.
  EXPECT_EQ(CurrentMailbox, nullptr);
}

TEST_F(TreeOpsTest, MovesKeepFileNamesAndNeverNestAFolderInItself) {
  cFolderNode* arch = Node("Home/Arch.FLD/");
  cFolderNode* sub = Node("Home/Arch.FLD/Sub.FLD/");
  // Sub lies inside Arch, so this move would nest a folder inside itself.
  EXPECT_FALSE(MoveNodeTo(arch, sub));
  EXPECT_FALSE(MoveNodeTo(arch, arch));
  EXPECT_TRUE(DirectoryExists(MailDir + "Home/Arch.FLD/Sub.FLD"));
  // A mailbox is not a valid target; only folders, accounts or the root are.
  EXPECT_FALSE(MoveNodeTo(Node("Box.zqf"), Node("Home/Lists.zqf"))) << "not onto a mailbox";

  ASSERT_TRUE(MoveNodeTo(arch, Node("Local.FLD/")));
  EXPECT_EQ(arch->Parent(), Node("Local.FLD/"));
  EXPECT_EQ(arch->info.path, MailDir + "Local.FLD/Arch.FLD/");
  EXPECT_NE(Node("Local.FLD/Arch.FLD/Old.zqf"), nullptr);
  EXPECT_NE(Node("Local.FLD/Arch.FLD/Sub.FLD/"), nullptr);
  EXPECT_TRUE(FileExists(MailDir + "Local.FLD/Arch.FLD/Old.zqf"));

  cFolderNode* box = Node("Box.zqf");
  ASSERT_TRUE(MoveNodeTo(box, Node("Home/")));
  EXPECT_EQ(box->info.path, MailDir + "Home/Box.zqf");
  // As with new mailboxes, a moved mailbox goes after the account's standard mailboxes.
  EXPECT_EQ(box->IndexInParent(), 5);

  // A name already taken in the target: nothing moves.
  Make({"Lists.zqf"});
  cFolderNode* lists = Node("Home/Lists.zqf");
  EXPECT_FALSE(MoveNodeTo(lists, FolderTree().Root()));
  EXPECT_EQ(lists->info.path, MailDir + "Home/Lists.zqf");
  EXPECT_EQ(lists->Parent(), Node("Home/"));
  EXPECT_TRUE(FileExists(MailDir + "Home/Lists.zqf"));
}

TEST_F(TreeOpsTest, DeleteAsksThenErasesMailboxesAndTrashesFolders) {
  // With the question declined, both deletions below must leave everything in place and only
  // record the questions.
  ui_->answer_yes = false;
  EXPECT_FALSE(DeleteNode(Node("Home/Lists.zqf"), true));
  EXPECT_FALSE(DeleteNode(Node("Home/"), true));
  EXPECT_TRUE(FileExists(MailDir + "Home/Lists.zqf"));
  EXPECT_EQ(ui_->Events(), (std::vector<std::string>{
                               "ask [Delete 'Lists'] Are you certain you wish to permanently erase 'Lists'?",
                               "ask [Delete 'Home'] Are you certain you wish to permanently erase the server 'Home'?"}));
  ui_->answer_yes = true;
  ASSERT_TRUE(DeleteNode(Node("Home/Lists.zqf"), true));
  EXPECT_FALSE(FileExists(MailDir + "Home/Lists.zqf"));
  EXPECT_EQ(Node("Home/Lists.zqf"), nullptr);
  // Once the node is gone, the selection falls back to the root.
  EXPECT_EQ(FolderTree().Selected(), FolderTree().Root());

  // Without a question, a folder is moved to the freedesktop trash: its content goes under files/
  // and a .trashinfo file under info/.
  ASSERT_TRUE(DeleteNode(Node("Home/Arch.FLD/"), false));
  EXPECT_FALSE(PathExists(MailDir + "Home/Arch.FLD"));
  const std::string trash = dir_.path() + "xdg/Trash/";
  EXPECT_TRUE(FileExists(trash + "files/Arch.FLD/Old.zqf"));
  std::string info = ReadFileBytes(trash + "info/Arch.FLD.trashinfo");
  // rfind(..., 0) == 0 is a prefix test; the deletion date varies, so only the text before it is
  // compared.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + MailDir + "Home/Arch.FLD\nDeletionDate=", 0), 0u) << info;

  ASSERT_TRUE(DeleteNode(Node("Home/"), false));
  EXPECT_TRUE(DirectoryExists(trash + "files/Home"));
  EXPECT_EQ(FindStandardMailbox("Home", "Inbox"), nullptr);
  // The root is never deleted.
  EXPECT_FALSE(DeleteNode(FolderTree().Root(), false));
}

TEST_F(TreeOpsTest, DeletingAnAccountForgetsItsKeyringPasswords) {
  auto keyring = std::make_shared<MemorySecretStore>();
  // An in-memory keyring, so the test can count entries without touching a real secret store.
  SetPasswordKeyring(keyring);
  Make({"Work/Inbox.zqf"});
  BuildFolderTree();
  IniFile home(MailDir + "Home/Settings.ini");
  IniFile work(MailDir + "Work/Settings.ini");
  WriteStoredPassword({home, "POP3", "Password", "Home", "POP3"}, "home pop");
  WriteStoredPassword({home, "SMTP", "Password", "Home", "SMTP"}, "home smtp");
  WriteStoredPassword({work, "POP3", "Password", "Work", "POP3"}, "work pop");
  ASSERT_EQ(keyring->size(), 3u);

  ui_->answer_yes = false;
  EXPECT_FALSE(DeleteNode(Node("Home/"), true));
  // A declined deletion must not forget any passwords.
  EXPECT_EQ(keyring->size(), 3u) << "declined: nothing forgotten";
  ASSERT_TRUE(DeleteNode(Node("Home/"), false));
  // Both Home entries go and Work's entry stays: 3 - 2 = 1.
  EXPECT_EQ(keyring->size(), 1u);
  EXPECT_EQ(ReadStoredPassword({work, "POP3", "Password", "Work", "POP3"}), "work pop");
  // The keyring is reset so it does not leak into other tests.
  SetPasswordKeyring(nullptr);
}

TEST_F(TreeOpsTest, EmptyMailboxKeepsTheEngineUsable) {
  cFolderNode* lists = Node("Home/Lists.zqf");
  TKey plain, with_files;
  ShowWithTwoMessages(lists, plain, with_files);
  ui_->ClearEvents();
  ui_->answer_yes = false;
  // Declined: both messages stay in the shown mailbox.
  EXPECT_FALSE(EmptyMailbox(lists, true));
  EXPECT_EQ(CurrentMailbox->Count(), 2);
  ui_->answer_yes = true;
  ASSERT_TRUE(EmptyMailbox(lists, true));
  // The question appears twice because of the two calls. Only the accepted one goes on to report
  // the attachment file and reload the list.
  EXPECT_EQ(ui_->Events(), (std::vector<std::string>{
                               "ask [Empty 'Lists'] Are you certain you wish to empty the mailbox 'Lists'?",
                               "ask [Empty 'Lists'] Are you certain you wish to empty the mailbox 'Lists'?",
                               "attachments files: " + AttachmentsDir + "a.bin", "reload"}));
  EXPECT_EQ(lists->info.total, 0);
  EXPECT_EQ(lists->info.unread, 0);
  ASSERT_NE(CurrentMailbox, nullptr);
  EXPECT_EQ(CurrentMailbox->Count(), 0);
  TKey again;
  // After emptying, the open mailbox must still accept messages.
  EXPECT_TRUE(AddMessage(*CurrentMailbox, Message("after"), false, lists, again));
  ReleaseCurrentMailbox();
  TQDB check;
  check.SetFileName(MailDir + "Home/Lists.zqf");
  // A separate reader of the file sees only the message added after emptying.
  EXPECT_EQ(check.GetKeys(), (StringList{again}));
  EXPECT_TRUE(Errors().empty());
}

// A fetch storing into the mailbox while a question of the emptying is up:
// the new message was never shown to the user and survives.
TEST_F(TreeOpsTest, EmptyMailboxKeepsWhatIsStoredWhileItAsks) {
  cFolderNode* lists = Node("Home/Lists.zqf");
  TKey plain, with_files;
  ShowWithTwoMessages(lists, plain, with_files);
  int stored = 0;
  // while_asking runs while a question or the attachments window is up. The fetch runs on its own
  // thread and is joined, so if EmptyMailbox held the mailbox's lock here the join would never
  // return.
  ui_->while_asking = [&] {
    // Another thread: it would wait forever if the lock were held here.
    std::thread fetch([&] { stored += AddMessageToFile(lists->info.path, Message("arrived " + std::to_string(stored))); });
    fetch.join();
  };
  ASSERT_TRUE(EmptyMailbox(lists, true));
  ui_->while_asking = nullptr;
  EXPECT_EQ(stored, 2) << "one during the question, one during the attachments window";
  // The two original messages are gone, and the two that arrived while it asked remain, both
  // unread.
  ASSERT_EQ(CurrentMailbox->Count(), 2);
  EXPECT_FALSE(CurrentMailbox->KeyExists(plain));
  EXPECT_FALSE(CurrentMailbox->KeyExists(with_files));
  EXPECT_EQ(lists->info.total, 2);
  EXPECT_EQ(lists->info.unread, 2);
  ReleaseCurrentMailbox();
  TQDB check;
  check.SetFileName(lists->info.path);
  ASSERT_EQ(check.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    check.GoTo(i);
    EXPECT_NE(check.Get().find("arrived"), std::string::npos);
  }
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

// A run killed with changes only in the journal; the mailbox is then renamed
// or deleted before it is opened again.
TEST_F(TreeOpsTest, RenameAndDeleteTakeTheJournalAlong) {
  cFolderNode* lists = Node("Home/Lists.zqf");
  {
    TQDB db;
    // Journaled changes go to a separate journal file next to the mailbox.
    db.SetJournaled(true);
    db.SetFileName(lists->info.path);
    db.Add(EncodeMessage(Message("kept")), "5");
    // Abandoning leaves the added message only in the journal, as if the run had been killed.
    db.Abandon();
  }
  ASSERT_TRUE(FileExists(JournalPathFor(lists->info.path)));
  ASSERT_TRUE(RenameNode(lists, "Renamed"));
  const std::string renamed = MailDir + "Home/Renamed.zqf";
  // The journal must follow the mailbox; left under the old name, it would be stranded.
  EXPECT_FALSE(FileExists(JournalPathFor(MailDir + "Home/Lists.zqf")));
  EXPECT_TRUE(FileExists(JournalPathFor(renamed)));
  {
    TQDB db;
    db.SetJournaled(true);
    db.SetFileName(renamed);
    // Key "5" exists only in the journal, so seeing it proves the journal was replayed under the
    // new name.
    EXPECT_TRUE(db.KeyExists("5"));
    db.Add(EncodeMessage(Message("more")), "6");
    db.Abandon();
  }
  // Deleting removes the mailbox and its journal together.
  ASSERT_TRUE(DeleteNode(lists, false));
  EXPECT_FALSE(FileExists(renamed));
  EXPECT_FALSE(FileExists(JournalPathFor(renamed)));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(TreeOpsTest, MessageListOpenMarkAndMove) {
  cFolderNode* lists = Node("Home/Lists.zqf");
  cFolderNode* trash = FindStandardMailbox("Home", "Trash");
  StringList keys;
  for (int i = 0; i < 4; ++i) {
    // Only the message with i == 3 is created read, so 3 of the 4 are unread.
    cMailMessage m = Message("m" + std::to_string(i), i == 3);
    TKey key;
    ASSERT_TRUE(AddMessageToFile(lists->info.path, m));
  }
  lists->info.unread = 99;  // stale counters are recounted on opening
  FolderTree().Select(lists);
  ui_->ClearEvents();
  cMailboxListing listing = OpenMailboxInList(lists);
  ASSERT_TRUE(listing.ok);
  ASSERT_EQ(listing.rows.size(), 4u);
  EXPECT_EQ(listing.window_caption, "Torvane Quillmar - [Lists]");
  EXPECT_EQ(lists->info.unread, 3);
  EXPECT_EQ(lists->info.total, 4);
  // Opening recounts the stale 99 unread and reports the real counts in the status line.
  EXPECT_EQ(ui_->Events(), (std::vector<std::string>{"status 4 Total message(s), 3 unread"}));
  for (const auto& row : listing.rows) {
    EXPECT_EQ(row.info.Size, row.msg.Size);
    keys.push_back(row.info.Key);
  }

  // The count covers only messages whose flag changed: keys[3] was already read, so 3.
  EXPECT_EQ(MarkMessages(keys, true), 3) << "the read one is not rewritten";
  EXPECT_EQ(lists->info.unread, 0);
  // keys[0] and keys[1] become unread again, so unread goes from 0 to 2.
  EXPECT_EQ(MarkMessages({keys[0], keys[1]}, false), 2);
  EXPECT_EQ(lists->info.unread, 2);

  ui_->ClearEvents();
  const int64_t before = CurrentMailbox->DataSize();
  // keys[0] is unread and keys[2] read, so Trash gets 2 total and 1 unread, and Lists keeps
  // keys[1] (unread) and keys[3]. The rows are removed from the last to the first.
  EXPECT_EQ(MoveSelectedMessages({keys[0], keys[2]}, trash, true), 2);
  EXPECT_LT(CurrentMailbox->DataSize(), before) << "the source is packed";
  EXPECT_EQ(ui_->Events(), (std::vector<std::string>{"remove " + keys[2], "remove " + keys[0],
                                                     "status 2 Total message(s), 1 unread"}));
  EXPECT_EQ(lists->info.total, 2);
  EXPECT_EQ(lists->info.unread, 1);
  EXPECT_EQ(trash->info.total, 2);
  EXPECT_EQ(trash->info.unread, 1);
  // With false, keys[1] is added to Trash but Lists keeps its 2 messages.
  EXPECT_EQ(MoveSelectedMessages({keys[1]}, trash, false), 1);
  EXPECT_EQ(lists->info.total, 2);
  EXPECT_EQ(trash->info.total, 3);
  EXPECT_EQ(CurrentMailbox->Count(), 2);
}

TEST_F(TreeOpsTest, FetchAndSendEntryPoints) {
  Make({"Quiet/"});
  // Quiet's settings ask for mail not to be checked.
  WriteFileAtomically(MailDir + "Quiet/Settings.ini", "[Server]\r\nDoNotCheckMail=1\r\n");
  EXPECT_TRUE(StartFetchOnAccount("Home", false, true, false));
  // With the first flag false, Quiet's setting blocks the fetch; with it true, the fetch starts
  // anyway.
  EXPECT_FALSE(StartFetchOnAccount("Quiet", false, false, true));
  EXPECT_TRUE(StartFetchOnAccount("Quiet", true, false, true));
  // An account with no folder starts nothing.
  EXPECT_FALSE(StartFetchOnAccount("Nobody", true, false, true));
  EXPECT_FALSE(SendUnsentOfAccount("Home")) << "an empty Unsent starts nothing";
  cMailMessage m = Message("out", true);
  ASSERT_TRUE(AddMessageToFile(MailDir + "Home/Unsent.zqf", m));
  // The same message is stored twice and still gets two keys.
  ASSERT_TRUE(AddMessageToFile(MailDir + "Home/Unsent.zqf", m));
  EXPECT_TRUE(SendUnsentOfAccount("Home"));
  TQDB check;
  check.SetFileName(MailDir + "Home/Unsent.zqf");
  StringList keys = check.GetKeys();
  ASSERT_EQ(tasks_->calls.size(), 3u);
  EXPECT_EQ(tasks_->calls[0], "fetch Home silent");
  EXPECT_EQ(tasks_->calls[1], "fetch Quiet ask");
  // The send names the mailbox file and every key it holds, in file order.
  EXPECT_EQ(tasks_->calls[2], "send Home Unsent.zqf " + keys[0] + " " + keys[1]);
}

}  // namespace
}  // namespace qm
