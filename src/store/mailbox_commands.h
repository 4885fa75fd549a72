#pragma once
// The user's changes to mailboxes, as commands. A command gets its answers
// first (the caller asks, or the command asks through StoreUi before it
// takes the lock), then makes the whole change under one hold of the store
// lock. The shared engines journal every change, so it is on disk when the
// command returns; the folder tree's counters follow, and the windows hear
// what changed through StoreUi (rows added, refreshed or removed, the status
// line, the tree node). The windows and the command line change mailboxes
// only through these and never take the store lock themselves.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/text_lines.h"
#include "store/mail_message.h"
#include "store/message_summary.h"
#include "store/tqdb.h"

namespace qm {

class cFolderNode;

// --- Reading ---------------------------------------------------------------
// One message of the mailbox shown (CurrentMailbox); false when there is
// none or it does not hold the key.
bool ReadShownMessage(const TKey& key, cMailMessage& msg, bool with_body);
bool ShownMailboxHolds(const TKey& key);

// What a window needs of a tree node, read under the lock.
struct cNodeView {
  bool valid = false;
  uint8_t kind = 0;
  std::string caption;
  std::string path;
  std::string account;        // the account the node belongs to, or ""
  bool is_root = false;
  bool is_standard = false;   // one of an account's standard mailboxes
  bool IsMailbox() const;
};
cNodeView ViewOfNode(const cFolderNode* node);

// The reference of a message of a node ("" without a node).
std::string MessageRefOf(const cFolderNode* node, const TKey& key);
// The file of the mailbox shown, or "".
std::string ShownMailboxPath();
// True while a store operation of the calling thread is under way (long
// engine work lets the windows paint meanwhile): readers wait for its end.
bool StoreBusyOnThisThread();

// --- Showing a mailbox in the list --------------------------------------------
enum class ShowResult { Shown, NeedsPassword, Failed };
// A mailbox being read into the list a piece at a time. The keys are those
// of the moment it was shown: a message stored later reaches the list as a
// new row, one removed meanwhile is just not found.
struct cShownListing {
  TQDB* db = nullptr;
  StringList keys;
  size_t next = 0;
  int place = 0;  // where keys[next] is expected in the file
};
// Makes `path` the mailbox shown (CurrentMailbox) and takes its keys in one
// hold of the store lock, so a message another thread stores is either among
// the keys or announced as a row afterwards, never both nor neither. Never
// asks: a protected mailbox nobody holds open gives NeedsPassword unless
// `password` comes with the call (AskShownMailboxPassword first, without
// the lock). Failed is reported by the store.
ShowResult ShowMailbox(const std::string& path, const std::optional<std::string>& password,
                       cShownListing& listing);
// The mailbox password prompt through StoreUi; false when it is cancelled.
// Call it holding no lock.
bool AskShownMailboxPassword(std::string& password);
// Reads the summaries of the next keys under one hold of the lock, handing
// each to `row` until it returns false. False when the listing is over: no
// key left, a message that cannot be read, or the mailbox is no longer the
// one shown.
bool ReadShownSummaries(cShownListing& listing, const std::function<bool(const TKey&, cMessageSummary&)>& row);
// The list has read every message of the mailbox shown and holds `unread`
// and `total`. Counters that differ are put right: from the list's count
// while the mailbox still holds `total` messages (it has just read them
// all), else by a recount. The status line follows.
void CheckShownCounters(const std::string& path, int unread, int total);

// --- Messages of the mailbox shown ------------------------------------------
// The Delete command: into the account's Trash, or erased for good in that
// Trash and in mailboxes outside the accounts (after the delete-attachments
// window for each message that has files). Returns how many left the mailbox.
int DeleteShownMessages(const StringList& keys);

// Erases messages of a mailbox for good. With `ask_attachments` the
// delete-attachments window comes first for each message that has files,
// before anything is deleted and without the lock; messages stored meanwhile
// are left alone. Rows, counters and the status line follow.
int EraseMessages(const std::string& mailbox_path, const StringList& keys, bool ask_attachments);

// Marks messages of the mailbox shown read or unread; only those that change
// are rewritten. Returns how many changed; the node's unread count follows.
int MarkMessages(const StringList& keys, bool read);

// Copies or moves messages of the mailbox shown to a mailbox node, last key
// first; moved rows leave the list. Returns how many succeeded.
int MoveSelectedMessages(const StringList& keys, cFolderNode* target, bool move);

// The mailbox menu on the mailbox shown: compress it; protect it with a
// password, or remove the protection with an empty one.
bool CompressShownMailbox();
bool ProtectShownMailbox(const std::string& password);

// --- Whole mailboxes ---------------------------------------------------------
// Empties a mailbox (after its question when `ask`), offering to delete each
// message's attachments; every holder keeps a usable engine.
bool EmptyMailbox(cFolderNode* node, bool ask);

// --- Compose ------------------------------------------------------------------
// Where a compose window's message is stored, once it is.
struct cStoredMessage {
  bool stored = false;
  std::string path;
  TKey key;
};
// Saves a composed message into `target_path` (Unfinished or Unsent): a new
// message is added; one stored before is rewritten in place and, with
// `move`, moved into the target when it lies elsewhere. A stored copy that
// went away meanwhile is stored afresh rather than lost. `stored` follows.
bool SaveComposedMessage(const cMailMessage& msg, const std::string& target_path, bool move,
                         cStoredMessage& stored);

// --- After a send ---------------------------------------------------------------
// The sent message leaves `unsent_path` for `target_path` (Sent Items or an
// outgoing rule's mailbox) by a move that a crash cannot lose, unless the two
// are one file; with `copy_path` a copy of it is added there as well. One
// hold of the lock, on disk when it returns; counters and windows follow.
// False (reported) when the message could not be filed.
bool StoreSentMessage(const std::string& unsent_path, const TKey& key, const std::string& target_path,
                      const std::string& copy_path = std::string());

}  // namespace qm
