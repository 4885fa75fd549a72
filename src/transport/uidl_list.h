#pragma once
// UIDL.txt of an account: the unique-ids of the messages fetched (or
// skipped) that the server still listed at the end of the last fetch, in the
// server's order.
#include <string>

#include "platform/text_lines.h"

namespace qm {

std::string UIDLFile(const std::string& account);

// The lines of UIDL.txt; empty when the file does not exist.
StringList LoadUIDLList(const std::string& account);
// Replaces UIDL.txt as a whole (atomically). Throws qm::FileError.
void SaveUIDLList(const std::string& account, const StringList& uidls);

// The index of the entry for `uidl` ignoring letter case, or -1.
int FindUIDL(const StringList& known, const std::string& uidl);

// Entries of messages stored by a fetch that deletes what it stored carry a
// mark (unique-ids never hold blanks): such a message may be deleted when a
// later fetch still finds it. A plain entry may also be a message the user
// skipped, which is never deleted unasked.
std::string StoredUIDLEntry(const std::string& uidl);
bool IsStoredUIDLEntry(const std::string& entry);

}  // namespace qm
