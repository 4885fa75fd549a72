/*
 * Carries out the window's mailbox commands on the store: showing a mailbox and reading its rows,
 * deleting, marking, moving, emptying, compressing and protecting, and saving composed or sent
 * messages. Most commands take the store lock themselves. Those that ask the user something drop
 * the lock for the question through StoreUnlock and take it again afterwards, and EmptyMailbox
 * then checks again what changed meanwhile. Engines got through GetQDBForFile are handed back with
 * ReleaseQDB. Folder-node counters are adjusted or recounted after a change and redrawn through
 * UpdateMailboxNode.
 */
#include "store/mailbox_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "shell/report_error.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/mailbox_stats.h"
#include "store/qdb_journal.h"
#include "store/message_ref.h"
#include "store/message_store.h"
#include "store/qdb_container.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/store_ui.h"

namespace qm {

namespace {

void Report(const std::string& text, const char* where) { ReportError(QuotedStr(text) + where); }

constexpr const char* kWhereEmpty = " has occured while emptying a mailbox";
constexpr const char* kWhereDelete = " has occured while deleting a message";

// A mailbox counts as standard only as a direct child of an account with a standard name; a
// same-named mailbox inside a folder does not count.
bool IsStandardNode(const cFolderNode* node) {
  return node && node->IsMailbox() && node->Parent() && node->Parent()->info.kind == fnkAccount &&
         IsStandardMailboxName(node->caption);
}

// Reads the messages among `keys` that have attachment files, whole.
std::vector<cMailMessage> MessagesWithFiles(TQDB& db, const StringList& keys) {
  std::vector<cMailMessage> with_files;
  // Walks the keys from last to first; only messages whose head says they have attachments are
  // read again whole.
  for (size_t i = keys.size(); i-- > 0;) {
    cMailMessage head;
    if (!GetMessage(db, head, false, keys[i])) continue;
    if (head.HasAttachments) {
      cMailMessage whole;
      if (GetMessage(db, whole, true, keys[i])) with_files.push_back(std::move(whole));
    }
    FreeMessage(head);
  }
  return with_files;
}

// The delete-attachments window for each message, without the store lock.
void AskAboutAttachments(std::vector<cMailMessage>& with_files) {
  // The window is got while the lock is still held; the lock is then let go for all the questions,
  // and each message is freed after its window.
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  StoreUnlock unlock;
  for (cMailMessage& whole : with_files) {
    if (ui) ui->DeleteAttachmentsOf(whole);
    FreeMessage(whole);
  }
}

}  // namespace

bool cNodeView::IsMailbox() const { return valid && kind == fnkMailbox; }

cNodeView ViewOfNode(const cFolderNode* node) {
  StoreLock lock;
  cNodeView view;
  if (!node) return view;
  view.valid = true;
  view.kind = node->info.kind;
  view.caption = node->caption;
  view.path = node->info.path;
  view.account = AccountOfNode(node);
  // Only the root has no parent.
  view.is_root = node->Parent() == nullptr;
  view.is_standard = IsStandardNode(node);
  return view;
}

bool ReadShownMessage(const TKey& key, cMailMessage& msg, bool with_body) {
  StoreLock lock;
  return CurrentMailbox && GetMessage(*CurrentMailbox, msg, with_body, key);
}

std::string MessageRefOf(const cFolderNode* node, const TKey& key) {
  StoreLock lock;
  return node ? MakeMessageRef(node, key) : std::string();
}

std::string ShownMailboxPath() {
  StoreLock lock;
  return CurrentMailbox ? CurrentMailbox->FileName() : std::string();
}

bool StoreBusyOnThisThread() { return StoreMutex().HeldByCaller(); }

ShowResult ShowMailbox(const std::string& path, const std::optional<std::string>& password,
                       cShownListing& listing) {
  StoreLock lock;
  listing = cShownListing();
  // A password is asked for only when none was given, no engine for the file is open already, and
  // the file is protected.
  if (!password && !RefList().Find(path) && IsProtectedQdbFile(RealStoreFileSystem(), path))
    return ShowResult::NeedsPassword;
  if (!OpenCurrentMailbox(path, password)) return ShowResult::Failed;
  listing.db = CurrentMailbox;
  try {
    // Key by key: the engine's own listing lets the window run meanwhile.
    const int count = listing.db->Count();
    listing.keys.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      listing.db->GoTo(i);
      listing.keys.push_back(listing.db->Key());
    }
  } catch (const std::exception& e) {
    // A failure part way keeps the keys gathered so far, and the mailbox still counts as shown.
    Report(e.what(), " has occured in GetMessage ()");
  }
  return ShowResult::Shown;
}

bool AskShownMailboxPassword(std::string& password) {
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  std::string text;
  if (!ui || !ui->AskMailboxPassword(text)) return false;
  // Longer answers are cut to 255 characters.
  password = text.substr(0, 255);
  return true;
}

bool ReadShownSummaries(cShownListing& listing, const std::function<bool(const TKey&, cMessageSummary&)>& row) {
  StoreLock lock;
  // The mailbox let go of without a new listing: nothing more to read.
  if (!listing.db || CurrentMailbox != listing.db) return false;
  cMessageSummary summary;
  std::string buffer;
  // listing.next carries over between calls, so rows come in batches. A row callback returning
  // false stops the loop, and a true return means keys are left to read.
  while (listing.next < listing.keys.size()) {
    const TKey& key = listing.keys[listing.next++];
    const SummaryRead read = ReadMessageSummary(*listing.db, key, listing.place, summary, buffer);
    // Reading stops at the first message that cannot be read.
    if (read == SummaryRead::Failed) return false;
    // Any result other than Read or Failed gives no row and moves on to the next key.
    if (read == SummaryRead::Read && !row(key, summary)) break;
  }
  return listing.next < listing.keys.size();
}

void CheckShownCounters(const std::string& path, int unread, int total) {
  StoreLock lock;
  cFolderNode* node = FolderTree().FindNodeByPath(path);
  if (node && CurrentMailbox && CurrentMailbox->FileName() == path &&
      (node->info.unread != unread || node->info.total != total)) {
    int count = -1;
    try {
      count = CurrentMailbox->Count();
    } catch (const std::exception&) {
    }
    // The list's total is trusted only when the engine's count agrees; a failed Count leaves -1.
    if (count == total) {
      node->info.unread = unread;
      node->info.total = total;
    } else {
      // Rows still on their way to the list: count the file itself.
      RecountMailbox(*CurrentMailbox, node);
    }
    UpdateMailboxNode(node);
  }
  // The status line is refreshed even when nothing changed.
  ShowMailboxStatus();
}

bool ShownMailboxHolds(const TKey& key) {
  StoreLock lock;
  try {
    return CurrentMailbox && CurrentMailbox->KeyExists(key);
  } catch (const std::exception&) {
    return false;
  }
}

int DeleteShownMessages(const StringList& keys) {
  std::string path;
  cFolderNode* trash = nullptr;
  {
    StoreLock lock;
    if (!CurrentMailbox || keys.empty()) return 0;
    path = CurrentMailbox->FileName();
    cFolderNode* node = FolderTree().FindNodeByPath(path);
    const std::string account = node ? AccountOfNode(node) : std::string();
    // Messages already in their account's Trash, and those outside any account, are erased
    // outright; all others go to their account's Trash. An account without a Trash node deletes
    // nothing and returns 0.
    const bool in_own_trash = node && node->Parent() && node->Parent()->info.kind == fnkAccount &&
                              node->caption == "Trash";
    if (!account.empty() && !in_own_trash) {
      trash = FindStandardMailbox(account, "Trash");
      if (!trash) return 0;
    }
  }
  // The lock is released first: the move and the erase take it themselves, and the erase may ask
  // questions without it.
  if (trash) return MoveSelectedMessages(keys, trash, true);
  return EraseMessages(path, keys, true);
}

int EraseMessages(const std::string& mailbox_path, const StringList& keys, bool ask_attachments) {
  TQDB* db = nullptr;
  if (!GetQDBForFile(mailbox_path, db)) return 0;
  // The attachment questions come before the lock is taken for the deletes.
  if (ask_attachments && GetStoreUi()) {
    std::vector<cMailMessage> with_files;
    {
      StoreLock lock;
      with_files = MessagesWithFiles(*db, keys);
    }
    AskAboutAttachments(with_files);
  }
  StoreLock lock;
  cFolderNode* node = FolderTree().FindNodeByPath(mailbox_path);
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  const bool shown = ui && IsMailboxShown(*db);
  int removed = 0, unread_removed = 0;
  for (const TKey& key : keys) {
    cMailMessage head;
    // A key whose head cannot be read is skipped; the head also tells whether the unread count
    // goes down.
    if (!GetMessage(*db, head, false, key)) continue;
    try {
      if (!db->FindKey(key)) continue;
      db->Delete();
    } catch (const std::exception& e) {
      Report(e.what(), kWhereDelete);
      // The first delete that fails ends the loop; the messages deleted before it still count.
      break;
    }
    ++removed;
    if (!head.Read) ++unread_removed;
    if (shown) ui->ListRemoveRow(key);
  }
  if (node && removed > 0) {
    // Both counters are clamped at zero.
    node->info.total = std::max(0, node->info.total - removed);
    node->info.unread = std::max(0, node->info.unread - unread_removed);
    UpdateMailboxNode(node);
  }
  if (shown) ui->ShowStatus(MailboxStatusText());
  ReleaseQDB(db);
  return removed;
}

int MarkMessages(const StringList& keys, bool read) {
  StoreLock lock;
  TQDB* db = CurrentMailbox;
  if (!db) return 0;
  cFolderNode* node = FolderTree().FindNodeByPath(db->FileName());
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  int changed = 0;
  for (const std::string& key : keys) {
    cMailMessage msg;
    // Only messages whose flag differs are rewritten; each one is freed whatever happened.
    if (!GetMessage(*db, msg, true, key)) continue;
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
    // For example, marking three messages read lowers unread by 3, and marking them unread raises
    // it by 3, with zero as the floor.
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
  if (!source || !target || !target->IsMailbox()) return 0;
  TQDB* db = nullptr;
  if (!GetQDBForFile(target->info.path, db)) return 0;
  // Last key first, as the list shows them.
  StringList reversed(keys.rbegin(), keys.rend());
  const int done = MoveMessages(*source, *db, nullptr, target, reversed, move, true);
  ReleaseQDB(db);
  return done;
}

bool CompressShownMailbox() {
  StoreLock lock;
  return CurrentMailbox && CompressMailbox(*CurrentMailbox);
}

bool ProtectShownMailbox(const std::string& password) {
  StoreLock lock;
  if (!CurrentMailbox) return false;
  try {
    SetMailboxPassword(*CurrentMailbox, password);
    return true;
  } catch (const std::exception& e) {
    Report(e.what(), " has occured while protecting a mailbox");
    return false;
  }
}

// Emptying erases the messages the mailbox held when the user asked, and
// only those: the questions come first (without the lock), then the whole
// change under one hold of the lock, so a message another thread stores
// while a question is up survives.
bool EmptyMailbox(cFolderNode* node, bool ask) {
  std::string path, caption;
  {
    StoreLock lock;
    if (!node || !node->IsMailbox()) return false;
    path = node->info.path;
    caption = node->caption;
  }
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return false;
  StringList keys;
  std::vector<cMailMessage> with_files;
  {
    StoreLock lock;
    try {
      keys = db->GetKeys();
    } catch (const std::exception& e) {
      Report(e.what(), kWhereEmpty);
      ReleaseQDB(db);
      return false;
    }
  }
  if (ask) {
    const std::string quoted = QuotedStr(caption);
    if (!AskStoreQuestion("Are you certain you wish to empty the mailbox " + quoted + "?", "Empty " + quoted)) {
      ReleaseQDB(db);
      return false;
    }
  }
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  if (ui) {
    {
      StoreLock lock;
      with_files = MessagesWithFiles(*db, keys);
    }
    AskAboutAttachments(with_files);
  }

  StoreLock lock;
  bool ok = true;
  try {
    // Nothing new: the whole file goes at once, not message by message.
    const bool unchanged = db->GetKeys() == keys;
    if (!unchanged)
      for (const TKey& key : keys)
        if (db->FindKey(key)) db->Delete();
    // For example, if 10 keys were asked about and 2 messages were stored since, the 10 are
    // deleted one by one, 2 remain and the file is packed. If nothing is left, the else branch
    // removes and recreates the file anyway.
    if (!unchanged && db->Count() > 0) {
      // Stored while a question was up: kept, the file packed around it.
      db->Pack();
    } else {
      // The engine lets go of the file before it is removed; SetFileName(path) below attaches it
      // again.
      db->SetFileName("");
      if (FileExists(path) && !RemoveFile(path)) {
        Report("Cannot delete " + path + ": " + std::strerror(errno), kWhereEmpty);
        ok = false;
      }
      // Changes kept in the journal belong to the file just removed.
      if (ok) RemoveFile(JournalPathFor(path));
      // A failed removal skips both the journal and the fresh file, so the old file stays in
      // place.
      if (ok) ok = CreateEmptyMailbox(path);
    }
  } catch (const std::exception& e) {
    Report(e.what(), kWhereEmpty);
    ok = false;
  }
  // Every holder keeps a usable engine, emptied or not.
  try {
    if (!db->FileAssigned()) db->SetFileName(path);
  } catch (const std::exception& e) {
    Report(e.what(), kWhereEmpty);
    ok = false;
  }
  // The node may have gone while a question was up.
  cFolderNode* now = FolderTree().FindNodeByPath(path);
  // The mailbox is recounted from its file whatever the outcome; `now` may be null here.
  RecountMailbox(*db, now);
  ReleaseQDB(db);
  UpdateMailboxNode(now);
  // The list is reloaded only when the emptied mailbox is the one selected.
  if (now && FolderTree().Selected() == now && ui) ui->ListReload();
  return ok;
}

bool SaveComposedMessage(const cMailMessage& msg, const std::string& target_path, bool move,
                         cStoredMessage& stored) {
  StoreLock lock;
  TQDB* db = nullptr;
  // The first save adds the message and remembers where it went; later saves change that copy in
  // place.
  if (!stored.stored) {
    if (!GetQDBForFile(target_path, db)) return false;
    TKey key;
    const bool ok = AddMessage(*db, msg, true, nullptr, key);
    ReleaseQDB(db);
    if (!ok) return false;
    stored = cStoredMessage{true, target_path, key};
    return true;
  }
  if (!GetQDBForFile(stored.path, db)) return false;
  bool ok = ChangeMessage(*db, msg, stored.key, true);
  if (!ok) {
    // The stored copy went away meanwhile (deleted or moved): store the
    // message afresh instead of losing it.
    TKey key;
    ok = AddMessage(*db, msg, true, nullptr, key);
    if (ok) stored.key = key;
  }
  ReleaseQDB(db);
  if (!ok) return false;
  // With `move`, a copy kept in another mailbox is then moved to the target, and `stored` follows
  // it there.
  if (move && target_path != stored.path) {
    TKey new_key;
    // If the move fails, `stored` still names the changed copy in its old mailbox.
    if (!MoveMessageBetweenFiles(stored.path, target_path, stored.key, new_key, true, true)) return false;
    stored.path = target_path;
    stored.key = new_key;
  }
  return true;
}

bool StoreSentMessage(const std::string& unsent_path, const TKey& key, const std::string& target_path,
                      const std::string& copy_path) {
  StoreLock lock;
  std::string path = unsent_path;
  TKey at = key;
  bool ok = true;
  if (target_path != unsent_path) {
    TKey moved;
    ok = MoveMessageBetweenFiles(unsent_path, target_path, key, moved, true, true);
    // Not moved: the copy is still made, from Unsent.
    if (ok) {
      path = target_path;
      at = moved;
    }
  }
  // Without a copy path, the result is the move's result.
  if (copy_path.empty()) return ok;
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return false;
  cMailMessage msg;
  const bool read = GetMessage(*db, msg, true, at);
  ReleaseQDB(db);
  // The copy is made from wherever the message ended up; a failed move still makes the result
  // false, even when the copy succeeds.
  ok = read && AddMessageToFile(copy_path, msg) && ok;
  FreeMessage(msg);
  return ok;
}

}  // namespace qm
