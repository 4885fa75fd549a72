// The usual desktop mail keys on the main window's commands; they show in the
// menus next to the captions.
#include "ui/main/main_shortcuts.h"

#include <QAction>
#include <QTreeView>

#include "ui/main/main_window.h"

namespace qm {

// The table is built on the first call and shared for the program's life. Each entry names a
// command by object name, lists its keys (the first is the primary one) and says whether it works
// only in the list.
const std::vector<MainShortcut>& MainWindowShortcuts() {
  static const std::vector<MainShortcut> table = {
      {"tbNewMessage", {QKeySequence(Qt::CTRL | Qt::Key_N)}, false},
      {"tbReplyToMessage", {QKeySequence(Qt::CTRL | Qt::Key_R)}, false},
      {"popMsg_ReplyAll", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)}, false},
      {"tbForwardMessage", {QKeySequence(Qt::CTRL | Qt::Key_L)}, false},
      {"mnuTools_CheckAllAccounts", {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_T)}, false},
      {"tbPrint", {QKeySequence(Qt::CTRL | Qt::Key_P)}, false},
      {"mnuTools_FindMessage", {QKeySequence(Qt::CTRL | Qt::Key_F)}, false},
      {"mnuMessage_MarkAsRead", {QKeySequence(Qt::CTRL | Qt::Key_M)}, false},
      {"mnuFile_Exit", {QKeySequence(Qt::CTRL | Qt::Key_Q)}, false},
      {"tbDelete", {QKeySequence(Qt::Key_Delete)}, true},
      {"mnuMessage_OpenInWindow", {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, true},
      {"mnuMessage_NextUnread", {QKeySequence(Qt::Key_N)}, true},
      {"mnuMessage_Previous", {QKeySequence(Qt::Key_P)}, true},
  };
  return table;
}

void TfrmMain::ApplyStandardShortcuts() {
  for (const MainShortcut& s : MainWindowShortcuts()) {
    QAction* a = Command(s.command);
    // A name the window has no command for is skipped rather than failing.
    if (!a) continue;
    a->setShortcuts(s.keys);
    // WidgetShortcut together with adding the action to lstMsgs makes the key fire only while the
    // message list has focus.
    if (s.list_only) {
      a->setShortcutContext(Qt::WidgetShortcut);
      lstMsgs->addAction(a);
    }
  }
}

}  // namespace qm
