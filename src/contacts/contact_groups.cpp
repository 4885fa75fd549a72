/*
 * Adds, renames and deletes contact groups, each kept as a .mcg file in the contacts directory.
 * The windows are told through ContactsUi only after the file operation succeeds. Names must pass
 * IsValidGroupName. A clash with an existing book name, compared case-insensitively in ASCII, is
 * shown as a message instead. The main book can be neither renamed nor deleted.
 */
#include "contacts/contact_groups.h"

#include <algorithm>

#include "contacts/contact_store.h"
#include "platform/file_system.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

bool BookExists(const std::string& name) {
  const StringList books = GetBookList();
  // Compared case-insensitively, so "work" clashes with an existing "Work".
  return std::any_of(books.begin(), books.end(), [&](const std::string& b) { return SameTextAscii(b, name); });
}

void ShowGroupExists(ContactsUi& ui) {
  ui.ShowMessage("A group with that name already exists!", "Group already exists", ContactsIcon::Exclamation);
}

}  // namespace

// Refusing "." and "..", "/" and NUL keeps the group file GetGroupFile builds inside the contacts
// directory.
bool IsValidGroupName(const std::string& group) {
  if (group.empty() || group == "." || group == "..") return false;
  return group.find('/') == std::string::npos && group.find('\0') == std::string::npos;
}

bool AddGroup(const std::string& group, ContactsUi& ui) {
  if (!IsValidGroupName(group)) return false;
  if (BookExists(group)) {
    ShowGroupExists(ui);
    return false;
  }
  WriteFileAtomically(GetGroupFile(group), "");
  ui.GroupAdded(group);
  return true;
}

bool RenameGroup(const std::string& old_group, const std::string& new_group, ContactsUi& ui) {
  if (old_group == kMainBookName || !IsValidGroupName(old_group) || !IsValidGroupName(new_group)) return false;
  // Renaming to the same name succeeds with nothing done. A change only in letter case skips the
  // clash check, because BookExists would find the old group itself.
  if (old_group == new_group) return true;
  if (!SameTextAscii(old_group, new_group) && BookExists(new_group)) {
    ShowGroupExists(ui);
    return false;
  }
  // The file first, so no list entry names a file that is not there.
  if (!RenamePath(GetGroupFile(old_group), GetGroupFile(new_group))) return false;
  ui.GroupRenamed(old_group, new_group);
  return true;
}

bool DeleteGroup(const std::string& group, ContactsUi& ui) {
  if (group == kMainBookName || !IsValidGroupName(group)) return false;
  // The file first, so the windows told next no longer list the group.
  if (!RemoveFile(GetGroupFile(group))) return false;
  // A window showing the deleted group falls back to the main book.
  if (ui.SelectedGroup() == group) ui.SelectGroup(kMainBookName);
  ui.GroupRemoved(group);
  return true;
}

}  // namespace qm
