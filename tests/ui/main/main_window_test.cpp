// The main window over a real data directory: selection, delete, counters,
// the mark-read timer, Trash, sending, drops, the viewer frame in the body
// pane and closing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QListWidget>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>

#include <atomic>
#include <chrono>

#include "accounts/account_settings.h"
#include "contacts/contact_groups.h"
#include "contacts/contact_store.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/store_ui.h"
#include "test_support/fake_server.h"
#include "test_support/recording_error_sink.h"
#include "test_support/temp_dir.h"
#include "transport/fetch_mail_task.h"
#include "transport/task.h"
#include "transport/task_queue.h"
#include "ui/contacts/contacts_ui_qt.h"
#include "ui/prompts/empty_trash_dialog.h"
#include "ui/main/main_error_guard.h"
#include "ui/main/main_folder_tree.h"
#include "ui/main/main_message_list.h"
#include "ui/viewer/attachment_pane.h"
#include "ui/widgets/html_display.h"
#include "ui/main/main_window.h"
#include "ui/viewer/message_properties.h"
#include "ui/viewer/message_viewer_frame.h"
#include "ui/viewer/message_viewer_window.h"
#include "ui/test_support_ui.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points_trace.h"

namespace qm {
namespace {

// Replaces the task starter, so no network task runs. Each fetch is recorded as the account name
// plus " silent" and " ask" flags, for example "Work ask" or "Home silent". Each send is recorded
// with its account, mailbox path and keys.
class RecordingStarter : public MailTaskStarter {
 public:
  void StartFetchTask(const std::string& account, bool silent, bool ask) override {
    fetches.push_back(account + (silent ? " silent" : "") + (ask ? " ask" : ""));
  }
  void StartSendTask(const std::string& account, const std::string& path, const StringList& keys) override {
    sends.push_back({account, path, keys});
  }
  struct Send {
    std::string account, path;
    StringList keys;
  };
  std::vector<std::string> fetches;
  std::vector<Send> sends;
};

// One message for Fill: its subject, read flag, day offset, and whether dir_/outside.bin is
// attached.
struct Msg {
  const char* subject;
  bool read;
  int day;  // dates apart by days: the list sorts newest first
  bool attachment = false;
};

// Fixture over a temporary data directory. The task starter is swapped for a recorder, and window
// entry points are logged into entry_points_. TearDown destroys the window first, then closes the
// store and clears the tree, and finally restores the starter, the environment and the settings.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialisePaths(dir_.path());
    // Whatever goes to the desktop's trash stays in this test's directory.
    old_data_home_ = qgetenv("XDG_DATA_HOME");
    // The old value is put back in TearDown.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_.path() + "share"));
    starter_ = std::make_shared<RecordingStarter>();
    previous_starter_ = SetMailTaskStarter(starter_);
    // Records the name of each window entry point reached, so tests can check which one a command
    // led to.
    SetEntryPointTracer([this](const std::string& name) { entry_points_.push_back(name); });
  }
  void TearDown() override {
    // The window goes first so it lets go of its mailbox before the store is closed.
    win_.reset();
    ReleaseCurrentMailbox();
    CloseAllMailboxes();
    FolderTree().Clear();
    SetEntryPointTracer(nullptr);
    SetMailTaskStarter(previous_starter_);
    qputenv("XDG_DATA_HOME", old_data_home_);
    ReleaseSettings();
  }

  // An account here is only its folder under MailDir.
  void AddAccount(const std::string& account) { ForceDirectories(MailDir + account + "/"); }
  // Appends each Msg to the mailbox at path with a fixed sender and Date 45000 + day. A larger day
  // is newer, so "e" on day 1 through "a" on day 5 lists as a, b, c, d, e.
  void Fill(const std::string& path, std::initializer_list<Msg> msgs) {
    ForceDirectories(ExtractFilePath(path));
    for (const Msg& m : msgs) {
      cMailMessage msg;
      InitMessage(msg);
      msg.Subject = m.subject;
      msg.FromName = "Sender";
      msg.From = "Sender <s@example.invalid>";
      msg.To = "me@example.invalid";
      msg.Account = "Home";
      msg.Read = m.read;
      msg.Size = 100;
      msg.Date = 45000 + m.day;
      // The attached file may be written after Fill, as one test does.
      if (m.attachment) AddAttachment(msg, dir_.path() + "outside.bin");
      ASSERT_TRUE(AddMessageToFile(path, msg));
      FreeMessage(msg);
    }
  }
  // One message with its own body and attachment files.
  void FillOne(const std::string& path, const std::string& subject, const StringList& body, bool read, int day,
               const StringList& attachments = {}) {
    // Unlike Fill, sets the body lines and headers that the viewer frame shows.
    ForceDirectories(ExtractFilePath(path));
    cMailMessage msg;
    InitMessage(msg);
    msg.Subject = subject;
    msg.FromName = "Ann Smith";
    msg.From = "Ann Smith <ann@example.invalid>";
    msg.To = "me@example.invalid";
    msg.Account = "Home";
    msg.Read = read;
    msg.Size = 100;
    msg.Date = 45000 + day;
    *msg.Body = body;
    *msg.Headers = {"From: Ann Smith <ann@example.invalid>", "Subject: " + subject};
    for (const std::string& a : attachments) AddAttachment(msg, a);
    ASSERT_TRUE(AddMessageToFile(path, msg));
    FreeMessage(msg);
  }
  // Builds a new window, replacing any earlier one in win_; it is not shown unless the caller
  // shows it.
  TfrmMain& Open() {
    win_ = std::make_unique<TfrmMain>();
    return *win_;
  }
  // Home fetches from a loopback server: the window opens and a fetch is queued.
  TfrmMain& OpenAndFetchFrom(int port, bool silent) {
    // Saves Home as a POP3 account on the loopback port. The fetch task is then queued directly,
    // because the recorder installed in SetUp would only note a fetch.
    cAccountSettings s;
    s.Email = "home@example.test";
    s.POP3Addr = "127.0.0.1";
    s.POP3Port = std::to_string(port);
    s.POP3UserName = "home";
    s.POP3Password = "secret";
    s.POP3Timeout = "60";
    SaveAccount("Home", s);
    TfrmMain& w = Open();
    w.show();
    auto* fetch = new cPOP3Task_FetchMail();
    fetch->SetTaskParams("Home", silent, false);
    fetch->QueueTask();
    return w;
  }
  // Looks up an account's standard mailbox, such as Inbox or Trash, by name.
  cFolderNode* Box(const std::string& account, const std::string& name) { return FindStandardMailbox(account, name); }
  // Returns the pair (unread, total), read under StoreLock.
  std::pair<int, int> Counts(cFolderNode* node) {
    StoreLock lock;
    return {node->info.unread, node->info.total};
  }
  // Subjects in model row order, which is the list's display order.
  std::vector<std::string> Subjects() {
    std::vector<std::string> s;
    for (int r = 0; r < win_->msgModel->Count(); ++r) s.push_back(win_->msgModel->Row(r).subject);
    return s;
  }
  // The first row listed becomes the current, focused row and replaces the selection; later rows
  // are added to it. SelectRows({2, 0}) therefore focuses row 2, with row 0 also selected.
  void SelectRows(std::initializer_list<int> rows) {
    auto* sel = win_->lstMsgs->selectionModel();
    sel->clearSelection();
    bool first = true;
    for (int r : rows) {
      QModelIndex i = win_->msgModel->index(r, 0);
      if (first)
        sel->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      else
        sel->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      first = false;
    }
  }
  // Opens the mailbox file and counts its keys under StoreLock, or returns -1 when the file cannot
  // be opened.
  int KeysIn(const std::string& path) {
    TQDB* db = nullptr;
    if (!GetQDBForFile(path, db)) return -1;
    int n;
    {
      StoreLock lock;
      n = db->Count();
    }
    ReleaseQDB(db);
    return n;
  }

  class TempDir dir_;
  QByteArray old_data_home_;
  std::shared_ptr<RecordingStarter> starter_;
  std::shared_ptr<MailTaskStarter> previous_starter_;
  std::vector<std::string> entry_points_;
  std::unique_ptr<TfrmMain> win_;
};

// Walks mailboxes of three kinds. An Inbox hides To; Sent Items and Unfinished show it, also when
// nested in a folder of the account. A mailbox outside any account shows both To and Account. The
// test then checks an account node and the root, neither of which holds a mailbox.
TEST_F(MainWindowTest, SelectingANodeSetsTheCaptionAndTheColumnMode) {
  AddAccount("Home");
  Fill(MailDir + "Home/Inbox.zqf", {{"one", false, 1}});
  Fill(MailDir + "Local.zqf", {{"local", true, 1}});
  ForceDirectories(MailDir + "Home/Archive.FLD/");
  Fill(MailDir + "Home/Archive.FLD/Sent Items.zqf", {{"deep", true, 1}});
  TfrmMain& w = Open();
  EXPECT_EQ(w.windowTitle(), "Torvane Quillmar - [Inbox]") << "the default account's Inbox is selected at start";

  struct Case {
    std::string path;
    QString title;
    bool to_shown, account_shown;
    int rows;
  };
  // Sent Items and Unfinished were never filled, yet their nodes exist and show zero rows.
  const Case cases[] = {
      {MailDir + "Home/Inbox.zqf", "Torvane Quillmar - [Inbox]", false, false, 1},
      {MailDir + "Home/Sent Items.zqf", "Torvane Quillmar - [Sent Items]", true, false, 0},
      {MailDir + "Home/Unfinished.zqf", "Torvane Quillmar - [Unfinished]", true, false, 0},
      // Named like a standard mailbox anywhere in the account's branch.
      {MailDir + "Home/Archive.FLD/Sent Items.zqf", "Torvane Quillmar - [Sent Items]", true, false, 1},
      {MailDir + "Local.zqf", "Torvane Quillmar - [Local]", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    cFolderNode* node = FolderTree().FindNodeByPath(c.path);
    ASSERT_NE(node, nullptr);
    w.SelectNode(node);
    EXPECT_EQ(w.windowTitle(), c.title);
    EXPECT_EQ(!w.lstMsgs->header()->isSectionHidden(clnTo), c.to_shown);
    EXPECT_EQ(!w.lstMsgs->header()->isSectionHidden(clnAccount), c.account_shown);
    EXPECT_EQ(w.msgModel->Count(), c.rows);
    EXPECT_EQ(w.FocusedRow(), c.rows > 0 ? 0 : -1) << "the first row is selected";
    EXPECT_TRUE(CurrentMailbox != nullptr);
  }
  // An account node gives no mailbox and no rows. Server properties is enabled because Home is the
  // current account, and Delete is disabled.
  w.SelectNode(FolderTree().FindNodeByPath(MailDir + "Home/"));
  EXPECT_EQ(w.windowTitle(), "Torvane Quillmar");
  EXPECT_EQ(w.msgModel->Count(), 0);
  EXPECT_EQ(CurrentMailbox, nullptr) << "the mailbox is released when another node is selected";
  EXPECT_TRUE(w.Command("tbServerProperties")->isEnabled());
  EXPECT_FALSE(w.Command("tbDelete")->isEnabled()) << "no row is focused";
  w.SelectNode(FolderTree().Root());
  EXPECT_FALSE(w.Command("tbServerProperties")->isEnabled()) << "no current account under the root";
}

// Counters written at close must show on the next start before any mailbox is opened. Friends is
// set to 1 unread of 2, the window is closed, the tree cleared, and a new window built.
TEST_F(MainWindowTest, SavedCountersShowAfterARestartWithoutOpeningTheMailboxes) {
  AddAccount("Home");
  Fill(MailDir + "Home/Friends.zqf", {{"a", false, 1}, {"b", true, 2}});
  Fill(MailDir + "Home/Inbox.zqf", {{"c", true, 1}});
  Open();
  ASSERT_TRUE(Box("Home", "Inbox"));
  {
    StoreLock lock;
    // The fields are kind, path, unread and total. Friends is never selected in this window, so
    // its counts are set here by hand.
    FolderTree().FindNodeByPath(MailDir + "Home/Friends.zqf")->info = {fnkMailbox, MailDir + "Home/Friends.zqf", 1, 2};
  }
  win_->close();
  win_.reset();
  FolderTree().Clear();

  TfrmMain& w = Open();
  cFolderNode* friends = FolderTree().FindNodeByPath(MailDir + "Home/Friends.zqf");
  ASSERT_TRUE(friends);
  EXPECT_EQ(Counts(friends), std::make_pair(1, 2));
  // Column 1 shows the unread count and column 2 the total.
  QTreeWidgetItem* item = w.ItemOf(friends);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(1), "1");
  EXPECT_EQ(item->text(2), "2");
  EXPECT_TRUE(item->font(0).bold()) << "a mailbox with unread mail is bold";
  QTreeWidgetItem* trash = w.ItemOf(Box("Home", "Trash"));
  ASSERT_TRUE(trash);
  EXPECT_EQ(trash->text(2), "0");
  EXPECT_FALSE(trash->font(0).bold());
}

// Five messages, with b and d unread, listed a to e. Deleting b and c moves them to Trash, leaving
// a, d and e with row 1 (d, now at the lowest deleted index) focused. The Inbox goes from (2,5) to
// (1,3), and Trash gets (1,2) because b was unread.
TEST_F(MainWindowTest, DeleteInAnInboxMovesToTrashAndKeepsTheRowPosition) {
  AddAccount("Home");
  Fill(MailDir + "Home/Inbox.zqf",
       {{"e", true, 1}, {"d", false, 2}, {"c", true, 3}, {"b", false, 4}, {"a", true, 5}});
  TfrmMain& w = Open();
  ASSERT_EQ(Subjects(), (std::vector<std::string>{"a", "b", "c", "d", "e"})) << "newest first";
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(2, 5));

  SelectRows({1, 2});  // "b" unread, "c" read
  w.tbDeleteClick();
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"a", "d", "e"}));
  EXPECT_EQ(w.FocusedRow(), 1) << "the row at the lowest deleted index is selected";
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(1, 3));
  EXPECT_EQ(Counts(Box("Home", "Trash")), std::make_pair(1, 2));
  EXPECT_EQ(w.pnlCounters->text(), " 3 Total message(s), 1 unread");

  // In the account's own Trash the messages are erased for good.
  OptionsIni->WriteInteger("Options", "DeleteAttachmentsBehavior", 2);
  w.SelectNode(Box("Home", "Trash"));
  ASSERT_EQ(w.msgModel->Count(), 2);
  SelectRows({0, 1});
  w.tbDeleteClick();
  EXPECT_EQ(w.msgModel->Count(), 0);
  EXPECT_EQ(w.FocusedRow(), -1);
  EXPECT_EQ(Counts(Box("Home", "Trash")), std::make_pair(0, 0));
  w.SelectNode(Box("Home", "Inbox"));
  // After leaving Trash its file is counted on its own: no keys remain.
  EXPECT_EQ(KeysIn(MailDir + "Home/Trash.zqf"), 0);
}

// In Local.zqf, outside any account, rows are erased rather than moved. By date the list is keep,
// u2, u1, r, att, and rows 1 to 4 are selected. Unread drops by two (u1 and u2) and the total from
// 5 to 1.
TEST_F(MainWindowTest, DeleteUnderTheLocalRootErasesAndLowersBothCounters) {
  AddAccount("Home");
  Fill(MailDir + "Local.zqf", {{"r", true, 1}, {"u1", false, 2}, {"u2", false, 3}, {"keep", true, 4}});
  // An attachment outside the attachments folder is never offered, so no window.
  Fill(MailDir + "Local.zqf", {{"att", true, 0, true}});
  // outside.bin is written after Fill, and it must survive the delete.
  SaveLinesToFile(dir_.path() + "outside.bin", {"x"});
  TfrmMain& w = Open();
  w.SelectNode(FolderTree().FindNodeByPath(MailDir + "Local.zqf"));
  ASSERT_EQ(Subjects(), (std::vector<std::string>{"keep", "u2", "u1", "r", "att"}));
  SelectRows({1, 2, 3, 4});
  w.tbDeleteClick();
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"keep"}));
  cFolderNode* node = FolderTree().FindNodeByPath(MailDir + "Local.zqf");
  EXPECT_EQ(Counts(node), std::make_pair(0, 1)) << "two unread and four in all were erased";
  EXPECT_TRUE(FileExists(dir_.path() + "outside.bin"));
  EXPECT_EQ(w.FocusedRow(), 0) << "the remembered index is past the end: the last row";
}

// MarkMsgRead is written false before the window opens, and the counts start at (2,3) for a and c.
// Marking all rows read gives (0,3), marking b unread gives (1,3), and marking b unread again
// leaves the counter alone.
TEST_F(MainWindowTest, MarkingChangesOnlyRowsWhoseStateChanges) {
  AddAccount("Home");
  Fill(MailDir + "Home/Inbox.zqf", {{"c", false, 1}, {"b", true, 2}, {"a", false, 3}});
  OptionsIni->WriteBool("Options", "MarkMsgRead", false);
  TfrmMain& w = Open();
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(2, 3));
  SelectRows({0, 1, 2});
  w.MarkSelected(true);
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(0, 3));
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(w.msgModel->Row(r).read);
  SelectRows({1});
  w.MarkSelected(false);
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(1, 3));
  w.MarkSelected(false);
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(1, 3)) << "an unread row is not marked again";
  // What the list shows is what the file holds.
  w.SelectNode(Box("Home", "Trash"));
  w.SelectNode(Box("Home", "Inbox"));
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(1, 3));
  // Row 1 is b, the row marked unread.
  EXPECT_FALSE(w.msgModel->Row(1).read);
}

// The list is a, b, c, with a and b unread. Marking a leaves (1,3) because b is still unread.
TEST_F(MainWindowTest, MarkReadTimerMarksOneSelectedRowOnly) {
  AddAccount("Home");
  Fill(MailDir + "Home/Inbox.zqf", {{"c", true, 1}, {"b", false, 2}, {"a", false, 3}});
  OptionsIni->WriteInteger("Options", "MarkMsgReadTimeout", 0);
  TfrmMain& w = Open();
  // The first row ("a", unread) was selected at start: 0 s becomes 1 ms.
  EXPECT_EQ(w.tmrMarkRead->interval(), 1);
  QTRY_COMPARE_WITH_TIMEOUT(w.msgModel->Row(0).read, true, 2000);
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(1, 3));

  SelectRows({1, 0});  // "b" focused, "a" also selected
  // 50 ms is far beyond the 1 ms interval, so any mark would already have happened.
  QTest::qWait(50);
  EXPECT_FALSE(w.msgModel->Row(1).read) << "two selected rows are never marked by the timer";

  // A read row does not arm the timer.
  SelectRows({2});
  // c is already read, so selecting it leaves the timer idle.
  EXPECT_FALSE(w.tmrMarkRead->isActive());
  SelectRows({1});
  QTRY_COMPARE_WITH_TIMEOUT(w.msgModel->Row(1).read, true, 2000);
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(0, 3));
}

// "first" (day 2) is row 0 and unread. The test selects text in the body, lets the timer mark the
// row, and expects the selection to survive. Marking it unread by hand must then hold for the rest
// of that selection.
TEST_F(MainWindowTest, MarkReadTimerKeepsTheReadersSelectionAndMarksOncePerSelection) {
  AddAccount("Home");
  FillOne(MailDir + "Home/Inbox.zqf", "first", {"some words to select"}, false, 2);
  FillOne(MailDir + "Home/Inbox.zqf", "second", {"other"}, true, 1);
  OptionsIni->WriteInteger("Options", "MarkMsgReadTimeout", 0);
  TfrmMain& w = Open();
  THtmlDisplay* body = w.MsgViewer->MsgViewer;
  QTextCursor c = body->textCursor();
  // Selects the last block of the body by moving to the end, then back to the block's start with
  // the anchor kept.
  c.movePosition(QTextCursor::End);
  c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  body->setTextCursor(c);
  ASSERT_TRUE(body->textCursor().hasSelection());
  QTRY_COMPARE_WITH_TIMEOUT(w.msgModel->Row(0).read, true, 2000);
  EXPECT_TRUE(body->textCursor().hasSelection()) << "marking read leaves the shown text alone";

  // Marked unread by hand while still selected: it stays unread.
  w.Command("mnuMessage_MarkAsUnread")->trigger();
  ASSERT_FALSE(w.msgModel->Row(0).read);
  // 100 ms covers many timer intervals, yet the row stays unread because the timer already fired
  // for this selection.
  QTest::qWait(100);
  EXPECT_FALSE(w.msgModel->Row(0).read) << "the timer marks once per selection";
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(1, 2));
  EXPECT_TRUE(body->textCursor().hasSelection());

  // Selecting it again is a new selection.
  SelectRows({1});
  SelectRows({0});
  QTRY_COMPARE_WITH_TIMEOUT(w.msgModel->Row(0).read, true, 2000);
}

// A double click in Unfinished must reach OpenStoredMessage, and that must be the only entry point
// recorded.
TEST_F(MainWindowTest, DoubleClickInUnfinishedContinuesEditing) {
  AddAccount("Home");
  Fill(MailDir + "Home/Unfinished.zqf", {{"draft", true, 1}});
  TfrmMain& w = Open();
  w.SelectNode(Box("Home", "Unfinished"));
  ASSERT_EQ(Subjects(), std::vector<std::string>{"draft"});
  SelectRows({0});
  emit w.lstMsgs->doubleClicked(w.msgModel->index(0, 0));
  EXPECT_EQ(entry_points_, std::vector<std::string>{"OpenStoredMessage"});
}

// Three accounts each hold one message in Trash, with the root selected. Answering No keeps every
// Trash full. No with "don't ask" still writes TrashPrompt as false. The third run asks nothing
// and empties every Trash.
TEST_F(MainWindowTest, EmptyTrashOutsideAnAccountAsksOnceForAll) {
  for (const char* a : {"Alpha", "Beta", "Gamma"}) {
    AddAccount(a);
    Fill(MailDir + a + "/Trash.zqf", {{"old", true, 1}});
  }
  TfrmMain& w = Open();
  w.SelectNode(FolderTree().Root());
  auto trash_counts = [&] {
    std::vector<int> n;
    for (const char* a : {"Alpha", "Beta", "Gamma"}) n.push_back(KeysIn(MailDir + a + "/Trash.zqf"));
    return n;
  };
  int asked = 0;
  // Arms a handler for the next modal dialog: it must be the empty-trash dialog, and the handler
  // sets its checkbox and clicks Yes or No.
  auto answer = [&](bool yes, bool dont_ask) {
    WhenModalOpens([&, yes, dont_ask](QWidget* d) {
      auto* dialog = qobject_cast<TfrmEmptyTrash*>(d);
      ASSERT_NE(dialog, nullptr);
      ++asked;
      dialog->chkDontAskAgain->setChecked(dont_ask);
      (yes ? dialog->btnYes : dialog->btnNo)->click();
    });
  };

  answer(false, false);
  w.Command("tbEmptyTrash")->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(trash_counts(), (std::vector<int>{1, 1, 1})) << "No empties nothing";

  answer(false, true);
  w.Command("tbEmptyTrash")->trigger();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(OptionsIni->ReadBool("Options", "TrashPrompt", true)) << "written whatever the answer";
  EXPECT_EQ(trash_counts(), (std::vector<int>{1, 1, 1}));

  w.Command("tbEmptyTrash")->trigger();
  EXPECT_EQ(asked, 2) << "no question any more";
  EXPECT_EQ(trash_counts(), (std::vector<int>{0, 0, 0}));
  // The node counters follow the emptied files.
  EXPECT_EQ(Counts(Box("Beta", "Trash")), std::make_pair(0, 0));
}

// With Home's Inbox selected, only Home's empty Unsent counts, so no send starts. From the root,
// Work's one waiting message gives one send carrying its path and one key.
TEST_F(MainWindowTest, SendUnsentStartsATaskOnlyForMessagesWaiting) {
  AddAccount("Home");
  AddAccount("Work");
  Fill(MailDir + "Work/Unsent.zqf", {{"waiting", true, 1}});
  TfrmMain& w = Open();
  w.SelectNode(Box("Home", "Inbox"));
  w.Command("tbSendUnsent")->trigger();
  EXPECT_TRUE(starter_->sends.empty()) << "an empty Unsent starts nothing";
  EXPECT_TRUE(entry_points_.empty()) << "and shows no window";

  w.SelectNode(FolderTree().Root());
  w.Command("tbSendUnsent")->trigger();
  ASSERT_EQ(starter_->sends.size(), 1u);
  EXPECT_EQ(starter_->sends[0].account, "Work");
  EXPECT_EQ(starter_->sends[0].path, MailDir + "Work/Unsent.zqf");
  EXPECT_EQ(starter_->sends[0].keys.size(), 1u);

  // Fetches: the current account is asked about going online, not forced.
  w.SelectNode(Box("Work", "Inbox"));
  // From Work's Inbox, Get Mail fetches Work with the online question. The check timer then
  // fetches each account silently, Home before Work.
  w.Command("tbGetMail")->trigger();
  w.tmrCheckMailTimer();
  EXPECT_EQ(starter_->fetches,
            (std::vector<std::string>{"Work ask", "Home silent", "Work silent"}));
}

// A folder may not go onto itself, below itself, or where it already lies. Nothing goes onto a
// mailbox, and a standard mailbox does not move. A folder dropped on another folder and a mailbox
// dropped on an account are accepted.
TEST_F(MainWindowTest, FolderDropsAreRefusedIntoThemselvesAndBelow) {
  AddAccount("Home");
  ForceDirectories(MailDir + "Projects.FLD/Old.FLD/");
  ForceDirectories(MailDir + "Other.FLD/");
  CreateEmptyMailbox(MailDir + "Projects.FLD/Notes.zqf");
  TfrmMain& w = Open();
  auto node = [](const std::string& p) { return FolderTree().FindNodeByPath(MailDir + p); };
  cFolderNode* projects = node("Projects.FLD/");
  ASSERT_NE(projects, nullptr);
  struct Case {
    const char* dragged;
    const char* target;
    bool accepted;
  } cases[] = {
      {"Projects.FLD/", "Projects.FLD/", false},          // itself
      {"Projects.FLD/", "Projects.FLD/Old.FLD/", false},  // below itself
      {"Projects.FLD/Old.FLD/", "Projects.FLD/", false},  // where it lies already
      {"Projects.FLD/Notes.zqf", "Projects.FLD/", false},
      {"Projects.FLD/Notes.zqf", "Home/Inbox.zqf", false},  // never onto a mailbox
      {"Home/Inbox.zqf", "Other.FLD/", false},              // standard mailboxes stay
      {"Projects.FLD/Old.FLD/", "Other.FLD/", true},
      {"Projects.FLD/Notes.zqf", "Home/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dragged) + " -> " + c.target);
    cFolderNode* dragged = node(c.dragged);
    // Cases naming Home/Inbox.zqf take the standard Inbox node from Box rather than a lookup by
    // path.
    if (std::string(c.dragged) == "Home/Inbox.zqf") dragged = Box("Home", "Inbox");
    cFolderNode* target = std::string(c.target) == "Home/Inbox.zqf" ? Box("Home", "Inbox") : node(c.target);
    ASSERT_NE(dragged, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(w.CanDropNodeOn(dragged, target), c.accepted);
  }
  // A refused drop changes nothing, an accepted one moves disk and tree.
  w.DropNodeOn(projects, node("Projects.FLD/Old.FLD/"));
  EXPECT_TRUE(DirectoryExists(MailDir + "Projects.FLD/Old.FLD/"));
  // This drop is accepted: the folder moves on disk and its tree item is reparented under
  // Other.FLD.
  w.DropNodeOn(node("Projects.FLD/Old.FLD/"), node("Other.FLD/"));
  EXPECT_TRUE(DirectoryExists(MailDir + "Other.FLD/Old.FLD/"));
  EXPECT_FALSE(DirectoryExists(MailDir + "Projects.FLD/Old.FLD/"));
  cFolderNode* moved = node("Other.FLD/Old.FLD/");
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(w.ItemOf(moved), nullptr) << "the window's tree follows";
  EXPECT_EQ(w.ItemOf(moved)->parent(), w.ItemOf(node("Other.FLD/")));
}

// Rows may not drop on their own mailbox or on the root. The Inbox lists a (read) then b (unread).
// Copying both gives Keep (1,2) and leaves the Inbox as it was; moving b then gives Inbox (0,1)
// and Keep (2,3).
TEST_F(MainWindowTest, RowsDropOnOtherMailboxesOnly) {
  AddAccount("Home");
  Fill(MailDir + "Home/Inbox.zqf", {{"b", false, 1}, {"a", true, 2}});
  CreateEmptyMailbox(MailDir + "Home/Keep.zqf");
  TfrmMain& w = Open();
  cFolderNode* keep = FolderTree().FindNodeByPath(MailDir + "Home/Keep.zqf");
  EXPECT_FALSE(w.CanDropRowsOn(Box("Home", "Inbox")));
  EXPECT_FALSE(w.CanDropRowsOn(FolderTree().Root()));
  EXPECT_TRUE(w.CanDropRowsOn(keep));
  SelectRows({0, 1});
  // Set by hand as a drag would set it, and cleared afterwards.
  w.drag_source_node = Box("Home", "Inbox");
  w.DropRowsOn(keep, /*copy=*/true);
  EXPECT_EQ(w.msgModel->Count(), 2) << "a copy leaves the rows";
  EXPECT_EQ(Counts(keep), std::make_pair(1, 2));
  SelectRows({1});
  w.DropRowsOn(keep, false);
  w.drag_source_node = nullptr;
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(0, 1));
  EXPECT_EQ(Counts(keep), std::make_pair(2, 3));
}

// While tasks run, close() returns false and nothing is saved. Once idle, close releases the
// mailbox and writes the mailbox stats file, the offline flag, the column section and the left
// pane width.
TEST_F(MainWindowTest, CloseIsRefusedWhileTasksRunThenSavesTheState) {
  AddAccount("Home");
  Fill(MailDir + "Home/Inbox.zqf", {{"a", true, 1}});
  TfrmMain& w = Open();
  w.show();
  w.SetTasksRunning(true);
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(FileExists(MailboxesFile()));

  w.SetTasksRunning(false);
  w.SetWorkingOffline(true);
  EXPECT_TRUE(w.close());
  EXPECT_EQ(CurrentMailbox, nullptr);
  StringList stats = LoadLinesFromFile(MailboxesFile());
  ASSERT_GE(stats.size(), 3u);
  // The first line names the Inbox relative to MailDir.
  EXPECT_EQ(stats[0], "Home/Inbox.zqf");
  EXPECT_EQ(stats[2], "1");
  EXPECT_TRUE(OptionsIni->ReadBool("MainWnd", "WorkingOffline", false));
  EXPECT_TRUE(OptionsIni->SectionExists("MainWndColumns"));
  EXPECT_TRUE(OptionsIni->ValueExists("MainWnd", "LeftPaneWidth"));
}

// A server that answers the greeting and then nothing: one Exit (or the
// window's X) stops the fetch, waits for its run to end and closes.
TEST_F(MainWindowTest, OneExitStopsAStalledRunAndCloses) {
  // Runs once for File > Exit and once for closing the window, each round with its own stalled
  // server.
  AddAccount("Home");
  for (bool by_menu : {true, false}) {
    SCOPED_TRACE(by_menu ? "File > Exit" : "the window's close");
    std::atomic<bool> stop{false};
    // Greets, then idles in 50 ms pauses until stop is set, so the fetch hangs waiting on the
    // server.
    FakeServer silent([&](FakePeer& peer) {
      peer.Send("+OK ready\r\n");
      while (!stop) peer.Pause(50);
    });
    TfrmMain& w = OpenAndFetchFrom(silent.port(), true);
    // Let the task reach its wait on the server.
    WaitUntil([] { return false; }, 500);
    // A task window with a current row means the fetch is still running.
    ASSERT_TRUE(TasksWindow && TasksWindow->CurrentRow >= 0);

    const auto start = std::chrono::steady_clock::now();
    if (by_menu)
      w.Command("mnuFile_Exit")->trigger();
    else
      w.close();
    EXPECT_FALSE(w.isVisible()) << "one request is enough";
    // The close must not wait out the 60 s POP3 timeout; three seconds is the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(TasksWindow, nullptr);
    EXPECT_TRUE(FileExists(MailboxesFile())) << "the close ran in full";
    // Lets the server loop end so the task threads can finish.
    stop = true;
    EXPECT_TRUE(cTask::WaitForThreads(10000));
    win_.reset();
    // Removed so that the next round's check proves its own close wrote the file.
    RemoveFile(MailboxesFile());
  }
}

// A run that ended in errors keeps its window open. The user's Exit shows it
// and waits; a signal or the logout closes it and the program ends.
TEST_F(MainWindowTest, AnEndedRunsErrorWindowStopsTheUsersExitButNotASignal) {
  AddAccount("Home");
  // Answers with an error and hangs up, so the fetch ends with errors.
  FakeServer refusing([](FakePeer& peer) {
    peer.Send("-ERR not today\r\n");
    peer.Close();
  });
  TfrmMain& w = OpenAndFetchFrom(refusing.port(), false);
  // Waits until the task window is idle, with no current row, and reports errors.
  ASSERT_TRUE(WaitUntil([] { return TasksWindow && TasksWindow->CurrentRow < 0 && TasksWindow->HasErrors; }, 10000));

  w.Command("mnuFile_Exit")->trigger();
  EXPECT_TRUE(w.isVisible()) << "the errors are shown before the user leaves";
  ASSERT_NE(TasksWindow, nullptr);

  // Closes the main window and the task window despite the errors, and the close still saves the
  // stats file.
  w.ExitWithoutQuestions();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(TasksWindow, nullptr);
  EXPECT_TRUE(FileExists(MailboxesFile())) << "the close ran in full";
  EXPECT_TRUE(cTask::WaitForThreads(10000));
}

// Moves Size to the first visual position, widens Author to 222 and sorts by Subject; a new window
// must restore all three. To stays hidden because the Inbox's column mode decides it.
TEST_F(MainWindowTest, ColumnLayoutSurvivesAReopen) {
  AddAccount("Home");
  TfrmMain& w = Open();
  QHeaderView* h = w.lstMsgs->header();
  h->moveSection(h->visualIndex(clnSize), 0);
  h->resizeSection(clnAuthor, 222);
  h->setSortIndicator(clnSubject, Qt::AscendingOrder);
  ASSERT_TRUE(w.close());
  win_.reset();
  TfrmMain& again = Open();
  QHeaderView* h2 = again.lstMsgs->header();
  EXPECT_EQ(h2->logicalIndex(0), clnSize);
  EXPECT_EQ(h2->sectionSize(clnAuthor), 222);
  EXPECT_EQ(h2->sortIndicatorSection(), clnSubject);
  EXPECT_EQ(h2->sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_TRUE(h2->isSectionHidden(clnTo)) << "the column mode of an Inbox still rules To";
}

// On first start the window covers at least two thirds of the available area in each direction,
// lies wholly inside it, and is centred within 1 px to allow for odd differences. A stored place
// is used as given. A stored place past the right and bottom edges is shifted so the window ends
// on the last pixel, keeping its 500 x 400 size.
TEST_F(MainWindowTest, FirstStartCentresALargeWindowAndAStoredPlaceIsKept) {
  AddAccount("Home");
  QScreen* screen = QApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect avail = screen->availableGeometry();
  {
    TfrmMain& w = Open();
    const QRect r = w.geometry();
    EXPECT_GE(r.width(), avail.width() * 2 / 3);
    EXPECT_GE(r.height(), avail.height() * 2 / 3);
    EXPECT_TRUE(avail.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_LE(std::abs(r.center().x() - avail.center().x()), 1);
    EXPECT_LE(std::abs(r.center().y() - avail.center().y()), 1);
    win_.reset();
  }
  OptionsIni->WriteInteger("MainWnd", "Left", avail.left() + 30);
  OptionsIni->WriteInteger("MainWnd", "Top", avail.top() + 40);
  OptionsIni->WriteInteger("MainWnd", "Width", 500);
  OptionsIni->WriteInteger("MainWnd", "Height", 400);
  EXPECT_EQ(Open().geometry(), QRect(avail.left() + 30, avail.top() + 40, 500, 400));
  win_.reset();
  // A place that reaches past the right and bottom edges (saved on a larger
  // screen, or before a larger font) is moved inside, its size kept.
  OptionsIni->WriteInteger("MainWnd", "Left", avail.right() - 100);
  OptionsIni->WriteInteger("MainWnd", "Top", avail.bottom() - 50);
  // QRect::right() is left + width - 1, hence the + 1. With an available area from 0 to 1919, the
  // window's left becomes 1920 - 500 = 1420.
  EXPECT_EQ(Open().geometry(), QRect(avail.right() + 1 - 500, avail.bottom() + 1 - 400, 500, 400));
}

// Subject takes the width left over: the visible sections sum to the viewport width, and a wider
// window widens only Subject. Author's 150 survives a reopen.
TEST_F(MainWindowTest, SubjectFillsTheListAndTheOtherWidthsSurviveAReopen) {
  AddAccount("Home");
  auto shown = [this]() -> TfrmMain& {
    TfrmMain& w = Open();
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    return w;
  };
  // Sums the sizes of the visible sections.
  auto filled = [](QTreeView* list) {
    int sum = 0;
    for (int c = 0; c < kMsgColumnCount; ++c)
      if (!list->header()->isSectionHidden(c)) sum += list->header()->sectionSize(c);
    return sum;
  };
  TfrmMain& w = shown();
  QHeaderView* h = w.lstMsgs->header();
  h->resizeSection(clnAuthor, 150);
  QApplication::processEvents();
  EXPECT_EQ(filled(w.lstMsgs), w.lstMsgs->viewport()->width());
  const int subject = h->sectionSize(clnSubject);
  w.resize(w.width() + 120, w.height());
  QApplication::processEvents();
  EXPECT_EQ(filled(w.lstMsgs), w.lstMsgs->viewport()->width());
  EXPECT_GT(h->sectionSize(clnSubject), subject) << "a wider window widens Subject";
  EXPECT_EQ(h->sectionSize(clnAuthor), 150);
  ASSERT_TRUE(w.close());
  win_.reset();
  TfrmMain& again = shown();
  EXPECT_EQ(again.lstMsgs->header()->sectionSize(clnAuthor), 150);
  EXPECT_EQ(filled(again.lstMsgs), again.lstMsgs->viewport()->width());
}

// The stored font goes to the message list, the folder tree, the contact list and the group combo.
// The colour is stored as an integer with red in the low byte: 0x00A000 gives (0, 0xA0, 0) and
// 0x800000 gives (0, 0, 0x80).
TEST_F(MainWindowTest, ListsTakeTheStoredFontWithItsColour) {
  AddAccount("Home");
  ASSERT_FALSE(QFontDatabase::families().isEmpty());
  OptionsIni->WriteString("MainWindowFont", "Name", S(QFontDatabase::families().first()));
  OptionsIni->WriteInteger("MainWindowFont", "Size", 14);
  OptionsIni->WriteInteger("MainWindowFont", "Colour", 0x00A000);  // green
  OptionsIni->WriteBool("MainWindowFont", "Bold", true);
  TfrmMain& w = Open();
  for (QWidget* list : std::initializer_list<QWidget*>{w.lstMsgs, w.lstFolders, w.lstContacts, w.cboContactGroups}) {
    EXPECT_EQ(list->palette().color(QPalette::Text), QColor(0, 0xA0, 0)) << S(list->objectName());
    EXPECT_EQ(list->font().pointSize(), 14) << S(list->objectName());
    EXPECT_TRUE(list->font().bold()) << S(list->objectName());
  }
  // The Options dialog's OK applies a changed font at once.
  OptionsIni->WriteInteger("MainWindowFont", "Colour", 0x800000);  // navy
  // Re-reads the stored font, so the new colour reaches the message list without a new window.
  w.ApplyFonts();
  EXPECT_EQ(w.lstMsgs->palette().color(QPalette::Text), QColor(0, 0, 0x80));
}

// SetShowFullName alone leaves the shown author unchanged; only after the Inbox is selected again
// does the column show the full From.
TEST_F(MainWindowTest, ShowFullNameWaitsForTheMailboxToLoadAgain) {
  AddAccount("Home");
  Fill(MailDir + "Home/Inbox.zqf", {{"one", true, 1}});
  TfrmMain& w = Open();
  auto author = [&w] { return w.msgModel->data(w.msgModel->index(0, clnAuthor), Qt::DisplayRole).toString(); };
  ASSERT_EQ(w.msgModel->Count(), 1);
  EXPECT_EQ(author(), "Sender");
  w.SetShowFullName(true);
  EXPECT_EQ(author(), "Sender");
  w.SelectNode(Box("Home", "Inbox"));
  EXPECT_EQ(author(), "Sender <s@example.invalid>");
}

// The accounts "Beta" and "alpha" are listed in the submenu sorted without regard to case, after
// "Check on all accounts" and a separator. Counting separators, item 5 of the tray menu is Receive
// mail.
TEST_F(MainWindowTest, TrayMenuIsRebuiltWithTheAccountsAndTheOfflineQuestion) {
  AddAccount("Beta");
  AddAccount("alpha");
  TfrmMain& w = Open();
  w.BuildTrayMenu();
  QStringList items;
  for (QAction* a : w.TrayPopupMenu->actions()) items << (a->isSeparator() ? "|" : a->text());
  EXPECT_EQ(items, (QStringList{"&Show", "|", "&New message", "&Contacts", "|", "&Receive mail",
                                "&Send all unsent mail", "|", "&Quit"}));
  QMenu* receive = w.TrayPopupMenu->actions()[5]->menu();
  ASSERT_NE(receive, nullptr);
  QStringList accounts;
  for (QAction* a : receive->actions()) accounts << (a->isSeparator() ? "|" : a->text());
  EXPECT_EQ(accounts, (QStringList{"&Check on all accounts", "|", "alpha", "Beta"}));
  // Item 3 is Beta, after the check-all entry, a separator and alpha.
  receive->actions()[3]->trigger();
  EXPECT_EQ(starter_->fetches, (std::vector<std::string>{"Beta ask"})) << "forced, asking to go online";

  // The NewMail state sets the tooltip; the Normal call used here resets the new mail count to 0.
  w.SetTrayState(TrayState::NewMail, "2 new email(s)", false);
  w.SetNewMailCount(2);
  EXPECT_EQ(w.TrayIcon->toolTip(), "2 new email(s)");
  w.SetTrayState(TrayState::Normal, "Torvane Quillmar", true);
  EXPECT_EQ(w.NewMailCount(), 0);

  // When online, AskToGoOnline answers true. When offline it answers false without asking, and
  // when asked it shows the question, where Yes brings the window back online.
  EXPECT_TRUE(w.AskToGoOnline(false)) << "online: go on";
  w.SetWorkingOffline(true);
  EXPECT_TRUE(w.Command("mnuFile_WorkOffline")->isChecked());
  EXPECT_FALSE(w.AskToGoOnline(false)) << "offline without asking: stop";
  WhenModalOpens([](QWidget* box) {
    auto* question = qobject_cast<QMessageBox*>(box);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "You are now working offline. Return to online mode?");
    question->button(QMessageBox::Yes)->click();
  });
  EXPECT_TRUE(w.AskToGoOnline(true));
  EXPECT_FALSE(w.WorkingOffline());
}

// The list is a, b, c, d with only d unread. Each step checks the focused row and that it is the
// only selected row.
TEST_F(MainWindowTest, NextPreviousAndNextUnreadMoveTheFocus) {
  AddAccount("Home");
  Fill(MailDir + "Home/Inbox.zqf", {{"d", false, 1}, {"c", true, 2}, {"b", true, 3}, {"a", true, 4}});
  OptionsIni->WriteBool("Options", "MarkMsgRead", false);
  TfrmMain& w = Open();
  ASSERT_EQ(Subjects(), (std::vector<std::string>{"a", "b", "c", "d"}));
  struct Step {
    const char* command;
    int focused;
  } steps[] = {{"mnuMessage_Previous", 0},  // nothing above the first row
               {"mnuMessage_Next", 1},
               {"mnuMessage_NextUnread", 3},
               {"mnuMessage_NextUnread", 3},  // no wrap-around
               {"mnuMessage_Next", 3},
               {"mnuMessage_Previous", 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    w.Command(s.command)->trigger();
    EXPECT_EQ(w.FocusedRow(), s.focused);
    EXPECT_EQ(w.SelectedRows(), (std::vector<int>{s.focused})) << "the old row is deselected";
  }
}

TEST_F(MainWindowTest, ContactPaneShowsTheChosenGroupsVisibleContacts) {
  AddAccount("Home");
  // Writes one contact with an address made from its name into the given book; shown decides
  // whether it appears on the pane.
  auto contact = [](const std::string& book, const std::string& name, bool shown) {
    cContact c;
    InitContact(c);
    c.Name = name;
    c.Email = name + "@example.invalid";
    c.ShowOnContactPane = shown;
    ASSERT_TRUE(WriteContact(book, c));
  };
  contact(ContactsFile(), "zoe", true);
  contact(ContactsFile(), "Adam", true);
  contact(ContactsFile(), "Hidden", false);
  // The Friends group file is created empty before Fred is written into it.
  SaveLinesToFile(GetGroupFile("Friends"), {});
  contact(GetGroupFile("Friends"), "Fred", true);
  OptionsIni->WriteString("MainWnd", "LastSelGroup", "Friends");
  TfrmMain& w = Open();
  auto names = [&] {
    QStringList n;
    for (int i = 0; i < w.lstContacts->count(); ++i) n << w.lstContacts->item(i)->text();
    return n;
  };
  EXPECT_EQ(w.cboContactGroups->currentText(), "Friends") << "the group of the last session";
  EXPECT_EQ(names(), QStringList{"Fred"});
  w.cboContactGroups->setCurrentIndex(0);
  EXPECT_EQ(names(), (QStringList{"Adam", "zoe"})) << "sorted, hidden contacts left out";

  // After sorting, row 1 is zoe. Deleting her also removes her from the file, leaving Adam and the
  // hidden contact.
  w.lstContacts->item(1)->setSelected(true);
  w.Command("mnuContact_Delete")->trigger();
  EXPECT_EQ(names(), QStringList{"Adam"});
  EXPECT_EQ(ListContacts(ContactsFile()), (StringList{"Adam", "Hidden"}));
  // A deleted group leaves the pane's list, also when it was the one shown.
  w.cboContactGroups->setCurrentIndex(w.cboContactGroups->findText("Friends"));
  // DeleteGroup takes a contacts UI; this one is tied to the main window.
  TQtContactsUi ui(&w);
  ASSERT_TRUE(DeleteGroup("Friends", ui));
  EXPECT_EQ(w.cboContactGroups->findText("Friends"), -1);
  EXPECT_EQ(w.cboContactGroups->currentText(), "Contacts");
  EXPECT_EQ(names(), QStringList{"Adam"});
  ASSERT_TRUE(w.close());
  // The group shown at close is saved as the last group.
  EXPECT_EQ(OptionsIni->ReadString("MainWnd", "LastSelGroup", ""), "Contacts");
}

// The list is "read" then "unread". Moving to the unread row ends the announcement and clears the
// count; moving back to the read row leaves a fresh announcement in place.
TEST_F(MainWindowTest, SelectingAnUnreadMessageEndsTheNewMailAnnouncement) {
  AddAccount("Home");
  Fill(MailDir + "Home/Inbox.zqf", {{"unread", false, 1}, {"read", true, 2}});
  OptionsIni->WriteBool("Options", "MarkMsgRead", false);
  TfrmMain& w = Open();
  ASSERT_EQ(Subjects(), (std::vector<std::string>{"read", "unread"}));
  // Restarts the new mail announcement with a count of 3.
  auto announce = [&] {
    w.SetTrayState(TrayState::NewMail, "3 new email(s)", false);
    w.SetNewMailCount(3);
  };
  announce();
  w.Command("mnuMessage_Next")->trigger();
  EXPECT_EQ(w.CurrentTrayState(), TrayState::Normal) << "an unread message was shown";
  EXPECT_EQ(w.NewMailCount(), 0);
  announce();
  w.Command("mnuMessage_Previous")->trigger();
  EXPECT_EQ(w.FocusedRow(), 0);
  EXPECT_EQ(w.CurrentTrayState(), TrayState::NewMail) << "a read message does not end it";
  EXPECT_EQ(w.NewMailCount(), 3);
}

TEST_F(MainWindowTest, MinimiseToTrayNeedsTheTrayIcon) {
  // SystemTrayAvailable is a replaceable static function; the test forces a tray and restores the
  // original at the end.
  auto restore = TfrmMain::SystemTrayAvailable;
  TfrmMain::SystemTrayAvailable = [] { return true; };
  AddAccount("Home");
  OptionsIni->WriteBool("Options", "ShowTrayIcon", false);
  OptionsIni->WriteBool("Options", "MinToTray", true);
  TfrmMain& w = Open();
  // With the icon hidden the command is disabled even though MinToTray is on; showing the icon
  // enables it.
  EXPECT_FALSE(w.Command("mnuTools_MinToTray")->isEnabled());
  w.SetTrayIconShown(true);
  EXPECT_TRUE(w.Command("mnuTools_MinToTray")->isEnabled());
  TfrmMain::SystemTrayAvailable = restore;
}

// Without a tray, start-in-tray still shows the window and the command is disabled. Neither
// triggering the command nor minimising hides the window.
TEST_F(MainWindowTest, WithoutASystemTrayTheWindowNeverHidesAndASecondStartRaisesIt) {
  auto restore = TfrmMain::SystemTrayAvailable;
  TfrmMain::SystemTrayAvailable = [] { return false; };
  AddAccount("Home");
  OptionsIni->WriteBool("Options", "MinToTray", true);
  OptionsIni->WriteBool("Options", "StartInTray", true);
  TfrmMain& w = Open();
  w.ShowAtStart();
  EXPECT_TRUE(w.isVisible()) << "no tray to start in";
  EXPECT_FALSE(w.Command("mnuTools_MinToTray")->isEnabled());
  w.Command("mnuTools_MinToTray")->setEnabled(true);  // even if reached another way
  w.Command("mnuTools_MinToTray")->trigger();
  QTest::qWait(20);
  EXPECT_TRUE(w.isVisible());
  w.showMinimized();
  QTest::qWait(20);
  EXPECT_TRUE(w.isVisible()) << "minimised, not hidden";

  // A second start without arguments leaves no hand-off file.
  w.hide();
  // On a hidden window, ReceiveHandOff shows it and leaves it not minimised.
  w.ReceiveHandOff();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
  TfrmMain::SystemTrayAvailable = restore;
}

TEST_F(MainWindowTest, AFirstStartWithoutAccountsAsksForOneBeforeTheWindowShows) {
  bool asked = false, window_shown = true;
  // The handler records whether the main window was visible when the dialog opened, then rejects
  // the dialog.
  WhenModalOpens([&](QWidget* d) {
    asked = true;
    EXPECT_EQ(d->windowTitle(), "Add new server");
    window_shown = TfrmMain::Instance() && TfrmMain::Instance()->isVisible();
    qobject_cast<QDialog*>(d)->reject();
  });
  TfrmMain& w = Open();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(window_shown);
  EXPECT_TRUE(entry_points_.empty()) << "cancelled before the account properties";
  EXPECT_EQ(w.windowTitle(), "Torvane Quillmar") << "the root is selected";
}

// --- The viewer frame in the message body pane ----------------------------------

TEST_F(MainWindowTest, TheBodyPaneShowsTheFocusedMessageAndEmptiesWithoutOne) {
  // The Inbox holds "plain" with a link and a quoted line, "with files" with two attachments, and
  // "third", next to an empty mailbox. The frame must follow the focused row and empty itself when
  // there is none.
  AddAccount("Home");
  const std::string a = dir_.path() + "report.txt", b = dir_.path() + "chart.png";
  SaveLinesToFile(a, {"figures"});
  SaveLinesToFile(b, {});
  const std::string inbox = MailDir + "Home/Inbox.zqf";
  FillOne(inbox, "plain", {"Hello Bob,", "see http://example.invalid/q3 today", "> quoted line"}, true, 3);
  FillOne(inbox, "with files", {"two files"}, true, 2, {a, b});
  FillOne(inbox, "third", {"third body"}, true, 1);
  CreateEmptyMailbox(MailDir + "Home/Empty.zqf");
  TfrmMain& w = Open();
  TfraMessageViewer* v = w.MsgViewer;
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(w.MsgBodyPanel->isAncestorOf(v)) << "the frame sits in the body pane below the list";
  // Returns the shown subject, or "(none)" when the frame holds no message.
  auto shown = [&] { return v->HasMessage() ? v->lblSubject->text().toStdString() : std::string("(none)"); };

  // The Inbox opens with its first row shown.
  ASSERT_EQ(Subjects(), (std::vector<std::string>{"plain", "with files", "third"}));
  EXPECT_EQ(shown(), "plain");
  EXPECT_EQ(v->lblFrom->text(), "Ann Smith <ann@example.invalid>");
  EXPECT_EQ(v->lblTo->text(), "me@example.invalid");
  EXPECT_NE(v->MsgViewer->toPlainText().indexOf("Hello Bob,"), -1);
  EXPECT_NE(v->MsgViewer->toHtml().indexOf("example.invalid/q3"), -1);
  // The plain body is turned into HTML whose link carries an href.
  EXPECT_NE(v->MsgViewer->document()->toHtml().indexOf("href="), -1) << "plain text is shown as HTML with links";
  EXPECT_TRUE(v->pnlAttachments->isHidden());

  w.SelectRow(1);
  EXPECT_EQ(shown(), "with files");
  EXPECT_FALSE(v->pnlAttachments->isHidden());
  ASSERT_EQ(v->pnlAttachments->lstAttachments->count(), 2);
  // Each attachment shows its name and file size; chart.png was written with no lines and shows 0
  // bytes.
  EXPECT_EQ(v->pnlAttachments->lstAttachments->item(0)->text(), "report.txt (9 bytes)");
  EXPECT_EQ(v->pnlAttachments->lstAttachments->item(1)->text(), "chart.png (0 bytes)");

  // Several rows selected: the focused one is shown.
  SelectRows({2, 0});
  EXPECT_EQ(shown(), "third");
  EXPECT_TRUE(v->pnlAttachments->isHidden()) << "a message without files hides the pane again";

  // Nothing focused, a node that is no mailbox, an empty mailbox: empty.
  w.SelectRow(-1);
  EXPECT_EQ(shown(), "(none)");
  EXPECT_EQ(v->lblSubject->text(), "");
  EXPECT_TRUE(v->MsgViewer->toPlainText().isEmpty());
  w.SelectNode(Box("Home", "Inbox"));
  EXPECT_EQ(shown(), "plain");
  w.SelectNode(FolderTree().FindNodeByPath(MailDir + "Home/"));
  EXPECT_EQ(shown(), "(none)");
  EXPECT_TRUE(v->MsgViewer->toPlainText().isEmpty());
  w.SelectNode(Box("Home", "Inbox"));
  w.SelectNode(FolderTree().FindNodeByPath(MailDir + "Home/Empty.zqf"));
  EXPECT_EQ(shown(), "(none)");

  // Deleting the shown message shows the one that takes its row.
  w.SelectNode(Box("Home", "Inbox"));
  SelectRows({1});
  // Deleting "with files" from row 1 shows "third", which moves into that row.
  w.tbDeleteClick();
  EXPECT_EQ(shown(), "third");
  w.SelectNode(Box("Home", "Trash"));
  // In Trash the moved message is the first row, and it is shown.
  EXPECT_EQ(shown(), "with files");
  OptionsIni->WriteInteger("Options", "DeleteAttachmentsBehavior", 2);
  SelectRows({0});
  w.tbDeleteClick();
  EXPECT_EQ(shown(), "(none)") << "the last row went";
}

// A 300-line unread message and a short read one. Space scrolls the body by 80 px even from the
// list, marking read keeps the place, switching rows resets to the top, and Properties opens on
// the shown message.
TEST_F(MainWindowTest, PropertiesAndMarkingReadWorkOnTheShownMessage) {
  AddAccount("Home");
  StringList body;
  for (int i = 1; i <= 300; ++i) body.push_back("line " + std::to_string(i));
  FillOne(MailDir + "Home/Inbox.zqf", "long", body, false, 2);
  FillOne(MailDir + "Home/Inbox.zqf", "short", {"short body"}, true, 1);
  OptionsIni->WriteBool("Options", "MarkMsgRead", false);
  TfrmMain& w = Open();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TfraMessageViewer* v = w.MsgViewer;
  ASSERT_EQ(v->lblSubject->text(), "long");
  QScrollBar* bar = v->MsgViewer->verticalScrollBar();
  // 300 lines give a scroll range well over 200 px, room for two 80 px steps.
  ASSERT_GT(bar->maximum(), 200);
  EXPECT_EQ(bar->value(), 0);

  // Space anywhere in the window scrolls the body by 80 pixels.
  QTest::keyClick(w.lstMsgs, Qt::Key_Space);
  EXPECT_EQ(bar->value(), 80);
  QTest::keyClick(w.lstMsgs, Qt::Key_Space);
  EXPECT_EQ(bar->value(), 160);

  // Marking it read refreshes the row, and the reader keeps the place.
  w.Command("mnuMessage_MarkAsRead")->trigger();
  EXPECT_TRUE(w.msgModel->Row(0).read);
  EXPECT_EQ(Counts(Box("Home", "Inbox")), std::make_pair(0, 2));
  EXPECT_EQ(v->lblSubject->text(), "long");
  EXPECT_EQ(bar->value(), 160);
  // Another message starts at the top, and so does this one when it comes back.
  w.SelectRow(1);
  EXPECT_EQ(v->lblSubject->text(), "short");
  w.SelectRow(0);
  // Row 0 comes back at the top, not at 160.
  EXPECT_EQ(bar->value(), 0);

  // "Properties" shows the viewer's message.
  QString props_subject;
  WhenModalOpens([&](QWidget* d) {
    auto* props = qobject_cast<TfrmMessageProperties*>(d);
    ASSERT_NE(props, nullptr);
    props_subject = props->lblSubject->text();
    props->reject();
  });
  // The handler reads the dialog's subject, then rejects the dialog.
  w.Command("popMsgs_Props")->trigger();
  EXPECT_EQ(props_subject, "long");
}

// Full screen moves the frame from the body pane to another page of the central stacked widget.
// Escape in the body, or selecting a tree node, puts it back. With the body pane hidden, the
// command instead opens a separate viewer window on the focused message and leaves the button
// unchecked.
TEST_F(MainWindowTest, FullScreenTakesTheFrameOutOfTheBodyPaneAndBack) {
  AddAccount("Home");
  FillOne(MailDir + "Home/Inbox.zqf", "first", {"first body"}, true, 2);
  FillOne(MailDir + "Home/Inbox.zqf", "second", {"second body"}, true, 1);
  TfrmMain& w = Open();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TfraMessageViewer* v = w.MsgViewer;
  auto* stack = qobject_cast<QStackedWidget*>(w.centralWidget());
  ASSERT_NE(stack, nullptr);

  w.Command("tbViewFullScreen")->trigger();
  EXPECT_TRUE(w.FullScreen());
  EXPECT_FALSE(w.MsgBodyPanel->isAncestorOf(v));
  EXPECT_TRUE(stack->currentWidget()->isAncestorOf(v)) << "the frame fills the client area";
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(v->lblSubject->text(), "first");
  QTest::keyClick(v->MsgViewer, Qt::Key_Escape);
  EXPECT_FALSE(w.FullScreen());
  EXPECT_FALSE(w.Command("tbViewFullScreen")->isChecked());
  EXPECT_TRUE(w.MsgBodyPanel->isAncestorOf(v));

  // Selecting a tree node also brings it back.
  w.Command("tbViewFullScreen")->trigger();
  ASSERT_TRUE(w.FullScreen());
  w.SelectNode(Box("Home", "Trash"));
  EXPECT_FALSE(w.FullScreen());
  EXPECT_TRUE(w.MsgBodyPanel->isAncestorOf(v));

  // With the body pane hidden the message gets a window of its own.
  w.SelectNode(Box("Home", "Inbox"));
  w.SelectRow(1);
  // Hides the body pane.
  w.Command("mnuView_MsgBody")->trigger();
  ASSERT_TRUE(w.MsgBodyPanel->isHidden());
  const int before = OpenMessageWindowCount();
  w.Command("tbViewFullScreen")->trigger();
  EXPECT_FALSE(w.FullScreen());
  EXPECT_FALSE(w.Command("tbViewFullScreen")->isChecked()) << "the button is released";
  // One new viewer window, showing "second", the focused row.
  ASSERT_EQ(OpenMessageWindowCount(), before + 1);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<TfrmMessageViewer*>(top)) {
      EXPECT_EQ(window->Viewer->lblSubject->text(), "second");
      window->close();
    }
  // Viewer windows delete themselves on close, so running the deferred deletes brings the count
  // back down.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(OpenMessageWindowCount(), before);
}

// Unchecking Message Headers writes the setting at once and hides the header panel of the frame
// and of viewer windows opened later. The choice survives a reopen, and checking it again writes
// true.
TEST_F(MainWindowTest, MessageHeadersToggleReachesTheFrameAndNewMessageWindows) {
  AddAccount("Home");
  FillOne(MailDir + "Home/Inbox.zqf", "hello", {"body"}, true, 1);
  TfrmMain& w = Open();
  TfraMessageViewer* v = w.MsgViewer;
  QAction* toggle = w.Command("mnuView_MessageHeaders");
  ASSERT_TRUE(toggle->isChecked());
  EXPECT_FALSE(v->pnlHeaders->isHidden());

  toggle->trigger();
  EXPECT_FALSE(OptionsIni->ReadBool("View", "MessageHeadersVisible", true)) << "written at once";
  EXPECT_TRUE(v->pnlHeaders->isHidden());
  EXPECT_EQ(v->lblSubject->text(), "hello") << "the message stays shown";
  EXPECT_NE(v->MsgViewer->toPlainText().indexOf("body"), -1);

  auto* window = new TfrmMessageViewer;
  // MessageRefOfRow(0) gives the reference the new window loads.
  ASSERT_TRUE(window->LoadMessage(w.MessageRefOfRow(0)));
  EXPECT_TRUE(window->Viewer->pnlHeaders->isHidden()) << "a new message window follows the setting";
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // The next start keeps it.
  ASSERT_TRUE(w.close());
  win_.reset();
  TfrmMain& again = Open();
  EXPECT_FALSE(again.Command("mnuView_MessageHeaders")->isChecked());
  EXPECT_TRUE(again.MsgViewer->pnlHeaders->isHidden());
  again.Command("mnuView_MessageHeaders")->trigger();
  EXPECT_FALSE(again.MsgViewer->pnlHeaders->isHidden());
  EXPECT_TRUE(OptionsIni->ReadBool("View", "MessageHeadersVisible", false));
}

// RunGuarded catches an exception thrown by its function and reports it with the prefix "Unhandled
// error: "; a function that returns normally reports nothing.
TEST(MainWindowGuard, EscapedFailuresAreReportedAsUnhandled) {
  ScopedErrorRecorder errors;
  RunGuarded([] { throw std::runtime_error("Cannot create directory"); });
  RunGuarded([] {});
  EXPECT_EQ(errors.messages(), (std::vector<std::string>{"Unhandled error: Cannot create directory"}));
}

}  // namespace
}  // namespace qm
