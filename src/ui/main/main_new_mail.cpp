// TfrmMain: the desktop notice when a run stored new mail while the window is
// not in front, and bringing the window back on that mailbox.
#include "shell/app_paths.h"
#include "store/folder_tree.h"
#include "transport/task_ui.h"
#include "ui/main/main_error_guard.h"
#include "ui/main/main_window.h"
#include "ui/main/new_mail_notice.h"
#include "ui/widgets/qt_text.h"

namespace qm {

void TfrmMain::NotifyNewMail(const cNewMailNote& note) {
  if (OptionsIni && !OptionsIni->ReadBool("Options", "NotifyNewMail", true)) return;
  // A window hidden in the tray or minimised is not in front even if it
  // still counts as the active one.
  if (isVisible() && !isMinimized() && isActiveWindow()) return;
  if (!new_mail_notice_) {
    new_mail_notice_ = new TNewMailNotice(TrayIcon, this);
    connect(new_mail_notice_, &TNewMailNotice::Clicked, this, [this](const QString& path) {
      RunGuarded([&] {
        ShowMainWindowFromTray();
        if (cFolderNode* node = FolderTree().FindNodeByPath(S(path))) SelectNode(node);
      });
    });
  }
  QString body = Q(note.From);
  if (!note.Subject.empty()) body += (body.isEmpty() ? "" : "\n") + Q(note.Subject);
  new_mail_notice_->Show(QString("%1 new message(s)").arg(note.Count), body, Q(note.MailboxPath));
}

}  // namespace qm
