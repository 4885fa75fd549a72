// TfrmCompose: auto-complete of the address fields and the contacts menus of
// their labels.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include "contacts/contact_actions.h"
#include "contacts/contact_store.h"
#include "ui/compose/compose_autocomplete.h"
#include "ui/compose/compose_window.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

// The timer fires once per pause in typing: it stops itself, then completes only when To, CC or
// BCC has the focus.
void TfrmCompose::AutoCompleteTimerTimer() {
  AutoCompleteTimer->stop();
  QWidget* focused = QApplication::focusWidget();
  auto* field = qobject_cast<QLineEdit*>(focused);
  if (!field || (field != edtTo && field != edtCC && field != edtBCC)) return;
  AutoCompletion c;
  if (!CompleteAddress(S(field->text()), autocomplete_list_, c)) return;
  // Offsets are bytes of UTF-8; the field counts characters.
  QString text = Q(c.text);
  // start counts the UTF-16 units of the text before the selection; e.g. with one "é" (two bytes)
  // before it, a byte offset of 5 becomes 4.
  int start = static_cast<int>(Q(c.text.substr(0, c.selection_start)).size());
  field->setText(text);
  // A negative length selects back from the end of the text to start, so the completed tail is
  // selected and the next key typed replaces it.
  field->setSelection(static_cast<int>(text.size()), start - static_cast<int>(text.size()));
}

void TfrmCompose::AddressLabelRightClick(int field, const QPoint& global_pos) {
  popContactsBrowser->clear();
  popContactsBrowser->setProperty("tag", field);
  QLineEdit* edit = AddressField(field);
  // Each contact becomes an action; picking it appends the contact's Email to the field, after a
  // comma when the field already holds text, and a contact with no Email changes nothing.
  auto add_book = [this, edit](QMenu* menu, const std::string& book_file) {
    for (const std::string& name : ContactsMenuEntries(book_file)) {
      QAction* a = menu->addAction(Q(name));
      a->setProperty("contact", Q(name));
      connect(a, &QAction::triggered, this, [edit, book_file, name] {
        cContact c;
        ReadContact(book_file, name, false, c);
        if (c.Email.empty()) return;
        QString text = edit->text();
        edit->setText(text.isEmpty() ? Q(c.Email) : text + "," + Q(c.Email));
      });
    }
  };
  StringList books = GetBookList();
  for (size_t i = 0; i < books.size(); ++i) {
    // The first book's contacts go straight into the menu; every other book gets a submenu named
    // after it.
    if (i == 0) {
      add_book(popContactsBrowser, GetBookFile(books[i]));
    } else {
      QMenu* sub = popContactsBrowser->addMenu(Q(books[i]));
      add_book(sub, GetBookFile(books[i]));
    }
  }
  // A book submenu counts as an entry, so the placeholder shows only when the first book lists
  // nobody and there is no other book.
  if (popContactsBrowser->isEmpty()) popContactsBrowser->addAction("No contacts")->setEnabled(false);
  popContactsBrowser->popup(global_pos);
}

void TfrmCompose::AddressLabelClick(int field) {
  QLineEdit* edit = AddressField(field);
  std::string address = S(edit->text());
  // The field changes only when the dialog returns true.
  if (BrowseContactsDialog(address)) edit->setText(Q(address));
}

}  // namespace qm
