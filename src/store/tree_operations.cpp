/*
 * Carries out the folder tree's commands on disk and in the tree together: creating, renaming,
 * moving, deleting and emptying folders and mailboxes, listing and marking messages, moving
 * messages between mailboxes, and starting fetch and send tasks. Most entry points hold a
 * StoreLock for their whole run. They let it go through StoreUnlock only while a question is up or
 * while the UI deletes attachment files. Failures go through Report and end in false, null or
 * zero. The disk step comes first, and a node's caption, path and place change only after it
 * succeeds, with SortedIndex keeping each parent's children in scan order.
 */
#include "store/tree_operations.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/file_system.h"
#include "platform/trash.h"
#include "shell/app_paths.h"
#include "shell/ini_file.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/mailbox_stats.h"
#include "store/qdb_journal.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/store_ui.h"

namespace qm {

namespace {

// The `where` strings below are clauses put after the quoted text, naming the operation under way.
void Report(const std::string& text, const char* where) { ReportError(QuotedStr(text) + where); }

// Ties under CompareTextAscii are broken by plain std::string order, so two captions that tie
// there still get a strict order.
bool CaseLess(const std::string& a, const std::string& b) {
  int c = CompareTextAscii(a, b);
  return c != 0 ? c < 0 : a < b;
}

// A mailbox directly under an account whose caption IsStandardMailboxName accepts; rename, move
// and delete refuse these.
bool IsStandardNode(const cFolderNode* node) {
  return node && node->IsMailbox() && node->Parent() && node->Parent()->info.kind == fnkAccount &&
         IsStandardMailboxName(node->caption);
}

// Where a new child goes so the scan order holds: standard mailboxes, then
// mailboxes, then folders, each sorted ignoring case.
int SortedIndex(const cFolderNode* parent, uint8_t kind, const std::string& caption, const cFolderNode* skip) {
  const auto& children = parent->Children();
  int index = 0;
  // Counting stops at the first child that is not "before", so the children must already be in
  // order. Example: children [standard Inbox, mailbox Alpha, mailbox Zed, folder Beta] and a new
  // folder "Able" give 3, because every mailbox goes before a folder and Beta does not sort before
  // Able.
  for (const auto& child : children) {
    const cFolderNode* c = child.get();
    // A node being renamed or moved in place is left out, so its current spot does not shift the
    // index.
    if (c == skip) continue;
    bool before;
    if (IsStandardNode(c)) before = true;
    else if (kind == fnkMailbox) before = c->IsMailbox() && CaseLess(c->caption, caption);
    else before = c->IsMailbox() || CaseLess(c->caption, caption);
    if (!before) break;
    ++index;
  }
  return index;
}

// Re-bases the paths of a node's branch after its directory moved.
void RebasePaths(cFolderNode* node, const std::string& old_prefix, const std::string& new_prefix) {
  // Walks the whole tree but rewrites only nodes in the branch whose path starts with old_prefix.
  // Example: old /m/A/ and new /m/B/A/ turn /m/A/x into /m/B/A/x.
  FolderTree().ForEach([&](cFolderNode& n) {
    if (node->Contains(&n) && n.info.path.compare(0, old_prefix.size(), old_prefix) == 0)
      n.info.path = new_prefix + n.info.path.substr(old_prefix.size());
  });
}

bool Ask(const std::string& text, const std::string& title) {
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  // With no UI the answer is no.
  if (!ui) return false;
  // The lock is dropped while the question waits, so other threads can use the store meanwhile.
  StoreUnlock unlock;
  return ui->AskYesNo(text, title);
}

// Counters from the file: total = Count, unread = messages not read.
void RecountMailbox(TQDB& db, cFolderNode* node) {
  // With no file assigned, the counters are left as they were.
  if (!db.FileAssigned()) return;
  int unread = 0;
  const int count = db.Count();
  for (int i = 0; i < count; ++i) {
    cMailMessage msg;
    // Stops at the first unreadable message, yet total is still set to Count.
    if (!GetMessage(db, msg, false, "", i)) break;
    if (!msg.Read) ++unread;
    FreeMessage(msg);
  }
  node->info.unread = unread;
  node->info.total = count;
}

bool InUse(const std::string& path, const char* where) {
  // A match anywhere under path blocks the operation, so one open mailbox inside a folder blocks
  // that whole folder.
  if (!RefList().HoldsPathUnder(path)) return false;
  Report("The mailbox " + path + " is in use", where);
  return true;
}

// The disk name of a folder or mailbox node with a caption.
std::string DiskName(const cFolderNode* node, const std::string& caption) {
  return caption + (node->IsMailbox() ? kMailboxExt : kFolderExt);
}

std::string ParentDir(const cFolderNode* node) {
  // A node with no parent sits directly in MailDir.
  return node->Parent() ? node->Parent()->info.path : MailDir;
}

// Renames `from` to `to`, refusing to replace anything.
bool RenameOnDisk(const std::string& from, const std::string& to, const char* where) {
  // Folder paths end in a slash, so existence checks and messages use the form without it.
  if (!PathExists(ExcludeTrailingSlash(from))) {
    Report("Cannot find " + ExcludeTrailingSlash(from), where);
    return false;
  }
  // The target is checked before RenamePath so an existing name is never replaced.
  if (PathExists(ExcludeTrailingSlash(to))) {
    Report("Cannot rename " + ExcludeTrailingSlash(from) + " to " + ExcludeTrailingSlash(to) +
               ": the name already exists",
           where);
    return false;
  }
  if (!RenamePath(from, to)) {
    Report("Cannot rename " + ExcludeTrailingSlash(from) + " to " + ExcludeTrailingSlash(to) + ": " +
               std::strerror(errno),
           where);
    return false;
  }
  // Changes a closed mailbox still holds in its journal go with it.
  if (FileExists(JournalPathFor(from))) RenamePath(JournalPathFor(from), JournalPathFor(to));
  // The journal rename's result is ignored, because the main rename has already succeeded.
  return true;
}

constexpr const char* kWhereNewFolder = " has occured while creating a folder";
constexpr const char* kWhereNewMailbox = " has occured while creating a mailbox";
constexpr const char* kWhereRename = " has occured while renaming";
constexpr const char* kWhereMove = " has occured while moving";
constexpr const char* kWhereDelete = " has occured while deleting";
constexpr const char* kWhereEmpty = " has occured while emptying a mailbox";

}  // namespace

cFolderNode* ParentForNewNode(cFolderNode* selected) {
  StoreLock lock;
  // A null selection gives null, which NewFolder and NewMailbox treat as nothing to create under.
  if (selected && selected->IsMailbox()) return selected->Parent();
  return selected;
}

cFolderNode* NewFolder(cFolderNode* selected, const std::string& name) {
  StoreLock lock;
  cFolderNode* parent = ParentForNewNode(selected);
  if (!parent) return nullptr;
  if (!IsPlainName(name)) {
    Report("The name " + QuotedStr(name) + " cannot be used for a folder", kWhereNewFolder);
    return nullptr;
  }
  // Folder paths added here end in '/', so the name is added directly.
  const std::string dir = parent->info.path + name + kFolderExt;
  // An existing directory is refused before CreateDir; the message checks PathExists again to tell
  // that case from a CreateDir failure described by errno.
  if (PathExists(dir) || !CreateDir(dir)) {
    Report("Cannot create the directory " + dir + ": " + (PathExists(dir) ? "it already exists" : std::strerror(errno)),
           kWhereNewFolder);
    return nullptr;
  }
  // The node's path is the directory plus a trailing slash, the form RenameNode and MoveNodeTo
  // also give folders.
  return FolderTree().AddChild(parent, fnkFolder, name, dir + "/", kIconFolder,
                               SortedIndex(parent, fnkFolder, name, nullptr));
}

cFolderNode* NewMailbox(cFolderNode* selected, const std::string& name) {
  StoreLock lock;
  cFolderNode* parent = ParentForNewNode(selected);
  if (!parent) return nullptr;
  if (!IsPlainName(name)) {
    Report("The name " + QuotedStr(name) + " cannot be used for a mailbox", kWhereNewMailbox);
    return nullptr;
  }
  const std::string path = parent->info.path + name + kMailboxExt;
  // Checked on disk and in the tree, so a node whose file is missing still blocks the name.
  if (PathExists(path) || FolderTree().FindNodeByPath(path)) {
    Report("The mailbox " + path + " already exists", kWhereNewMailbox);
    return nullptr;
  }
  // No node is added when the file cannot be created.
  if (!CreateEmptyMailbox(path)) return nullptr;
  cFolderNode* node = FolderTree().AddChild(parent, fnkMailbox, name, path, kIconMailbox,
                                            SortedIndex(parent, fnkMailbox, name, nullptr));
  // The parent is expanded and notified so the new mailbox shows at once; NewFolder does neither.
  parent->expanded = true;
  FolderTree().NotifyChanged(*parent);
  return node;
}

bool RenameNode(cFolderNode* node, const std::string& new_caption) {
  StoreLock lock;
  // Accounts, the root and standard mailboxes are refused without a message.
  if (!node || (node->info.kind != fnkFolder && node->info.kind != fnkMailbox) || IsStandardNode(node)) return false;
  if (!IsPlainName(new_caption)) {
    Report("The name " + QuotedStr(new_caption) + " cannot be used", kWhereRename);
    return false;
  }
  // An identical caption succeeds with nothing touched; a change of case alone still goes to disk.
  if (new_caption == node->caption) return true;
  // The current mailbox is released before the in-use check and the disk rename, since its file
  // may be the one renamed.
  ReleaseCurrentMailbox();
  const std::string old_path = node->info.path;
  if (InUse(old_path, kWhereRename)) return false;
  // Mailbox paths get no trailing slash and folder paths get one, e.g. caption X under P/ becomes
  // P/ + X + folder extension + "/".
  const std::string new_path =
      ParentDir(node) + DiskName(node, new_caption) + (node->IsMailbox() ? "" : "/");
  if (!RenameOnDisk(old_path, new_path, kWhereRename)) return false;

  cFolderNode* parent = node->Parent();
  // The tree changes only after the disk rename succeeds, so a failure leaves caption and path as
  // they were.
  node->caption = new_caption;
  node->info.path = new_path;
  FolderTree().MoveNode(node, parent, SortedIndex(parent, node->info.kind, new_caption, node));
  if (!node->IsMailbox()) {
    // The folder's children are rebuilt from its new directory, which gives them their new paths.
    FolderTree().RemoveChildren(node);
    ScanDirectoryIntoNode(node, false);
    node->expanded = true;
  }
  FolderTree().NotifyChanged(*node);
  return true;
}

bool MoveNodeTo(cFolderNode* node, cFolderNode* target) {
  StoreLock lock;
  if (!node || !target || (node->info.kind != fnkFolder && node->info.kind != fnkMailbox) || IsStandardNode(node))
    return false;
  // Only a folder, an account or the root can take the node; a mailbox target is refused without a
  // message.
  if (target->IsMailbox()) return false;
  // Moving a folder into its own branch would make its directory a descendant of itself.
  if (node->Contains(target)) {
    Report("A folder cannot be moved into itself", kWhereMove);
    return false;
  }
  // A node that is already under the target counts as success with no disk change.
  if (node->Parent() == target) return true;
  ReleaseCurrentMailbox();
  const std::string old_path = node->info.path;
  if (InUse(old_path, kWhereMove)) return false;
  const std::string new_path = target->info.path + DiskName(node, node->caption) + (node->IsMailbox() ? "" : "/");
  if (!RenameOnDisk(old_path, new_path, kWhereMove)) return false;

  // old_path is the node's own path, so this also sets the node itself to new_path; for a mailbox
  // this is the only path update.
  RebasePaths(node, old_path, new_path);
  FolderTree().MoveNode(node, target, SortedIndex(target, node->info.kind, node->caption, node));
  if (!node->IsMailbox()) {
    FolderTree().RemoveChildren(node);
    ScanDirectoryIntoNode(node, false);
  }
  FolderTree().NotifyChanged(*node);
  return true;
}

bool DeleteNode(cFolderNode* node, bool ask) {
  StoreLock lock;
  // Accounts may be deleted, and their directory goes to the trash; the root and standard
  // mailboxes may not.
  if (!node || node->info.kind == fnkRoot || IsStandardNode(node)) return false;
  const std::string quoted = QuotedStr(node->caption);
  if (ask) {
    const std::string text = node->info.kind == fnkAccount
                                 ? "Are you certain you wish to permanently erase the server " + quoted + "?"
                                 : "Are you certain you wish to permanently erase " + quoted + "?";
    // A declined question returns before anything is released or removed.
    if (!Ask(text, "Delete " + quoted)) return false;
  }
  const std::string path = node->info.path;
  ReleaseCurrentMailbox();
  if (InUse(path, kWhereDelete)) return false;
  if (node->IsMailbox()) {
    // A mailbox file that is already gone is no error; its journal is then removed without
    // checking the result.
    if (FileExists(path) && !RemoveFile(path)) {
      Report("Cannot delete " + path + ": " + std::strerror(errno), kWhereDelete);
      return false;
    }
    RemoveFile(JournalPathFor(path));
  } else {
    std::string error;
    // Folders and accounts are moved to the trash rather than erased, and a missing directory
    // still lets the node go.
    if (DirectoryExists(path) && !MoveToTrash(path, &error)) {
      Report(error, kWhereDelete);
      return false;
    }
  }
  FolderTree().RemoveNode(node);
  // The selection moves to the first node, since the removed node may have been the selected one.
  FolderTree().Select(FolderTree().FirstNode());
  return true;
}

// Emptying erases the messages the mailbox held when the user asked, and
// only those: the questions come first (without the lock), then the whole
// change under one hold of the lock, so a message another thread stores
// while a question is up survives.
bool EmptyMailbox(cFolderNode* node, bool ask) {
  StoreLock lock;
  if (!node || !node->IsMailbox()) return false;
  const std::string path = node->info.path;
  TQDB* db = nullptr;
  // Each return path below gives this reference back through ReleaseQDB.
  if (!GetQDBForFile(path, db)) return false;
  StringList keys;
  try {
    // This snapshot is exactly what the user agrees to erase.
    keys = db->GetKeys();
  } catch (const std::exception& e) {
    Report(e.what(), kWhereEmpty);
    ReleaseQDB(db);
    return false;
  }
  if (ask) {
    const std::string quoted = QuotedStr(node->caption);
    if (!Ask("Are you certain you wish to empty the mailbox " + quoted + "?", "Empty " + quoted)) {
      ReleaseQDB(db);
      return false;
    }
  }
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  std::vector<cMailMessage> with_files;
  // Walks the keys from last to first and stops at the first unreadable message. Only messages
  // with attachments are read whole, and only when a UI exists to delete their files.
  for (size_t i = keys.size(); i-- > 0;) {
    cMailMessage msg;
    if (!GetMessage(*db, msg, false, keys[i])) break;
    if (msg.HasAttachments && ui) {
      cMailMessage whole;
      if (GetMessage(*db, whole, true, keys[i])) with_files.push_back(std::move(whole));
    }
    FreeMessage(msg);
  }
  if (!with_files.empty()) {
    StoreUnlock unlock;
    for (cMailMessage& whole : with_files) {
      ui->DeleteAttachmentsOf(whole);
      FreeMessage(whole);
    }
  }

  bool ok = true;
  try {
    // Nothing new: the whole file goes at once, not message by message.
    const bool unchanged = db->GetKeys() == keys;
    // Otherwise each snapshotted key still present is deleted, and keys added since are left
    // alone.
    if (!unchanged)
      for (const TKey& key : keys)
        if (db->FindKey(key)) db->Delete();
    // Example: if two messages arrived meanwhile, Count is 2 and the file is packed around them;
    // if Count is 0, the file is replaced just as in the unchanged case.
    if (!unchanged && db->Count() > 0) {
      // Stored while a question was up: kept, the file packed around it.
      db->Pack();
    } else {
      // The engine lets go of the file before it is removed; it is attached again further down.
      db->SetFileName("");
      if (FileExists(path) && !RemoveFile(path)) {
        Report("Cannot delete " + path + ": " + std::strerror(errno), kWhereEmpty);
        ok = false;
      }
      // Changes kept in the journal belong to the file just removed.
      if (ok) RemoveFile(JournalPathFor(path));
      // A new empty file is made at the same path only when removing the old one succeeded.
      if (ok) ok = CreateEmptyMailbox(path);
    }
  } catch (const std::exception& e) {
    Report(e.what(), kWhereEmpty);
    ok = false;
  }
  // Every holder keeps a usable engine, emptied or not.
  try {
    // The file is attached again after the replace branch, even when that branch failed.
    if (!db->FileAssigned()) db->SetFileName(path);
  } catch (const std::exception& e) {
    Report(e.what(), kWhereEmpty);
    ok = false;
  }
  // The counters come from the file as it is now, so messages that were kept are counted.
  RecountMailbox(*db, node);
  ReleaseQDB(db);
  UpdateMailboxNode(node);
  if (FolderTree().Selected() == node && ui) ui->ListReload();
  return ok;
}

cMailboxListing OpenMailboxInList(cFolderNode* node) {
  StoreLock lock;
  cMailboxListing listing;
  if (!node || !node->IsMailbox()) return listing;
  // When opening fails, the listing keeps ok false and has no rows.
  if (!OpenCurrentMailbox(node->info.path)) return listing;
  TQDB& db = *CurrentMailbox;
  const int count = db.Count();
  listing.rows.reserve(count);
  int unread = 0;
  for (int i = 0; i < count; ++i) {
    cMessageListRow row;
    // Stops at the first unreadable message, but total is still set to Count.
    if (!GetMessage(db, row.msg, false, "", i)) break;
    row.info = cMsgNodeInfo{db.Key(), row.msg.Size, row.msg.Date};
    if (!row.msg.Read) ++unread;
    listing.rows.push_back(std::move(row));
  }
  node->info.unread = unread;
  node->info.total = count;
  UpdateMailboxNode(node);
  ShowMailboxStatus();
  listing.ok = true;
  listing.window_caption = "Torvane Quillmar - [" + node->caption + "]";
  return listing;
}

int MarkMessages(const StringList& keys, bool read) {
  StoreLock lock;
  TQDB* db = CurrentMailbox;
  // Works only on CurrentMailbox; with none open the result is 0.
  if (!db) return 0;
  cFolderNode* node = FolderTree().FindNodeByPath(db->FileName());
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  int changed = 0;
  for (const std::string& key : keys) {
    cMailMessage msg;
    // Keys that cannot be read are skipped.
    if (!GetMessage(*db, msg, true, key)) continue;
    // Only messages whose flag actually changes are counted, so marking read messages as read
    // returns 0 and leaves the counters alone.
    if (msg.Read != read) {
      msg.Read = read;
      if (ChangeMessage(*db, msg, key, false)) {
        ++changed;
        if (ui && IsMailboxShown(*db)) ui->ListRefreshRow(key, msg);
      }
    }
    FreeMessage(msg);
  }
  if (node && changed > 0) {
    // Adjusted by the change count instead of a recount, e.g. unread 5 with 3 marked read gives 2;
    // the clamp keeps counters that were out of date from going negative.
    node->info.unread += read ? -changed : changed;
    if (node->info.unread < 0) node->info.unread = 0;
    UpdateMailboxNode(node);
    ShowMailboxStatus();
  }
  return changed;
}

int MoveSelectedMessages(const StringList& keys, cFolderNode* target, bool move) {
  StoreLock lock;
  TQDB* source = CurrentMailbox;
  // Needs an open current mailbox and a target that is a mailbox.
  if (!source || !target || !target->IsMailbox()) return 0;
  cFolderNode* source_node = FolderTree().FindNodeByPath(source->FileName());
  TQDB* db = nullptr;
  if (!GetQDBForFile(target->info.path, db)) return 0;
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  int done = 0;
  // Keys are handled from last to first.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    TKey new_key;
    // One pack at the end instead of one per message.
    if (!MoveMessage(*source, *db, source_node, new_key, false, move, *it, target, false)) continue;
    ++done;
    // A row leaves the list only on a move, and only when the source is the mailbox being shown.
    if (move && ui && IsMailboxShown(*source)) ui->ListRemoveRow(*it);
  }
  ReleaseQDB(db);
  if (done > 0) {
    // The pack runs only when something was moved; a pack failure is reported, and the count is
    // still returned.
    try {
      source->Pack();
    } catch (const std::exception& e) {
      Report(e.what(), " has occured in MoveMessage ()");
    }
  }
  UpdateMailboxNode(source_node);
  UpdateMailboxNode(target);
  ShowMailboxStatus();
  return done;
}

bool StartFetchOnAccount(const std::string& account, bool force, bool silent, bool ask_to_go_online) {
  // The account must be a plain name with a directory under MailDir; no store lock is taken here.
  if (!IsPlainName(account) || !DirectoryExists(MailDir + account)) return false;
  // force skips the DoNotCheckMail setting, which counts as off when it is missing.
  if (!force && IniFile(MailDir + account + "/Settings.ini").ReadBool("Server", "DoNotCheckMail", false))
    return false;
  std::shared_ptr<MailTaskStarter> starter = GetMailTaskStarter();
  if (!starter) return false;
  starter->StartFetchTask(account, silent, ask_to_go_online);
  return true;
}

bool SendUnsentOfAccount(const std::string& account) {
  StoreLock lock;
  if (!IsPlainName(account) || !DirectoryExists(MailDir + account)) return false;
  cFolderNode* node = FindStandardMailbox(account, "Unsent");
  // Falls back to the usual Unsent path when the tree has no standard node for it.
  const std::string path = node ? node->info.path : MailDir + account + "/Unsent" + kMailboxExt;
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return false;
  StringList keys;
  // A listing failure is reported; with no keys, no task starts.
  if (db->Count() > 0) {
    try {
      db->GetKeys(keys);
    } catch (const std::exception& e) {
      Report(e.what(), " has occured while listing the unsent messages");
    }
  }
  // The mailbox is released before the task starts; the task gets the path and the keys, not the
  // engine.
  ReleaseQDB(db);
  if (keys.empty()) return false;
  std::shared_ptr<MailTaskStarter> starter = GetMailTaskStarter();
  if (!starter) return false;
  starter->StartSendTask(account, path, keys);
  return true;
}

}  // namespace qm
