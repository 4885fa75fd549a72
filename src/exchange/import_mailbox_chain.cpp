/*
 * Keeps one mailbox of a numbered chain open at a time and moves to the next number when the open
 * one reaches capacity. Open visits every existing sibling once to collect message identities,
 * which Contains checks and Add extends. Leaving a mailbox flushes and releases it, and the
 * destructor does the same for the last one.
 */
#include "exchange/import_mailbox_chain.h"

#include <cmath>
#include <exception>

#include "exchange/mail_places.h"
#include "platform/file_system.h"
#include "shell/report_error.h"
#include "store/folder_tree_scan.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/tqdb.h"
#include "transport/task_store.h"

namespace qm {

std::string MessageIdentity(const cMailMessage& msg) {
  // Date is scaled by 86400 and rounded, so 45000.5 gives 3888043200 and tiny floating differences
  // do not split one message into two; a byte 0x01 keeps the fields apart.
  const long long seconds = std::llround(msg.Date * 86400.0);
  std::string id = msg.MessageID + '\x01' + std::to_string(seconds) + '\x01' + std::to_string(msg.Size);
  if (msg.MessageID.empty()) id += '\x01' + msg.Subject + '\x01' + msg.From;
  return id;
}

cImportMailboxChain::cImportMailboxChain(const std::string& dir, const std::string& name, int capacity)
    : dir_(dir), name_(name), capacity_(capacity) {}

cImportMailboxChain::~cImportMailboxChain() { Close(); }

std::string cImportMailboxChain::PathOf(int index) const {
  // Index 1 is the bare name, and later indexes add a space and a number: dir "/m/", name "Inbox"
  // and index 3 give "/m/Inbox 3" plus the mailbox extension.
  return dir_ + name_ + (index > 1 ? " " + std::to_string(index) : "") + kMailboxExt;
}

bool cImportMailboxChain::OpenIndex(int index, bool create) {
  Release();
  const std::string path = PathOf(index);
  if (create && !EnsureMailbox(path)) return false;
  TQDB* db = TaskOpenMailbox(path);
  if (!db) return false;
  db_ = db;
  index_ = index;
  path_ = path;
  StoreLock lock;
  count_ = db_->Count();
  return true;
}

bool cImportMailboxChain::Open() {
  if (!EnsureMailFolder(dir_)) return false;
  int last = 1;
  while (FileExists(PathOf(last + 1))) ++last;
  for (int i = 1; i <= last; ++i) {
    if (!OpenIndex(i, true)) return false;
    for (int n = 0; n < count_; ++n) {
      cMailMessage msg;
      if (GetMessage(*db_, msg, false, "", n)) known_.insert(MessageIdentity(msg));
    }
  }
  return true;
}

bool cImportMailboxChain::Add(const cMailMessage& msg, const std::string& identity) {
  if (!db_) return false;
  while (count_ >= capacity_)
    if (!OpenIndex(index_ + 1, true)) return false;
  TKey key;
  // Rows appear one by one only in the mailbox the user is looking at.
  bool shown;
  {
    StoreLock lock;
    shown = CurrentMailbox == db_;
  }
  if (!AddMessage(*db_, msg, shown, nullptr, key)) return false;
  ++count_;
  dirty_ = true;
  known_.insert(identity);
  return true;
}

void cImportMailboxChain::Flush() {
  if (!db_ || !dirty_) return;
  try {
    TaskFlushMailbox(db_);
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured while saving the mailbox " + QuotedStr(path_));
  }
  // The flag is cleared even when the save failed and was reported, so the next Flush does nothing
  // until another Add.
  dirty_ = false;
  RefreshMailboxNode(path_);
}

void cImportMailboxChain::Release() {
  if (!db_) return;
  // Another holder (the mailbox shown in the main window) keeps the engine
  // open, so the release alone would not write the file.
  Flush();
  TaskSaveAndRelease(db_);
  db_ = nullptr;
  RefreshMailboxNode(path_);
}

void cImportMailboxChain::Close() { Release(); }

}  // namespace qm
