#pragma once
// The disk side of the folder tree's commands, and the entry points the
// main window calls for the mailbox it shows. Each changes the disk and the
// tree together, holds the store lock, and reports its failures (returning
// false or null) without throwing. A failed rename or move leaves the node
// with its old caption and path.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_lines.h"
#include "store/mail_message.h"
#include "store/mailbox_commands.h"
#include "store/store_ui.h"

namespace qm {

class cFolderNode;

// A copy of a branch of the folder tree for a window to show, taken under
// the store lock, so the window walks it without the lock.
struct cTreeCopy {
  const cFolderNode* node = nullptr;  // for identity only
  const cFolderNode* parent = nullptr;
  int index_in_parent = -1;
  bool expanded = false;
  bool parent_expanded = false;
  uint8_t kind = 0;
  uint8_t icon = 0;
  std::string caption;
  std::string path;
  int32_t unread = 0;
  int32_t total = 0;
  std::vector<cTreeCopy> children;
};
// The whole tree from its root; false when there is none.
bool CopyFolderTree(cTreeCopy& root);
// A node (with its branch when `with_children`); false when the node is no
// longer in the tree.
bool CopyFolderNode(const cFolderNode* node, cTreeCopy& out, bool with_children = true);

// The node new folders and mailboxes go under: the selected node, or a
// selected mailbox's parent.
cFolderNode* ParentForNewNode(cFolderNode* selected);

// Creates parent + name + ".FLD" and its node. Null when the name is not a
// plain file name or the directory cannot be made (it exists, say).
cFolderNode* NewFolder(cFolderNode* selected, const std::string& name);
// Creates an empty parent + name + ".zqf" and its node; the parent is
// expanded. Null when the mailbox exists already or cannot be made.
cFolderNode* NewMailbox(cFolderNode* selected, const std::string& name);

// Renames a folder or a mailbox that is not a standard one. Releases the
// current mailbox first. Refused (false) when the new name exists, the old
// one is gone, or a mailbox there is open elsewhere.
bool RenameNode(cFolderNode* node, const std::string& new_caption);
// A folder or a mailbox that is not a standard one: what the user may
// rename, move and drag.
bool IsMovableNode(const cFolderNode* node);
// True when MoveNodeTo would move the node into the target (not onto itself,
// below itself, into a mailbox or where it already is).
bool CanMoveNodeInto(const cFolderNode* node, const cFolderNode* target);
// Moves a folder or a non-standard mailbox into the directory of a folder,
// an account or the root, keeping its file name. A folder cannot move into
// itself or below itself.
bool MoveNodeTo(cFolderNode* node, cFolderNode* target);

// Deletes a mailbox file for good, or moves a folder or an account to the
// desktop's trash, after the question when `ask`. The first node is then
// selected. False when declined or when it fails.
bool DeleteNode(cFolderNode* node, bool ask);
// One row of the message list with the message's first part.
struct cMessageListRow {
  cMsgNodeInfo info;
  cMailMessage msg;  // first part only: no lists
};
struct cMailboxListing {
  bool ok = false;
  std::vector<cMessageListRow> rows;
  std::string window_caption;  // "Torvane Quillmar - [" + caption + "]"
};
// Opens the mailbox node as CurrentMailbox and reads every message's first
// part (stopping at the first failure); the node's counters are recounted.
cMailboxListing OpenMailboxInList(cFolderNode* node);

// The account's node, added when the tree does not have it yet.
cFolderNode* AddAccountNodeOnce(const std::string& account);

// Starts a fetch task for the account unless its Server / DoNotCheckMail is
// on and `force` is off. True when a task was started.
bool StartFetchOnAccount(const std::string& account, bool force, bool silent, bool ask_to_go_online);
// Starts a send task on the account's Unsent mailbox when it holds messages.
bool SendUnsentOfAccount(const std::string& account);

}  // namespace qm
