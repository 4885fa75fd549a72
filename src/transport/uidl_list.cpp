#include "transport/uidl_list.h"

#include "accounts/account_settings.h"
#include "platform/file_system.h"
#include "shell/text_utils.h"

namespace qm {

std::string UIDLFile(const std::string& account) { return AccountDir(account) + "UIDL.txt"; }

StringList LoadUIDLList(const std::string& account) {
  const std::string path = UIDLFile(account);
  if (!FileExists(path)) return {};
  return LoadLinesFromFile(path);
}

void SaveUIDLList(const std::string& account, const StringList& uidls) {
  WriteFileAtomically(UIDLFile(account), JoinLines(uidls));
}

namespace {
constexpr std::string_view kStoredMark = " stored";
}  // namespace

int FindUIDL(const StringList& known, const std::string& uidl) {
  for (size_t i = 0; i < known.size(); ++i) {
    std::string_view entry = known[i];
    if (entry.size() > kStoredMark.size() && entry.substr(entry.size() - kStoredMark.size()) == kStoredMark)
      entry.remove_suffix(kStoredMark.size());
    if (SameTextAscii(entry, uidl)) return static_cast<int>(i);
  }
  return -1;
}

std::string StoredUIDLEntry(const std::string& uidl) { return uidl + std::string(kStoredMark); }

bool IsStoredUIDLEntry(const std::string& entry) {
  return entry.size() > kStoredMark.size() &&
         std::string_view(entry).substr(entry.size() - kStoredMark.size()) == kStoredMark;
}

}  // namespace qm
