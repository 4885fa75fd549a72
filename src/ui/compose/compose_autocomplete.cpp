/*
 * Builds the completion list from all contact books and completes the last entry of an address
 * field from it. The list is built once by BuildAutoCompleteList and passed to each
 * CompleteAddress call; IsAutoCompleteIgnoredKey only classifies Qt key codes.
 */
#include "ui/compose/compose_autocomplete.h"

#include <Qt>

#include "contacts/contact_store.h"
#include "message/address_list.h"
#include "shell/app_paths.h"
#include "shell/text_utils.h"

namespace qm {

StringList BuildAutoCompleteList() {
  StringList list;
  for (const std::string& book : GetBookList()) {
    std::string file = GetBookFile(book);
    for (const std::string& name : ListContacts(file)) {
      cContact c;
      ReadContact(file, name, false, c);
      for (const std::string* address : {&c.Email, &c.SecondaryEmail}) {
        if (address->empty()) continue;
        // The bare address comes before "name <address>", so a fragment matching both completes to
        // the bare one, since CompleteAddress takes the first match.
        list.push_back(*address);
        list.push_back(FormatAddress({name, *address}));
      }
    }
  }
  return list;
}

bool CompleteAddress(const std::string& field_text, const StringList& list, AutoCompletion& out) {
  // A comma inside a quoted name does not start a new entry.
  const size_t start = LastEntryStart(field_text);
  std::string head = start == 0 ? std::string() : TrimRightBlanks(field_text.substr(0, start));
  std::string fragment = field_text.substr(start);
  if (fragment.empty()) return false;
  for (const std::string& entry : list) {
    if (!StartsWithText(entry, fragment)) continue;
    // The entry replaces the fragment as a whole, so the typed letters take the entry's case.
    out.text = head + entry;
    out.selection_start = static_cast<int>(head.size() + fragment.size());
    out.selection_length = static_cast<int>(entry.size() - fragment.size());
    return true;
  }
  return false;
}

bool IsAutoCompleteIgnoredKey(int key) {
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Clear:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Delete:
      return true;
    default:
      return false;
  }
}

}  // namespace qm
