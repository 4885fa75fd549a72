// The tray icon: its four states, its menu (rebuilt every time it opens) and
// bringing the window back.
#include <QAction>
#include <QApplication>
#include <QMenu>

#include "accounts/account_list.h"
#include "contacts/contact_actions.h"
#include "contacts/contact_store.h"
#include "shell/app_paths.h"
#include "ui/main/main_error_guard.h"
#include "ui/main/main_window.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

// Creates the tray icon and its menu once. The menu starts empty and BuildTrayMenu refills it each
// time it is about to show, so accounts and address books added since the last opening appear. A
// single click or double click on the icon brings the window back; other activation reasons are
// ignored here.
void TfrmMain::CreateTray() {
  TrayIcon = new QSystemTrayIcon(this);
  TrayIcon->setObjectName("TrayIcon");
  TrayPopupMenu = new QMenu(this);
  TrayPopupMenu->setObjectName("TrayPopupMenu");
  TrayIcon->setContextMenu(TrayPopupMenu);
  connect(TrayPopupMenu, &QMenu::aboutToShow, this, Guarded([this] { BuildTrayMenu(); }));
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) ShowMainWindowFromTray();
  });
}

// Records the state and swaps icon and tooltip; the count reset only happens on request: the
// constructor passes true, the task host passes false.
void TfrmMain::SetTrayState(TrayState state, const QString& tool_tip, bool reset_new_mail_count) {
  tray_state_ = state;
  TrayIcon->setIcon(TrayPicture(state));
  TrayIcon->setToolTip(tool_tip);
  if (reset_new_mail_count) new_mail_count_ = 0;
}

void TfrmMain::SetTrayIconShown(bool shown) {
  tray_shown_ = shown;
  // The icon and the minimise-to-tray command follow TrayUsable rather than the flag alone, so a
  // true flag can still leave both off.
  TrayIcon->setVisible(TrayUsable());
  Command("mnuTools_MinToTray")->setEnabled(TrayUsable());
}

void TfrmMain::ShowAtStart() {
  // Starting in the tray is honoured only when the tray is usable; otherwise the window is shown,
  // so it always has a way back.
  if (OptionsIni && OptionsIni->ReadBool("Options", "StartInTray", false) && TrayUsable()) return;
  show();
}

void TfrmMain::ShowMainWindowFromTray() {
  show();
  // show alone leaves a minimised window minimised; showNormal restores it, and raise plus
  // activateWindow bring it to the front.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TfrmMain::BuildTrayMenu() {
  QMenu* m = TrayPopupMenu;
  // Clearing first means repeated openings do not pile up entries from earlier builds.
  m->clear();
  QAction* show_item = m->addAction("&Show", this, [this] { ShowMainWindowFromTray(); });
  QFont bold = show_item->font();
  bold.setBold(true);
  show_item->setFont(bold);
  m->setDefaultAction(show_item);
  m->addSeparator();
  m->addAction(Command("tbNewMessage")->icon(), "&New message", this, Guarded([] { ShowComposeWindow({}); }));

  QMenu* contacts = m->addMenu("&Contacts");
  contacts->addAction(Command("tbAddressBook")->icon(), "&Open address book", this, Guarded([] { OpenAddressBook(); }));
  contacts->addSeparator();
  auto add_book = [this](QMenu* menu, const std::string& book_file) {
    AddContactsMenu(
        [this, menu, book_file](const std::string& caption) {
          menu->addAction(Q(caption), this, Guarded([this, caption, book_file] {
                            if (contacts_ui_) WriteToContact(caption, book_file, "", *contacts_ui_);
                          }));
        },
        book_file);
  };
  add_book(contacts, ContactsFile());
  StringList books = GetBookList();
  // Starts at index 1, so the first listed book gets no submenu of its own; each later book gets a
  // submenu named after it and filled from its group file.
  for (size_t i = 1; i < books.size(); ++i) add_book(contacts->addMenu(Q(books[i])), GetGroupFile(books[i]));

  m->addSeparator();
  QMenu* receive = m->addMenu("&Receive mail");
  receive->addAction("&Check on all accounts", this, Guarded([this] { CheckMailOnAllAccounts(false); }));
  receive->addSeparator();
  for (const std::string& account : ListAccounts())
    receive->addAction(Q(account), this, Guarded([this, account] { StartFetch(account, true, false, true); }));
  m->addAction("&Send all unsent mail", this, Guarded([this] { Command("mnuTools_SendAllUnsent")->trigger(); }));
  m->addSeparator();
  // Quit goes through close(), so closeEvent's task and compose checks still run and can refuse
  // it.
  m->addAction("&Quit", this, [this] { close(); });
}

}  // namespace qm
