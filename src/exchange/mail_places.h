#pragma once
// Places in the mail tree named as a user names them ("Home", "Home/Archive",
// "Projects/Old") and the folders and mailboxes an import creates there,
// made on disk and, when the folder tree is built, as its nodes too.
#include <string>
#include <vector>

namespace qm {

// The directory of "ACCOUNT", "ACCOUNT/FOLDER/..." or "FOLDER/..." (a first
// name that is no account is a folder of the root); "" is MailDir. Ends in
// "/". Folders need not exist. Throws std::runtime_error for an unusable name.
std::string IntoDirectory(const std::string& place);

// The mailbox file or directory named by "ACCOUNT/.../NAME": a mailbox when
// NAME.zqf exists there, else a folder or account directory (ending in "/").
// Throws std::runtime_error when nothing of that name exists.
std::string ResolvePlace(const std::string& place);

// The other way round: "Home/Archive/Old" for MailDir + "Home/Archive.FLD/Old.zqf".
std::string PlaceOfPath(const std::string& path);

// Makes the folder directories down to `dir` (below MailDir) with their tree
// nodes; false with a report when one cannot be made.
bool EnsureMailFolder(const std::string& dir);
// Makes an empty mailbox file (and its node) when there is none; false with
// a report when it cannot be made.
bool EnsureMailbox(const std::string& path);

// The account a directory or mailbox of the mail tree belongs to, or ""
// (local folders).
std::string AccountOfMailDir(const std::string& dir);

// The root, the accounts and the folders of the built folder tree in display
// order, as places to import into: "Quillmar", "Home", "Home/Archive".
struct cMailPlace {
  std::string caption;
  std::string dir;  // ends in "/"
};
std::vector<cMailPlace> MailTreePlaces();

// Tells the tree that a mailbox's counters changed.
void RefreshMailboxNode(const std::string& path);

}  // namespace qm
