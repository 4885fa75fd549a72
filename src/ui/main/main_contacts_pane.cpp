// The contact pane under the folder tree: the group list, the contacts of the
// chosen group, their pop-up menus and commands.
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>
#include <algorithm>

#include "contacts/contact_actions.h"
#include "contacts/contact_store.h"
#include "contacts/contacts_ui.h"
#include "shell/app_paths.h"
#include "shell/text_utils.h"
#include "ui/prompts/generic_prompt_dialog.h"
#include "ui/main/main_error_guard.h"
#include "ui/main/main_window.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

namespace {

// What the contact logic asks of the windows, answered by the main window.
class TMainContactsUi : public ContactsUi {
 public:
  explicit TMainContactsUi(TfrmMain* main) : main_(main) {}
  void ShowMessage(const std::string& text, const std::string& caption, ContactsIcon icon) override {
    // Error maps to Critical and Exclamation to Warning; any other icon value shows as
    // Information.
    QMessageBox::Icon i = icon == ContactsIcon::Error         ? QMessageBox::Critical
                          : icon == ContactsIcon::Exclamation ? QMessageBox::Warning
                                                              : QMessageBox::Information;
    // The box is modal over the main window, and exec blocks until the user dismisses it.
    QMessageBox box(i, Q(caption), Q(text), QMessageBox::Ok, main_);
    box.exec();
  }
  // The icon argument is ignored; any answer other than Yes, including closing the box, returns
  // false.
  bool AskYesNo(const std::string& text, const std::string& caption, ContactsIcon) override {
    return QMessageBox::question(main_, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  // Every group change rebuilds the whole pane, and ReloadContactPane keeps the current group
  // whenever its name still exists.
  void GroupAdded(const std::string&) override { main_->ReloadContactPane(); }
  void GroupRenamed(const std::string&, const std::string&) override { main_->ReloadContactPane(); }
  void GroupRemoved(const std::string&) override { main_->ReloadContactPane(); }
  // Index 0 is included too, so the first entry's caption is returned like any other group name.
  std::string SelectedGroup() override { return S(main_->cboContactGroups->currentText()); }
  void SelectGroup(const std::string& book) override {
    int i = main_->cboContactGroups->findText(Q(book));
    // A name that is not in the combo leaves the current selection as it is.
    if (i >= 0) main_->cboContactGroups->setCurrentIndex(i);
  }
  // Only the recipient, account and signature are set; every other ComposeSetup field keeps its
  // default.
  void OpenComposeWindow(const std::string& to, const std::string& account, const std::string& signature) override {
    ComposeSetup s;
    s.to = to;
    s.account = account;
    s.signature = signature;
    ShowComposeWindow(s);
  }
  void OpenUrl(const std::string& url) override { QDesktopServices::openUrl(QUrl(Q(url))); }
  void RunProgram(const std::string& program, const std::string& parameter) override {
    // The program runs detached with exactly one argument, the parameter, even when that parameter
    // is empty.
    QProcess::startDetached(Q(program), {Q(parameter)});
  }

 private:
  TfrmMain* main_;
};

}  // namespace

void TfrmMain::ReloadContactPane() {
  // The adapter is created on the first reload, and the contact commands later dereference
  // contacts_ui_, so this must run before any of them is triggered.
  if (!contacts_ui_) contacts_ui_ = std::make_unique<TMainContactsUi>(this);
  std::string wanted = S(cboContactGroups->currentText());
  // The combo is empty on the first fill, so the group saved as LastSelGroup is restored instead.
  if (wanted.empty() && OptionsIni) wanted = OptionsIni->ReadString("MainWnd", "LastSelGroup", "");
  // Clearing and refilling would otherwise fire the change handler once per step; it is called
  // only once, at the end.
  const QSignalBlocker block(cboContactGroups);
  cboContactGroups->clear();
  StringList books = GetBookList();
  // Only the first book, index 0, gets the distinct group picture.
  for (size_t i = 0; i < books.size(); ++i) cboContactGroups->addItem(ContactGroupPicture(i == 0), Q(books[i]));
  int at = cboContactGroups->findText(Q(wanted));
  // With books {A, B, C}, wanted "B" gives index 1; a removed group "Z" gives -1, and the pane
  // falls back to index 0.
  cboContactGroups->setCurrentIndex(at >= 0 ? at : 0);
  cboContactGroupsChange();
}

std::string TfrmMain::SelectedContactFile() const {
  // Index 0 and -1 (an empty combo) both map to the main contacts file; any other index maps to
  // its group's file, found by name.
  if (cboContactGroups->currentIndex() <= 0) return ContactsFile();
  return GetGroupFile(S(cboContactGroups->currentText()));
}

void TfrmMain::cboContactGroupsChange() {
  // Clearing first means an empty combo leaves an empty list.
  lstContacts->clear();
  if (cboContactGroups->count() == 0) return;
  const std::string file = SelectedContactFile();
  for (const cContact& c : ReadContactsQuickByName(file)) {
    // Only contacts flagged ShowOnContactPane are listed, and each item is owned by lstContacts
    // through its parent argument.
    if (c.ShowOnContactPane) new QListWidgetItem(ContactPicture(), Q(c.Name), lstContacts);
  }
}

std::string TfrmMain::FocusedContact() const {
  QListWidgetItem* item = lstContacts->currentItem();
  // An empty name means no current item, and every caller treats it as nothing to do.
  return item ? S(item->text()) : std::string();
}

void TfrmMain::lstContactsContextMenu(const QPoint& pos) {
  QListWidgetItem* item = lstContacts->itemAt(pos);
  // NoUpdate makes the clicked item current without changing the selection, so commands that use
  // FocusedContact act on it, while Send Mail and Delete still act on the selection.
  if (item) lstContacts->setCurrentItem(item, QItemSelectionModel::NoUpdate);
  QMenu* menu = item ? ContactPopupMenu : ContactPanePopupMenu;
  menu->popup(lstContacts->viewport()->mapToGlobal(pos));
}

void TfrmMain::ContactSendMail() {
  QList<QListWidgetItem*> selected = lstContacts->selectedItems();
  if (selected.isEmpty()) return;
  const std::string file = SelectedContactFile();
  // A single contact goes through WriteToContact, which has the contact logic look up the address
  // itself.
  if (selected.size() == 1) {
    WriteToContact(S(selected.first()->text()), file, "", *contacts_ui_);
    return;
  }
  // With Ann (a@x), Bob (no email) and Cy (c@y) selected, the To field becomes "a@x,c@y".
  ComposeSetup s;
  for (QListWidgetItem* item : selected) {
    cContact c;
    InitContact(c);
    ReadContact(file, S(item->text()), true, c);
    if (c.Email.empty()) continue;
    if (!s.to.empty()) s.to += ",";
    s.to += c.Email;
  }
  ShowComposeWindow(s);
}

void TfrmMain::ConnectContactCommands() {
  // Each command's slot runs inside RunGuarded, so a failure is reported and the other commands
  // stay connected.
  auto on = [this](const char* name, std::function<void()> fn) {
    connect(Command(name), &QAction::triggered, this, [fn] { RunGuarded(fn); });
  };
  auto refresh_book = [this](const std::string& file) {
    // The address book is refreshed only when it shows the same file that was changed.
    if (AddressBookShowsFile(file)) RefreshAddressBook();
  };
  // The pane is reloaded after the dialog whether or not a contact was added.
  on("mnuContact_New", [this] { AddContactDialog(SelectedContactFile(), "", ""); ReloadContactPane(); });
  on("mnuContactPane_AddContact", [this] { AddContactDialog(SelectedContactFile(), "", ""); ReloadContactPane(); });
  on("mnuContact_SendMail", [this] { ContactSendMail(); });
  on("mnuContactPane_HidePane", [this] {
    // The View menu check mark is cleared first so that it agrees with the hidden panel.
    Command("mnuView_ContactPane")->setChecked(false);
    ContactPanePanel->setVisible(false);
  });
  on("mnuContactPane_OpenAddrBook", [] { OpenAddressBook(); });
  on("mnuContact_VisitHomePage", [this] {
    std::string name = FocusedContact();
    if (!name.empty()) VisitHomePage(name, SelectedContactFile(), *contacts_ui_);
  });
  on("popContactPane_EmailGroup", [this] { WriteToGroup(SelectedContactFile(), *contacts_ui_); });
  on("mnuContact_CreateRule", [this] {
    std::string name = FocusedContact();
    if (!name.empty()) CreateIncomingRule(CurrentAccount(), name, SelectedContactFile());
  });
  on("mnuContact_Properties", [this, refresh_book] {
    std::string name = FocusedContact();
    if (name.empty()) return;
    // The list and the address book are re-read only when the dialog reports a change.
    if (EditContactDialog(SelectedContactFile(), name)) {
      cboContactGroupsChange();
      refresh_book(SelectedContactFile());
    }
  });
  on("mnuContact_Rename", [this, refresh_book] {
    QListWidgetItem* item = lstContacts->currentItem();
    if (!item) return;
    std::string old_name = S(item->text());
    // Cancelling the prompt leaves everything untouched, and the entered name is trimmed before
    // use.
    auto [ok, name] = PromptText<TfrmRenameMailbox>(old_name, this);
    if (!ok) return;
    name = TrimBlanks(name);
    const std::string file = SelectedContactFile();
    // On success only the item's text changes; the list is not re-read.
    if (RenameContact(file, old_name, name)) {
      item->setText(Q(name));
      refresh_book(file);
    }
  });
  on("mnuContact_Delete", [this, refresh_book] {
    const std::string file = SelectedContactFile();
    QList<QListWidgetItem*> selected = lstContacts->selectedItems();
    if (selected.isEmpty()) return;
    for (QListWidgetItem* item : selected) {
      // Each contact is removed from the file before its item is deleted from the list.
      DeleteContact(file, S(item->text()));
      delete item;
    }
    refresh_book(file);
  });
}

}  // namespace qm
