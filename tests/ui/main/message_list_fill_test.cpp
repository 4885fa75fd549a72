// A mailbox filling the main window's list in pieces, the window running
// between them: the first rows show at once, and switching mailboxes, new
// mail, deletes, marks, sorting and the reader's own choice of row mid-way
// all leave each message once in the right list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/app_paths.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "test_support/temp_dir.h"
#include "ui/main/main_message_list.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_test_support.h"
#include "ui/prompts/generic_prompt_dialog.h"
#include "ui/test_support_ui.h"

namespace qm {
namespace {

constexpr int kPiece = 5;

class MessageListFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialisePaths(dir_.path());
    OptionsIni->WriteBool("Options", "MarkMsgRead", false);
    ForceDirectories(MailDir + "Home/");
  }
  void TearDown() override { CloseMainWindowAndStore(win_); }

  static cMailMessage Message(const std::string& subject, int day, bool read) {
    cMailMessage msg;
    InitMessage(msg);
    msg.Subject = subject;
    msg.From = "Ann <ann@example.invalid>";
    msg.FromName = "Ann";
    msg.Account = "Home";
    msg.Date = 45000 + day;
    msg.Size = 100 + day;
    msg.Read = read;
    return msg;
  }
  // "<prefix> NN" for day NN; every third one unread.
  void Fill(const std::string& path, const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) {
      char subject[64];
      std::snprintf(subject, sizeof subject, "%s %02d", prefix.c_str(), i);
      cMailMessage msg = Message(subject, i, i % 3 != 0);
      ASSERT_TRUE(AddMessageToFile(path, msg));
      FreeMessage(msg);
    }
  }
  // The window with nothing selected, filling in small pieces from now on.
  TfrmMain& Open() {
    win_ = std::make_unique<TfrmMain>();
    win_->show();
    win_->SelectNode(FolderTree().Root());
    win_->SetFillPieceRows(kPiece);
    return *win_;
  }
  cFolderNode* Inbox() { return FindStandardMailbox("Home", "Inbox"); }
  cFolderNode* Local() {
    StoreLock lock;
    return FolderTree().FindNodeByPath(MailDir + "Local.zqf");
  }
  void WaitForFill() {
    QTRY_VERIFY_WITH_TIMEOUT(!win_->MessageListFilling(), 5000);
    QTest::qWait(20);  // anything still queued for an older fill runs now
  }
  std::vector<std::string> Subjects() const {
    std::vector<std::string> s;
    for (int r = 0; r < win_->msgModel->Count(); ++r) s.push_back(win_->msgModel->Row(r).subject);
    return s;
  }
  std::string FocusedKey() const {
    int row = win_->FocusedRow();
    return row >= 0 ? win_->msgModel->Row(row).key : "";
  }
  std::pair<int, int> Counts(cFolderNode* node) {
    StoreLock lock;
    return {node->info.unread, node->info.total};
  }
  static bool NewestFirst(const std::vector<std::string>& subjects) {
    return std::is_sorted(subjects.begin(), subjects.end(), std::greater<>());
  }

  class TempDir dir_;
  std::unique_ptr<TfrmMain> win_;
};

TEST_F(MessageListFillTest, TheFirstRowsShowBeforeTheRestIsReadAndTheListEndsComplete) {
  Fill(MailDir + "Home/Inbox.zqf", "in", 12);
  TfrmMain& w = Open();
  w.SelectNode(Inbox());
  ASSERT_TRUE(w.MessageListFilling());
  EXPECT_EQ(w.msgModel->Count(), kPiece) << "one piece is in when the selection returns";
  EXPECT_TRUE(NewestFirst(Subjects())) << "the rows in stand in the list's sort";
  EXPECT_EQ(w.FocusedRow(), -1) << "no row is chosen for the reader before the newest is known";
  EXPECT_TRUE(w.pnlStatusText->text().startsWith("Loading"));
  // The view takes a current row of its own when it gets the focus: not the
  // reader's choice, so the newest message still takes the place at the end.
  w.lstMsgs->selectionModel()->setCurrentIndex(w.msgModel->index(2, 0), QItemSelectionModel::NoUpdate);
  WaitForFill();
  std::vector<std::string> subjects = Subjects();
  ASSERT_EQ(subjects.size(), 12u);
  EXPECT_TRUE(NewestFirst(subjects));
  EXPECT_EQ(std::set<std::string>(subjects.begin(), subjects.end()).size(), 12u);
  EXPECT_EQ(w.FocusedRow(), 0);
  EXPECT_EQ(w.msgModel->Row(0).subject, "in 11");
  EXPECT_EQ(Counts(Inbox()), std::make_pair(4, 12));
  EXPECT_EQ(w.pnlCounters->text().toStdString(), " 12 Total message(s), 4 unread");
  EXPECT_TRUE(w.pnlStatusText->text().isEmpty());

  // A sort chosen mid-way holds for the rows still to come.
  w.SelectNode(FolderTree().Root());
  w.SelectNode(Inbox());
  w.lstMsgs->sortByColumn(clnSize, Qt::AscendingOrder);
  WaitForFill();
  subjects = Subjects();
  ASSERT_EQ(subjects.size(), 12u);
  EXPECT_TRUE(std::is_sorted(subjects.begin(), subjects.end())) << "size grows with the day here";
}

TEST_F(MessageListFillTest, SwitchingMailboxesMidFillShowsOnlyTheNewOne) {
  Fill(MailDir + "Home/Inbox.zqf", "in", 12);
  Fill(MailDir + "Local.zqf", "local", 3);
  TfrmMain& w = Open();
  w.SelectNode(Inbox());
  ASSERT_TRUE(w.MessageListFilling());
  w.SelectNode(Local());
  WaitForFill();
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"local 02", "local 01", "local 00"}));
  EXPECT_EQ(w.windowTitle().toStdString(), "Torvane Quillmar - [Local]");

  // Away mid-fill and straight back: the mailbox shows once, whole.
  w.SelectNode(Inbox());
  w.SelectNode(FolderTree().Root());
  EXPECT_EQ(w.msgModel->Count(), 0);
  w.SelectNode(Inbox());
  WaitForFill();
  std::vector<std::string> subjects = Subjects();
  EXPECT_EQ(subjects.size(), 12u);
  EXPECT_EQ(std::set<std::string>(subjects.begin(), subjects.end()).size(), 12u);
  EXPECT_EQ(Counts(Local()), std::make_pair(1, 3)) << "the old fill never counted into another mailbox";
}

TEST_F(MessageListFillTest, ChangesArrivingMidFillLandOnceAndTheReadersRowStays) {
  Fill(MailDir + "Home/Inbox.zqf", "in", 12);
  TfrmMain& w = Open();
  // Open already, so the delete's move does not stop to load it (loading
  // lets the window run, and the fill with it).
  TQDB* trash = nullptr;
  ASSERT_TRUE(GetQDBForFile(MailDir + "Home/Trash.zqf", trash));
  w.SelectNode(Inbox());
  ASSERT_TRUE(w.MessageListFilling());
  // One more piece is read but waits to join the list; a change to one of
  // its messages still shows.
  QCoreApplication::processEvents();
  ASSERT_EQ(w.msgModel->Count(), kPiece);
  std::string waiting_key;
  {
    StoreLock lock;
    for (int i = 0; i < CurrentMailbox->Count() && waiting_key.empty(); ++i) {
      CurrentMailbox->GoTo(i);
      if (w.msgModel->RowOfKey(CurrentMailbox->Key()) < 0) waiting_key = CurrentMailbox->Key();
    }
    cMailMessage msg;
    ASSERT_TRUE(GetMessage(*CurrentMailbox, msg, true, waiting_key));
    msg.Answered = true;
    ASSERT_TRUE(ChangeMessage(*CurrentMailbox, msg, waiting_key, true));
    FreeMessage(msg);
  }
  ASSERT_GE(w.msgModel->RowOfKey(waiting_key), 0);

  // New mail for the shown mailbox, as a fetch stores it.
  cMailMessage fresh = Message("in 99 new", 99, false);
  TKey fresh_key;
  {
    StoreLock lock;
    ASSERT_TRUE(AddMessage(*CurrentMailbox, fresh, true, Inbox(), fresh_key));
  }
  FreeMessage(fresh);
  // A message the list has not reached yet goes from the file.
  std::string gone_key;
  {
    StoreLock lock;
    // (Key by key: a listing of the keys would let the fill run meanwhile.)
    for (int i = 0; i < CurrentMailbox->Count() && gone_key.empty(); ++i) {
      CurrentMailbox->GoTo(i);
      const std::string key = CurrentMailbox->Key();
      if (key != fresh_key && w.msgModel->RowOfKey(key) < 0) gone_key = key;
    }
    ASSERT_FALSE(gone_key.empty());
    ASSERT_TRUE(DeleteMessage(*CurrentMailbox, gone_key, false));
  }
  // The reader moves down the list, marks a row read and deletes another.
  w.lstMsgs->setFocus();
  QTest::keyClick(w.lstMsgs, Qt::Key_Down);
  QTest::keyClick(w.lstMsgs, Qt::Key_Down);
  ASSERT_GE(w.FocusedRow(), 0);
  w.SelectRow(w.msgModel->RowOfKey(fresh_key));
  w.MarkSelected(true);
  // The last row, unless that is the changed one (keys are random, so it
  // may be the oldest).
  int last = w.msgModel->Count() - 1;
  if (w.msgModel->Row(last).key == waiting_key) --last;
  w.SelectRow(last);
  const std::string deleted_key = FocusedKey();
  w.tbDeleteClick();
  const std::string chosen_key = FocusedKey();
  ASSERT_FALSE(chosen_key.empty());
  ASSERT_TRUE(w.MessageListFilling()) << "the changes came while the list filled";

  WaitForFill();
  std::set<std::string> keys;
  for (int r = 0; r < w.msgModel->Count(); ++r) keys.insert(w.msgModel->Row(r).key);
  EXPECT_EQ(w.msgModel->Count(), 11) << "12, one new, one gone from the file, one deleted";
  EXPECT_EQ(keys.size(), 11u);
  EXPECT_TRUE(keys.count(fresh_key));
  EXPECT_FALSE(keys.count(gone_key));
  EXPECT_FALSE(keys.count(deleted_key));
  EXPECT_TRUE(w.msgModel->Row(w.msgModel->RowOfKey(fresh_key)).read);
  EXPECT_TRUE(w.msgModel->Row(w.msgModel->RowOfKey(waiting_key)).answered);
  EXPECT_EQ(FocusedKey(), chosen_key) << "the reader's row is not taken back to the top";
  const auto [unread, total] = Counts(Inbox());
  EXPECT_EQ(total, 11);
  EXPECT_EQ(unread, w.msgModel->UnreadCount());
  ReleaseQDB(trash);
}

TEST_F(MessageListFillTest, ARowPostedForTheOldMailboxNeverReachesTheNewOne) {
  Fill(MailDir + "Home/Inbox.zqf", "in", 3);
  Fill(MailDir + "Local.zqf", "local", 2);
  TfrmMain& w = Open();
  w.SelectNode(Inbox());
  WaitForFill();
  // A task stores mail in the Inbox shown; its row is still on the way to
  // the window when the reader opens another mailbox.
  std::thread task([this] {
    TQDB* db = nullptr;
    if (!GetQDBForFile(MailDir + "Home/Inbox.zqf", db)) return;
    cMailMessage msg = Message("in late", 50, false);
    TKey key;
    EXPECT_TRUE(AddMessage(*db, msg, true, nullptr, key));
    FreeMessage(msg);
    ReleaseQDB(db);
  });
  task.join();
  w.SelectNode(Local());
  WaitForFill();
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"local 01", "local 00"}));
  w.SelectNode(Inbox());
  WaitForFill();
  EXPECT_EQ(Subjects().front(), "in late") << "stored all the same";
}

TEST_F(MessageListFillTest, AReloadKeepsTheChosenRows) {
  Fill(MailDir + "Home/Inbox.zqf", "in", 12);
  TfrmMain& w = Open();
  w.SelectNode(Inbox());
  WaitForFill();
  w.SelectRow(3);
  w.lstMsgs->selectionModel()->select(w.msgModel->index(5, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w.ReloadMessageList();
  WaitForFill();
  EXPECT_EQ(w.msgModel->Count(), 12);
  EXPECT_EQ(w.FocusedRow(), 3);
  EXPECT_EQ(w.SelectedRows(), (std::vector<int>{3, 5}));
}

// Selecting a protected mailbox: the question comes once, from the event
// loop with no store lock held, so a fetch can store into the mailbox while
// it is up; the list then shows that message once, and the counters agree.
TEST_F(MessageListFillTest, AProtectedMailboxAsksOnceAndListsWhatAFetchStoredMeanwhile) {
  const std::string path = MailDir + "Home/Inbox.zqf";
  Fill(path, "in", 7);
  {
    TQDB db;
    db.SetFileName(path);
    db.SetPassword("pw");
    db.SetFileName("");
  }
  TfrmMain& w = Open();
  int prompts = 0;
  bool stored = false;
  std::thread fetch;
  std::function<void(QWidget*)> answer = [&](QWidget* modal) {
    auto* prompt = qobject_cast<TfrmGenericPromptDialog*>(modal);
    ASSERT_TRUE(prompt);
    ++prompts;
    fetch = std::thread([&] {
      TQDB* db = nullptr;
      if (!GetQDBForFile(path, db, std::string("pw"))) return;
      cMailMessage msg = Message("in 50 fetched", 50, false);
      TKey key;
      stored = AddMessage(*db, msg, true, nullptr, key);
      FreeMessage(msg);
      ReleaseQDB(db);
    });
    // Stored while the question is still up.
    EXPECT_TRUE(WaitUntil([&] { return stored; }, 5000));
    prompt->edtName->setText("pw");
    prompt->accept();
  };
  WhenModalOpens(answer);
  w.SelectNode(Inbox());
  EXPECT_EQ(w.msgModel->Count(), 0) << "nothing is read before the answer";
  ASSERT_TRUE(WaitUntil([&] { return prompts == 1 && !w.MessageListFilling(); }, 10000));
  if (fetch.joinable()) fetch.join();
  WaitForFill();
  ASSERT_TRUE(stored);
  std::vector<std::string> subjects = Subjects();
  EXPECT_EQ(subjects.size(), 8u);
  EXPECT_EQ(std::set<std::string>(subjects.begin(), subjects.end()).size(), 8u) << "each message once";
  EXPECT_EQ(subjects.front(), "in 50 fetched");
  EXPECT_EQ(Counts(Inbox()), std::make_pair(w.msgModel->UnreadCount(), 8));
  EXPECT_EQ(w.msgModel->UnreadCount(), 4);

  // Reloading keeps the mailbox open: no second question.
  w.ReloadMessageList();
  WaitForFill();
  EXPECT_EQ(w.msgModel->Count(), 8);
  EXPECT_EQ(prompts, 1);
}

}  // namespace
}  // namespace qm
