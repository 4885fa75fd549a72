// The usual desktop keys of the main window reach their commands, show in the
// menus, and plain keys stay out of other controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include "main_window_test_support.h"
#include "test_support/temp_dir.h"
#include "ui/main/main_folder_tree.h"
#include "ui/main/main_shortcuts.h"
#include "ui/test_support_ui.h"

namespace qm {
namespace {

// Fixture with one message in Home's Inbox and a shown, active main window, since key events go to
// the focused widget of the active window. The first row is focused before each test.
class MainShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialisePaths(dir_.path());
    StoreOneMessageIn({MailDir + "Home/Inbox.zqf"});
    win_ = std::make_unique<TfrmMain>();
    win_->show();
    win_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win_.get()));
    ASSERT_EQ(win_->FocusedRow(), 0);
  }
  void TearDown() override { CloseMainWindowAndStore(win_); }
  // The command's own work is not the point here: only that the key reaches it.
  QAction* Silenced(const char* name) {
    QAction* a = win_->Command(name);
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    return a;
  }
  // True when one of the action's associated objects is a QMenu whose parent chain reaches the
  // menu bar, so submenus count too.
  static bool InMenuBar(QAction* a, QMenuBar* bar) {
    for (QObject* o : a->associatedObjects())
      for (QObject* p = o; p; p = p->parent())
        if (p == bar && qobject_cast<QMenu*>(o)) return true;
    return false;
  }

  class TempDir dir_;
  std::unique_ptr<TfrmMain> win_;
};

// For each entry of the shortcut table, checks that the command exists, is offered in a menu and
// has exactly the listed keys. Each key, pressed with the message list focused, must fire it once;
// a count of 0 or 2 would mean a lost key or a clash.
TEST_F(MainShortcutsTest, EachKeyTriggersItsCommandAndShowsInTheMenus) {
  for (const MainShortcut& s : MainWindowShortcuts()) {
    QAction* a = Silenced(s.command);
    ASSERT_NE(a, nullptr) << s.command;
    EXPECT_TRUE(InMenuBar(a, win_->menuBar())) << s.command << " is offered in a menu";
    EXPECT_EQ(a->shortcuts(), s.keys) << s.command;
    for (const QKeySequence& key : s.keys) {
      SCOPED_TRACE(std::string(s.command) + " " + key.toString().toStdString());
      win_->lstMsgs->setFocus();
      QSignalSpy spy(a, &QAction::triggered);
      // The key is sent to whatever widget actually holds focus, so it goes through the normal
      // shortcut dispatch.
      QTest::keySequence(QApplication::focusWidget(), key);
      EXPECT_EQ(spy.count(), 1);
    }
  }
}

// Delete and N pressed in the folder tree must not fire the message commands, while Ctrl+R from
// the same place still does.
TEST_F(MainShortcutsTest, PlainKeysActOnlyInTheMessageList) {
  QAction* del = Silenced("tbDelete");
  QAction* next = Silenced("mnuMessage_NextUnread");
  QAction* reply = Silenced("tbReplyToMessage");
  QSignalSpy del_spy(del, &QAction::triggered), next_spy(next, &QAction::triggered),
      reply_spy(reply, &QAction::triggered);
  win_->lstFolders->setFocus();
  // setFocus may take effect later, so the test waits up to 2000 ms before pressing keys.
  ASSERT_TRUE(WaitUntil([&] { return win_->lstFolders->hasFocus(); }, 2000));
  QTest::keyClick(win_->lstFolders, Qt::Key_Delete);
  QTest::keyClick(win_->lstFolders, Qt::Key_N);
  EXPECT_EQ(del_spy.count(), 0) << "Delete in the folder tree does not delete messages";
  EXPECT_EQ(next_spy.count(), 0);
  QTest::keySequence(win_->lstFolders, QKeySequence(Qt::CTRL | Qt::Key_R));
  EXPECT_EQ(reply_spy.count(), 1) << "modified keys work from anywhere in the window";
}

}  // namespace
}  // namespace qm
