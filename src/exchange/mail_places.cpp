/*
 * Translates between the place names a user types ("Home/Archive") and paths below MailDir, and
 * makes folders and mailboxes there. In the tree, a first name may be an account directory, every
 * other folder is a directory with kFolderExt, and a mailbox is a file with kMailboxExt. The
 * creating functions work under StoreLock. When the folder tree is built and the parent has a
 * node, they go through the tree operations so the tree stays in step with the disk; otherwise
 * they only touch files.
 */
#include "exchange/mail_places.h"

#include <stdexcept>
#include <vector>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/mailbox_stats.h"
#include "store/message_store.h"
#include "store/store_lock.h"
#include "store/tree_operations.h"

namespace qm {

namespace {

// The names of a place; with `check` each must be usable as a name.
std::vector<std::string> SplitPlace(const std::string& place, bool check = true) {
  // Empty parts are dropped, so "/Home//Archive/" gives {"Home", "Archive"}. The loop runs while
  // at <= size so that the text after the last slash is taken too.
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= place.size()) {
    size_t slash = place.find('/', at);
    if (slash == std::string::npos) slash = place.size();
    std::string part = place.substr(at, slash - at);
    if (!part.empty()) {
      if (check && !IsPlainName(part)) throw std::runtime_error("The name '" + part + "' cannot be used");
      parts.push_back(part);
    }
    at = slash + 1;
  }
  return parts;
}

bool IsAccountName(const std::string& name) {
  // Only a directory directly below MailDir whose name has no folder extension counts as an
  // account.
  return ExtractFileExt(name) != kFolderExt && DirectoryExists(MailDir + name);
}

cFolderNode* NodeFor(const std::string& path) {
  // With no root, FindNodeByPath is never called and callers fall back to plain files.
  return FolderTree().Root() ? FolderTree().FindNodeByPath(path) : nullptr;
}

}  // namespace

std::string IntoDirectory(const std::string& place) {
  std::vector<std::string> parts = SplitPlace(place);
  std::string dir = MailDir;
  for (size_t i = 0; i < parts.size(); ++i)
    dir += i == 0 && IsAccountName(parts[0]) ? parts[0] + "/" : parts[i] + kFolderExt + "/";
  return dir;
}

std::string ResolvePlace(const std::string& place) {
  std::vector<std::string> parts = SplitPlace(place);
  if (parts.empty()) return MailDir;
  std::string dir = MailDir;
  for (size_t i = 0; i + 1 < parts.size(); ++i)
    dir += i == 0 && IsAccountName(parts[0]) ? parts[0] + "/" : parts[i] + kFolderExt + "/";
  const std::string& last = parts.back();
  // A mailbox wins over an account or a folder of the same name, and an account is only tried for
  // a single name.
  if (FileExists(dir + last + kMailboxExt)) return dir + last + kMailboxExt;
  if (parts.size() == 1 && IsAccountName(last)) return MailDir + last + "/";
  if (DirectoryExists(dir + last + kFolderExt)) return dir + last + kFolderExt + "/";
  throw std::runtime_error("There is no mailbox, folder or account named '" + place + "'");
}

std::string PlaceOfPath(const std::string& path) {
  // Paths outside MailDir come back unchanged.
  if (path.compare(0, MailDir.size(), MailDir) != 0) return path;
  std::string place;
  for (const std::string& part : SplitPlace(path.substr(MailDir.size()), false)) {
    std::string name = part;
    for (const char* ext : {kFolderExt, kMailboxExt})
      if (ExtractFileExt(name) == ext) name.resize(name.size() - 4);
    place += (place.empty() ? "" : "/") + name;
  }
  return place;
}

bool EnsureMailFolder(const std::string& dir) {
  const std::string d = IncludeTrailingSlash(dir);
  if (DirectoryExists(d)) return true;
  // Anything not strictly below MailDir is refused, so the recursion stops at MailDir and never
  // climbs above it.
  if (d.size() <= MailDir.size() || d.compare(0, MailDir.size(), MailDir) != 0) return false;
  const std::string parent = ExtractFilePath(ExcludeTrailingSlash(d));
  // Parents are made first, so a parent's node exists before NewFolder is asked for the child.
  if (!EnsureMailFolder(parent)) return false;
  const std::string leaf = ExtractFileName(ExcludeTrailingSlash(d));
  StoreLock lock;
  // Only a folder-extension leaf with a parent node goes through NewFolder, named without its
  // extension. Account directories, or any directory when the tree is not built, fall through to
  // ForceDirectories.
  if (cFolderNode* node = NodeFor(parent); node && ExtractFileExt(leaf) == kFolderExt)
    return NewFolder(node, leaf.substr(0, leaf.size() - 4)) != nullptr;
  if (ForceDirectories(d)) return true;
  ReportError(QuotedStr("Cannot create the directory " + d) + " has occured while importing");
  return false;
}

bool EnsureMailbox(const std::string& path) {
  if (FileExists(path)) return true;
  const std::string name = ExtractFileName(path);
  StoreLock lock;
  // An account's standard mailboxes have their nodes before their files.
  if (NodeFor(path)) return CreateEmptyMailbox(path);
  // The parent folder's node creates the mailbox from the name without its 4-character extension.
  if (cFolderNode* node = NodeFor(ExtractFilePath(path)))
    return NewMailbox(node, name.substr(0, name.size() - 4)) != nullptr;
  return CreateEmptyMailbox(path);
}

std::string AccountOfMailDir(const std::string& dir) {
  if (dir.size() <= MailDir.size() || dir.compare(0, MailDir.size(), MailDir) != 0) return "";
  const std::string rest = dir.substr(MailDir.size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return "";  // a mailbox of the root
  const std::string first = rest.substr(0, slash);
  // A first name with the folder extension is a folder of the root, which belongs to no account.
  return ExtractFileExt(first) == kFolderExt ? "" : first;
}

std::vector<cMailPlace> MailTreePlaces() {
  std::vector<cMailPlace> places;
  StoreLock lock;
  FolderTree().ForEach([&](cFolderNode& node) {
    if (node.IsMailbox()) return;
    std::string caption;
    // Parents are walked up to the root and joined with "/". The root itself never enters the
    // loop, so it keeps its own caption.
    for (const cFolderNode* n = &node; n && n->info.kind != fnkRoot; n = n->Parent())
      caption = caption.empty() ? n->caption : n->caption + "/" + caption;
    places.push_back({caption.empty() ? node.caption : caption, node.info.path});
  });
  return places;
}

void RefreshMailboxNode(const std::string& path) {
  StoreLock lock;
  // Nothing happens when the tree is not built or has no node for the path.
  if (cFolderNode* node = NodeFor(path)) UpdateMailboxNode(node);
}

}  // namespace qm
