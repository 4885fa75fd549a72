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

void SaveUIDLList(const std::string& account, const StringList& uidls, bool durable) {
  WriteFileAtomically(UIDLFile(account), JoinLines(uidls), durable);
}

namespace {
constexpr std::string_view kStoredMark = " stored";

bool HasStoredMark(std::string_view entry) {
  return entry.size() > kStoredMark.size() && entry.substr(entry.size() - kStoredMark.size()) == kStoredMark;
}

// The unique-id of an entry as the index keys it: without the mark, in
// lower case.
std::string IndexKey(std::string_view entry) {
  if (HasStoredMark(entry)) entry.remove_suffix(kStoredMark.size());
  return LowerCaseAscii(entry);
}
}  // namespace

cUIDLIndex::cUIDLIndex(const StringList& entries) {
  at_.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) Add(entries[i], static_cast<int>(i));
}

int cUIDLIndex::Find(const std::string& uidl) const {
  auto it = at_.find(IndexKey(uidl));
  return it == at_.end() ? -1 : it->second;
}

// The first of equal entries counts, as in a search from the front.
void cUIDLIndex::Add(const std::string& entry, int at) { at_.emplace(IndexKey(entry), at); }

std::string StoredUIDLEntry(const std::string& uidl) { return uidl + std::string(kStoredMark); }

bool IsStoredUIDLEntry(const std::string& entry) { return HasStoredMark(entry); }

}  // namespace qm
