/*
 * Wraps the mailbox store calls the tasks need: opening and releasing mailbox handles, saving and
 * flushing under StoreLock, and adding, reading, filing and marking messages. The path-based
 * functions release their handle before returning. TaskOpenMailbox hands its handle to the caller,
 * who gives it back through TaskSaveAndRelease.
 */
#include "transport/task_store.h"

#include <exception>

#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "store/mailbox_commands.h"
#include "store/message_ref.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/tqdb.h"

namespace qm {

std::string StandardMailboxPath(const std::string& account, const std::string& name) {
  return MailDir + account + "/" + name + ".zqf";
}

TQDB* TaskOpenMailbox(const std::string& path) {
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return nullptr;
  return db;
}

// The handle is released even when Save throws, with the lock held across save and release.
void TaskSaveAndRelease(TQDB* qdb) {
  if (!qdb) return;
  StoreLock lock;
  try {
    if (qdb->FileAssigned()) qdb->Save();
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured while saving the mailbox " + QuotedStr(qdb->FileName()));
  }
  ReleaseQDB(qdb);
}

void TaskFlushMailbox(TQDB* qdb, bool whole) {
  StoreLock lock;
  // A mailbox without an assigned file is left untouched.
  if (!qdb->FileAssigned()) return;
  if (whole) qdb->Flush();
  else qdb->SyncJournal();
}

bool TaskAddMessage(TQDB* qdb, cMailMessage& msg) {
  TKey key;
  return AddMessage(*qdb, msg, true, nullptr, key);
}

bool TaskGetMessage(TQDB* qdb, const std::string& key, cMailMessage& msg) {
  return GetMessage(*qdb, msg, true, key, -1);
}

bool TaskStoreSentMessage(const std::string& source, const std::string& key, const std::string& target,
                          const std::string& copy) {
  return StoreSentMessage(source, key, target, copy);
}

void TaskMarkAnswered(const std::string& message_ref) {
  std::string path;
  std::string key;
  // An unparsable reference or a missing mailbox does nothing; FreeMessage runs whether or not the
  // message was found.
  if (!ParseMessageRef(message_ref, path, key)) return;
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return;
  cMailMessage msg;
  if (GetMessage(*db, msg, true, key, -1)) {
    msg.Answered = true;
    ChangeMessage(*db, msg, key, true);
  }
  FreeMessage(msg);
  ReleaseQDB(db);
}

void TaskRedirectMessage(const cMailMessage& msg, const std::string& account, const std::string& recipient) {
  RedirectMessage(msg, account, recipient, false);
}

StringList TaskMailboxKeys(const std::string& path) {
  StringList keys;
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return keys;
  {
    StoreLock lock;
    try {
      // A listing error is reported and yields an empty list, and the handle is still released.
      keys = db->GetKeys();
    } catch (const std::exception& e) {
      ReportError(QuotedStr(e.what()) + " has occured while listing the mailbox " + QuotedStr(path));
    }
  }
  ReleaseQDB(db);
  return keys;
}

}  // namespace qm
