#pragma once
// What the tasks use of the mailbox store, in one place: the store's own
// operations, called with its lock held where a task needs a sequence of
// engine calls to stay whole.
#include <string>

#include "platform/text_lines.h"
#include "store/mail_message.h"

namespace qm {

class TQDB;

// MailDir + account + "/" + name + ".zqf" (the standard mailboxes).
std::string StandardMailboxPath(const std::string& account, const std::string& name);

// GetQDBForFile; nullptr on failure (reported by the store).
TQDB* TaskOpenMailbox(const std::string& path);
// Save, then ReleaseQDB. Never throws; failures are reported.
void TaskSaveAndRelease(TQDB* qdb);
// Makes what was added survive a crash now: Flush, or with `whole` false
// only the sync of its journal, leaving the mailbox file to the end of the
// work. Throws the engine's error.
void TaskFlushMailbox(TQDB* qdb, bool whole = true);
// AddMessage with refresh and no mailbox node.
bool TaskAddMessage(TQDB* qdb, cMailMessage& msg);
// GetMessage by key with body.
bool TaskGetMessage(TQDB* qdb, const std::string& key, cMailMessage& msg);
// Files a sent message: out of `source` into `target` (nothing when they are
// one file), a copy into `copy` when not empty (StoreSentMessage).
bool TaskStoreSentMessage(const std::string& source, const std::string& key, const std::string& target,
                          const std::string& copy);
// Sets Answered on the message a reference names; nothing when it is gone.
void TaskMarkAnswered(const std::string& message_ref);
// RedirectMessage without sending now.
void TaskRedirectMessage(const cMailMessage& msg, const std::string& account,
                         const std::string& recipient);
// The keys of a mailbox file (empty when it cannot be opened).
StringList TaskMailboxKeys(const std::string& path);

}  // namespace qm
