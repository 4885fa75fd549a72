#pragma once
// UIDL.txt of an account: the unique-ids of the messages fetched (or
// skipped) that the server still listed at the end of the last fetch, in the
// server's order.
#include <string>
#include <unordered_map>

#include "platform/text_lines.h"

namespace qm {

std::string UIDLFile(const std::string& account);

// The lines of UIDL.txt; empty when the file does not exist.
StringList LoadUIDLList(const std::string& account);
// Replaces UIDL.txt as a whole (atomically). Throws qm::FileError. Not
// `durable`, a power cut may lose the file: only right when losing it costs
// no more than fetching its messages again.
void SaveUIDLList(const std::string& account, const StringList& uidls, bool durable = true);

// Where each unique-id stands in a list of entries, ignoring letter case and
// the stored mark; -1 when it is not there. Built once, so a server that keeps
// tens of thousands of messages costs no search of the list per message.
class cUIDLIndex {
 public:
  explicit cUIDLIndex(const StringList& entries);
  int Find(const std::string& uidl) const;
  // An entry appended at position `at` of the list.
  void Add(const std::string& entry, int at);

 private:
  std::unordered_map<std::string, int> at_;
};

// Entries of messages stored by a fetch that deletes what it stored carry a
// mark (unique-ids never hold blanks): such a message may be deleted when a
// later fetch still finds it. A plain entry may also be a message the user
// skipped, which is never deleted unasked.
std::string StoredUIDLEntry(const std::string& uidl);
bool IsStoredUIDLEntry(const std::string& entry);

}  // namespace qm
