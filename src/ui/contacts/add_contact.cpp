/*
 * A modal dialog that adds one contact to a chosen book. The constructor fills the book combo,
 * with row 0 as the main book, and preselects the row whose file matches the caller's. The OK
 * button stays disabled while the trimmed name is empty. Save refuses a name that already has a
 * section in the book's ini file. After writing, it refreshes the main pane and, when the address
 * book shows that file, the address book too.
 */
#include "ui/contacts/add_contact.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

#include "contacts/contact_store.h"
#include "shell/app_paths.h"
#include "shell/ini_file.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"
#include "ui/contacts/contacts_ui_qt.h"
#include "ui/widgets/main_icons.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"
#include "ui/widgets/window_entry_points_trace.h"

namespace qm {

TfrmAddContact::TfrmAddContact(const std::string& book_file, const std::string& name, const std::string& address,
                               QWidget* parent)
    : QDialog(parent) {
  cboGroups = new QComboBox(this);
  cboGroups->setObjectName("cboGroups");
  const StringList books = GetBookList();
  int at = 0;
  for (size_t i = 0; i < books.size(); ++i) {
    cboGroups->addItem(ContactGroupPicture(i == 0), Q(books[i]));
    // Comparison is by resolved file. When nothing matches, or book_file is empty, `at` stays 0
    // and the main book is shown.
    if (!book_file.empty() && GetBookFile(books[i]) == book_file) at = static_cast<int>(i);
  }
  cboGroups->setCurrentIndex(at);
  edtFullName = new QLineEdit(Q(name), this);
  edtFullName->setObjectName("edtFullName");
  edtEmail = new QLineEdit(Q(address), this);
  edtEmail->setObjectName("edtEmail");
  auto* form = new QFormLayout;
  form->addRow("Group:", cboGroups);
  form->addRow("Full name:", edtFullName);
  form->addRow("E-Mail:", edtEmail);
  OkCancelButtons b = SetUpOkCancelDialog(this, "frmAddContact", "Add contact", {{form, 1}});
  btnOK = b.ok;
  btnCancel = b.cancel;
  resize(340, 150);

  connect(edtFullName, &QLineEdit::textChanged, this, &TfrmAddContact::edtFullNameChange);
  connect(btnOK, &QPushButton::clicked, this, &TfrmAddContact::btnOKClick);
  // Runs once by hand so OK starts disabled when no name was passed in.
  edtFullNameChange();
}

std::string TfrmAddContact::ChosenBookFile() const {
  // Index 0 is the main book. -1, an empty combo, also falls back to the main contacts file.
  if (cboGroups->currentIndex() <= 0) return ContactsFile();
  return GetGroupFile(S(cboGroups->currentText()));
}

void TfrmAddContact::edtFullNameChange() { btnOK->setEnabled(!TrimBlanks(S(edtFullName->text())).empty()); }

bool TfrmAddContact::Save() {
  cContact c;
  InitContact(c);
  c.Name = TrimBlanks(S(edtFullName->text()));
  c.Email = TrimBlanks(S(edtEmail->text()));
  const std::string file = ChosenBookFile();
  // A fresh record written over an existing contact would wipe its details.
  if (IniFile(file).SectionExists(c.Name)) {
    QMessageBox::warning(this, "Add contact", "A contact with this name already exists!");
    edtFullName->setFocus();
    return false;
  }
  try {
    // A false return means the store rejected the name. Focus goes back to the name so it can be
    // corrected.
    if (!WriteContact(file, c)) {
      QMessageBox::warning(this, "Add contact", "This name cannot be used for a contact.");
      edtFullName->setFocus();
      return false;
    }
  } catch (const std::exception& e) {
    // Returning false keeps the dialog open after the error is reported.
    ReportError(QuotedStr(e.what()) + " has occured in WriteContact ()");
    return false;
  }
  // Refreshes run only after a successful write, so a refused contact changes no view.
  RefreshMainPaneFor(file);
  if (AddressBookShowsFile(file)) {
    RefreshAddressBook();
  }
  return true;
}

void TfrmAddContact::btnOKClick() {
  if (Save()) accept();
}

bool AddContactDialog(const std::string& book_file, const std::string& name, const std::string& address) {
  // When the trace hook returns true, no dialog is shown and the result is false.
  if (TraceWindowEntryPoint("AddContactDialog")) return false;
  TfrmAddContact dialog(book_file, name, address, QApplication::activeWindow());
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace qm
