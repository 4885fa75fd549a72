/*
 * Stores, reads, changes, deletes and moves messages of mailbox engines under the store lock. It
 * keeps each mailbox node's unread and total counters in step and, when asked to refresh, tells
 * the windows through StoreUi. Moving hands the work to MoveItems and then books each moved item
 * against both nodes and lists. The file-path helpers open an engine with GetQDBForFile, run the
 * engine-level call and release it. Engine exceptions are caught and reported rather than passed
 * on.
 */
#include "store/message_store.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <random>

#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "store/durable_move.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/mailbox_stats.h"
#include "store/message_summary.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/store_ui.h"

namespace qm {

namespace {

std::string ErrorText(const std::exception& e) { return QuotedStr(e.what()); }

// An explicit node wins; otherwise the node is looked up by the engine's file name, which may find
// none.
cFolderNode* NodeOf(const TQDB& db, cFolderNode* node) {
  return node ? node : FolderTree().FindNodeByPath(db.FileName());
}

// Seeded from the clocks once: seeding fills the whole state, which cost
// more than the draws each time a message was stored.
std::mt19937& KeyRandom() {
  static std::mt19937 gen(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^
      std::chrono::system_clock::now().time_since_epoch().count()));
  return gen;
}

}  // namespace

bool CreateEmptyMailbox(const std::string& path) {
  StoreLock lock;
  try {
    TQDB db;
    // The engine is given the path and then released from it, so no file stays assigned when it
    // goes out of scope.
    db.SetFileName(path);
    db.SetFileName("");
    return true;
  } catch (const std::exception& e) {
    ReportError(ErrorText(e) + " has occured when creating an empty mailbox.");
    return false;
  }
}

TKey NewMessageKey(TQDB& db) {
  StoreLock lock;
  std::mt19937& gen = KeyRandom();
  std::uniform_int_distribution<int> pick(0, kMaxMessageKeys - 1);
  // Random draws find a free key at once unless the mailbox is nearly full;
  // then a walk from a random start visits every key once.
  for (int attempt = 0; attempt < 64; ++attempt) {
    TKey key = std::to_string(pick(gen));
    if (!db.KeyExists(key)) return key;
  }
  // The walk wraps modulo kMaxMessageKeys: with a start of 7 and say 10 keys it tries 7, 8, 9, 0 …
  // 6, so a free key is found if any exists. An empty key means every key is taken.
  const int start = pick(gen);
  for (int i = 0; i < kMaxMessageKeys; ++i) {
    TKey key = std::to_string((start + i) % kMaxMessageKeys);
    if (!db.KeyExists(key)) return key;
  }
  return "";
}

bool AddMessage(TQDB& db, const cMailMessage& msg, bool refresh, cFolderNode* node, TKey& key) {
  StoreLock lock;
  // key stays empty on every failure, so callers can test it as well as the result.
  key.clear();
  try {
    std::string item = EncodeMessage(msg);
    TKey fresh = NewMessageKey(db);
    if (fresh.empty()) {
      ReportError(QuotedStr("The mailbox is full: " + db.FileName()) + " has occured in AddMessage ()");
      return false;
    }
    db.Add(item, fresh);
    key = fresh;
    // Without a node for the file the counters cannot follow; the message is
    // stored all the same.
    node = NodeOf(db, node);
    if (node) {
      ++node->info.total;
      if (!msg.Read) ++node->info.unread;
    }
    // Counters change even without refresh; refresh only decides whether the tree and the shown
    // list hear of it.
    if (refresh) {
      UpdateMailboxNode(node);
      if (IsMailboxShown(db)) {
        if (auto ui = GetStoreUi()) {
          ui->ListAddRow(cMsgNodeInfo{key, msg.Size, msg.Date}, msg);
          ui->ShowStatus(MailboxStatusText());
        }
      }
    }
    return true;
  } catch (const std::exception& e) {
    ReportError(ErrorText(e) + " has occured in AddMessage ()");
    return false;
  }
}

bool AddMessageToFile(const std::string& path, const cMailMessage& msg) {
  StoreLock lock;
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return false;
  TKey key;
  bool ok = AddMessage(*db, msg, true, nullptr, key);
  ReleaseQDB(db);
  return ok;
}

// With index -1 the message is found by key; otherwise the key is ignored and the engine goes
// straight to the index, as RecountMailbox does.
bool GetMessage(TQDB& db, cMailMessage& msg, bool with_body, const TKey& key, int index) {
  StoreLock lock;
  try {
    if (index == -1) {
      if (!db.FindKey(key)) return false;
      index = db.ItemIndex();
    }
    db.GoTo(index);
    std::string item;
    if (with_body) db.Get(item);
    else ReadFirstPart(db, item);
    cMailMessage read;
    DecodeMessage(item, with_body, read);
    // msg is assigned only after decoding succeeds, so on an exception it keeps its previous
    // contents.
    msg = read;
    return true;
  } catch (const std::exception& e) {
    ReportError(ErrorText(e) + " has occured in GetMessage ()");
    return false;
  }
}

// The node's counters are not adjusted here, even when the read flag differs.
bool ChangeMessage(TQDB& db, const cMailMessage& msg, const TKey& key, bool refresh) {
  StoreLock lock;
  try {
    if (!db.FindKey(key)) return false;
    db.Change(EncodeMessage(msg));
    if (refresh && IsMailboxShown(db))
      if (auto ui = GetStoreUi()) ui->ListRefreshRow(key, msg);
    return true;
  } catch (const std::exception& e) {
    ReportError(ErrorText(e) + " has occured while changing a message");
    return false;
  }
}

bool DeleteMessage(TQDB& db, const TKey& key, bool ask_attachments) {
  StoreLock lock;
  try {
    if (!db.FindKey(key)) return false;
    if (ask_attachments) {
      cMailMessage msg;
      if (GetMessage(db, msg, true, key)) {
        if (auto ui = GetStoreUi()) {
          // The lock is let go while the window is up so other threads can use the store. It is
          // taken again when unlock leaves scope, before FreeMessage.
          StoreUnlock unlock;
          ui->DeleteAttachmentsOf(msg);
        }
        FreeMessage(msg);
      }
      // Another thread may have moved the engine on while the window was up.
      if (!db.FindKey(key)) return false;
    }
    db.Delete();
    return true;
  } catch (const std::exception& e) {
    ReportError(ErrorText(e) + " has occured while deleting a message");
    return false;
  }
}

int MoveMessages(TQDB& source, TQDB& target, cFolderNode* source_node, cFolderNode* target_node,
                 const StringList& keys, bool move, bool refresh, bool pack_source, StringList* new_keys) {
  StoreLock lock;
  source_node = NodeOf(source, source_node);
  target_node = NodeOf(target, target_node);
  std::vector<cMovedItem> done;
  try {
    // A failure partway through is reported, but the items already listed in done are still booked
    // below, so the counters match what actually moved.
    MoveItems(source, target, keys, move, done);
  } catch (const std::exception& e) {
    ReportError(ErrorText(e) + " has occured in MoveMessage ()");
  }
  std::shared_ptr<StoreUi> ui = refresh ? GetStoreUi() : nullptr;
  const bool target_shown = ui && IsMailboxShown(target);
  const bool source_shown = ui && IsMailboxShown(source);
  int count = 0;
  for (const cMovedItem& m : done) {
    if (target_node) {
      ++target_node->info.total;
      if (!m.head.Read) ++target_node->info.unread;
    }
    if (target_shown) ui->ListAddRow(cMsgNodeInfo{m.target_key, m.head.Size, m.head.Date}, m.head);
    if (move && m.removed) {
      if (source_node) {
        // Clamped at zero so a stale counter never goes negative.
        source_node->info.total = std::max(0, source_node->info.total - 1);
        if (!m.head.Read) source_node->info.unread = std::max(0, source_node->info.unread - 1);
      }
      if (source_shown) ui->ListRemoveRow(m.source_key);
    }
    // A copy counts whenever it was added; a move counts only when the source item was removed
    // too.
    if (!move || m.removed) ++count;
    // Every added copy's key is handed back, including a move whose source item was not removed.
    if (new_keys) new_keys->push_back(m.target_key);
  }
  if (refresh) {
    UpdateMailboxNode(target_node);
    if (move) UpdateMailboxNode(source_node);
    if (target_shown || source_shown) ui->ShowStatus(MailboxStatusText());
  }
  // Packing runs only when something was moved or copied, and its failure is reported without
  // changing the count.
  if (pack_source && !done.empty()) {
    try {
      source.Pack();
    } catch (const std::exception& e) {
      ReportError(ErrorText(e) + " has occured in MoveMessage ()");
    }
  }
  return count;
}

bool MoveMessage(TQDB& source, TQDB& target, cFolderNode* source_node, TKey& new_key, bool refresh, bool move,
                 const TKey& key, cFolderNode* target_node, bool pack_source) {
  StoreLock lock;
  new_key.clear();
  bool found = false;
  try {
    found = source.KeyExists(key);
  } catch (const std::exception&) {
  }
  // The report tries to list every key the source holds; a failure while listing them only
  // shortens the text.
  if (!found) {
    std::string text = "Could not fetch message body in MoveMessage ()!\r\nKey: " + key + "\r\n\r\n";
    try {
      for (const TKey& k : source.GetKeys()) text += k + "\r\n";
    } catch (const std::exception&) {
    }
    ReportError(text);
    return false;
  }
  StringList new_keys;
  // Success means exactly one item counted, so a move that added the copy but left the source
  // returns false while new_key is still set.
  const bool ok =
      MoveMessages(source, target, source_node, target_node, StringList{key}, move, refresh, pack_source, &new_keys) ==
      1;
  if (!new_keys.empty()) new_key = new_keys.front();
  return ok;
}

bool MoveMessageBetweenFiles(const std::string& source_path, const std::string& target_path, const TKey& key,
                             TKey& new_key, bool refresh, bool move) {
  StoreLock lock;
  new_key.clear();
  TQDB* source = nullptr;
  TQDB* target = nullptr;
  if (!GetQDBForFile(source_path, source)) return false;
  if (!GetQDBForFile(target_path, target)) {
    ReleaseQDB(source);
    return false;
  }
  bool ok = MoveMessage(*source, *target, FolderTree().FindNodeByPath(source_path), new_key, refresh, move, key,
                        FolderTree().FindNodeByPath(target_path));
  ReleaseQDB(target);
  ReleaseQDB(source);
  return ok;
}

bool CompressMailbox(TQDB& db) {
  StoreLock lock;
  try {
    db.Compress();
    return true;
  } catch (const std::exception& e) {
    ReportError(ErrorText(e) + " has occured while compressing a mailbox");
    return false;
  }
}

void SetMailboxPassword(TQDB& db, const std::string& password) {
  StoreLock lock;
  db.SetPassword(password.substr(0, 255));
}

// msg is taken by value, so clearing CC and BCC and replacing To change only the copy that is
// stored.
bool RedirectMessage(cMailMessage msg, const std::string& account, const std::string& recipient, bool send_now) {
  StoreLock lock;
  if (!IsPlainName(account)) {
    ReportError(QuotedStr("There is no account " + QuotedStr(account)) + " has occured while redirecting a message");
    return false;
  }
  msg.CC.clear();
  msg.BCC.clear();
  msg.To = recipient;
  cFolderNode* node = FindStandardMailbox(account, "Unsent");
  // Without a tree node for the account's Unsent mailbox, the path is built from MailDir, and the
  // counters follow only if AddMessage finds a node by that path.
  const std::string path = node ? node->info.path : MailDir + account + "/Unsent" + kMailboxExt;
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return false;
  TKey key;
  bool ok = AddMessage(*db, msg, true, node, key);
  ReleaseQDB(db);
  // The send task starts only after the message is stored and its engine released, and only when a
  // starter is registered.
  if (ok && send_now)
    if (auto starter = GetMailTaskStarter()) starter->StartSendTask(account, path, StringList{key});
  return ok;
}

}  // namespace qm
