/*
 * Answers the contact logic's requests through Qt. Message boxes and yes/no questions are parented
 * to the given widget, or to the active window when there is none. Group changes go first to the
 * main window's pane and then to the address book, if one is open. Compose windows, links and
 * programs are handed to the compose entry point, the desktop services and a detached process.
 */
#include "ui/contacts/contacts_ui_qt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include "ui/contacts/address_book.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

namespace {

// Maps the contact logic's icon kinds onto message box icons: Exclamation shows as Warning and
// Error as Critical.
QMessageBox::Icon BoxIcon(ContactsIcon icon) {
  switch (icon) {
    case ContactsIcon::Information: return QMessageBox::Information;
    case ContactsIcon::Exclamation: return QMessageBox::Warning;
    case ContactsIcon::Question: return QMessageBox::Question;
    case ContactsIcon::Error: return QMessageBox::Critical;
  }
  // Reached only for a value outside the four cases, which then shows as Information.
  return QMessageBox::Information;
}

}  // namespace

void TQtContactsUi::ShowMessage(const std::string& text, const std::string& caption, ContactsIcon icon) {
  QWidget* parent = parent_ ? parent_ : QApplication::activeWindow();
  QMessageBox box(BoxIcon(icon), Q(caption), Q(text), QMessageBox::Ok, parent);
  box.exec();
}

bool TQtContactsUi::AskYesNo(const std::string& text, const std::string& caption, ContactsIcon icon) {
  QWidget* parent = parent_ ? parent_ : QApplication::activeWindow();
  QMessageBox box(BoxIcon(icon), Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No, parent);
  // No is the default button, so pressing Enter answers no; only an explicit Yes returns true.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TQtContactsUi::GroupAdded(const std::string& group) {
  // An addition reloads the main pane whole, while renames and removals below are applied to it in
  // place.
  ReloadMainContactPane();
  // Instance() is null when no address book window exists, and then only the main pane is updated.
  if (TfrmAddressBook* book = TfrmAddressBook::Instance()) book->GroupAdded(group);
}

void TQtContactsUi::GroupRenamed(const std::string& old_group, const std::string& new_group) {
  MainPaneGroupRenamed(old_group, new_group);
  if (TfrmAddressBook* book = TfrmAddressBook::Instance()) book->GroupRenamed(old_group, new_group);
}

void TQtContactsUi::GroupRemoved(const std::string& group) {
  MainPaneGroupRemoved(group);
  if (TfrmAddressBook* book = TfrmAddressBook::Instance()) book->GroupRemoved(group);
}

std::string TQtContactsUi::SelectedGroup() { return MainPaneGroup(); }

void TQtContactsUi::SelectGroup(const std::string& book) { SelectMainPaneGroup(book); }

void TQtContactsUi::OpenComposeWindow(const std::string& to, const std::string& account,
                                      const std::string& signature) {
  ComposeSetup setup;
  setup.to = to;
  setup.account = account;
  setup.signature = signature;
  ShowComposeWindow(setup);
}

// fromUserInput accepts text without a scheme, so a bare host name is still opened as a link.
void TQtContactsUi::OpenUrl(const std::string& url) { QDesktopServices::openUrl(QUrl::fromUserInput(Q(url))); }

void TQtContactsUi::RunProgram(const std::string& program, const std::string& parameter) {
  // The parameter is passed as a single argument, spaces included, and the process is not waited
  // on.
  QProcess::startDetached(Q(program), {Q(parameter)});
}

}  // namespace qm
