/*
 * Test helpers that run mail tasks against live loopback POP3 and SMTP test servers. SetUp finds
 * both servers and takes a lock file beside each. It then empties the POP3 maildir and records how
 * many messages the SMTP sink mbox already holds, so NewlySent later returns only what this test
 * sent. A test creates accounts, seeds the maildir with TestMessage texts and queues a fetch. It
 * then checks the local mailbox files (MailboxMessages, Subjects) and what the server still holds
 * (OnServer, ServerUidls).
 */
#pragma once
// Tasks against the real loopback servers: an account pointed at Dovecot and
// aiosmtpd, messages on the server, and what ended up in the mailboxes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "accounts/account_settings.h"
#include "accounts/message_rules.h"
#include "platform/file_system.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "tasks/task_test_support.h"
#include "test_support/test_servers.h"
#include "transport/fetch_mail_task.h"
#include "transport/lite_pop3.h"
#include "transport/task_store.h"

namespace qm {

inline std::string TestMessage(const std::string& subject, const std::string& from = "Ann <ann@example.test>",
                               size_t body_bytes = 0) {
  // The Message-ID is built from the subject, so two messages with the same subject share one ID.
  std::string text = "From: " + from + "\r\nTo: quill@example.test\r\nSubject: " + subject +
                     "\r\nMessage-ID: <" + subject + "@example.test>\r\nDate: Thu, 10 Dec 2026 10:00:00 +0000\r\n\r\n" +
                     "Body of " + subject + "\r\n";
  // Padding grows in 64-byte steps (62 'x' plus CR LF), rounded up: body_bytes 100 adds two lines,
  // 128 bytes, and 0 adds none.
  for (size_t n = 0; n < body_bytes; n += 64) text += std::string(62, 'x') + "\r\n";
  return text;
}

struct StoredMessage {
  std::string key;
  cMailMessage msg;  // first part only
};

// Every message of a mailbox file (first parts), without keeping it open.
inline std::vector<StoredMessage> MailboxMessages(const std::string& path) {
  std::vector<StoredMessage> out;
  if (!FileExists(path)) return out;
  TQDB* db = nullptr;
  // A file that cannot be opened as a mailbox gives an empty list, the same as a missing file.
  if (!GetQDBForFile(path, db)) return out;
  for (int i = 0; i < db->Count(); ++i) {
    StoredMessage m;
    // Reading stops at the first message that fails, so the result can be shorter than Count().
    if (!GetMessage(*db, m.msg, true, "", i)) break;
    m.key = db->Key();
    out.push_back(m);
  }
  // The database is released before returning, so callers never hold the file open.
  ReleaseQDB(db);
  return out;
}

inline std::multiset<std::string> Subjects(const std::string& path) {
  std::multiset<std::string> out;
  for (auto& m : MailboxMessages(path)) {
    out.insert(m.msg.Subject);
    // The returned copies are freed here once their subject is taken; other callers of
    // MailboxMessages must free them the same way.
    FreeMessage(m.msg);
  }
  return out;
}

class ServerTaskTest : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    ASSERT_TRUE(GetPop3TestServer(pop3_));
    ASSERT_TRUE(GetSmtpTestServer(smtp_));
    // Both locks are taken before the maildir is cleared, so the clearing happens while this test
    // holds the server.
    pop3_lock_ = std::make_unique<ServerLock>(pop3_.maildir + "../quill-tests.lock");
    smtp_lock_ = std::make_unique<ServerLock>(smtp_.mbox + ".quill-tests.lock");
    ClearMaildir(pop3_.maildir);
    sink_before_ = ReadSinkMbox(smtp_.mbox).size();
  }
  void TearDown() override {
    TaskTest::TearDown();
    // If SetUp stopped on an ASSERT before the lock existed, the maildir is left alone.
    if (pop3_lock_) ClearMaildir(pop3_.maildir);
  }

  void MakeAccount(const std::string& name, bool leave_on_server = false,
                   const std::string& password = "") {
    cAccountSettings s;
    s.Email = name + "@example.test";
    s.POP3Addr = pop3_.host;
    s.POP3Port = std::to_string(pop3_.port);
    s.POP3UserName = pop3_.user;
    // An empty password means the server's real one; pass another to make the login fail.
    s.POP3Password = password.empty() ? pop3_.password : password;
    s.POP3Timeout = "10";
    s.SMTPAddr = smtp_.host;
    s.SMTPPort = std::to_string(smtp_.port);
    s.SMTPTimeout = "10";
    s.LeaveMailOnServer = leave_on_server;
    SaveAccount(name, s);
  }

  // An incoming rule of "Home" that moves mail whose subject contains
  // `subject` into a file that is not a mailbox, so storing it fails.
  void RouteToBrokenMailbox(const std::string& subject) {
    ForceDirectories(MailDir + "Home/");
    WriteFileAtomically(MailDir + "Home/Broken.zqf", "not a mailbox");
    cMessageRule broken;
    broken.CriteriaField = kFieldSubject;
    broken.CriteriaType = kCriteriaContains;
    broken.Criteria = subject;
    broken.ActionType = kActionMove;
    broken.MoveDestination = "Home/Broken.zqf";
    SaveRules(IncomingRulesFile("Home"), {broken});
  }
  void PutOnServer(const std::vector<std::string>& subjects) {
    for (const auto& s : subjects) AddMaildirMessage(pop3_.maildir, TestMessage(s));
  }
  // Subjects of the messages Dovecot still holds.
  std::multiset<std::string> OnServer() {
    std::multiset<std::string> out;
    // Both delivered-but-unseen and seen messages count as still on the server.
    for (const char* sub : {"new/", "cur/"})
      for (const DirEntry& e : ListDirectory(pop3_.maildir + sub)) {
        if (e.is_directory) continue;
        // An unreadable file reads as empty and is then skipped for having no Subject.
        const std::string text = TryReadFileBytes(pop3_.maildir + sub + e.name).value_or("");
        size_t at = text.find("Subject: ");
        if (at == std::string::npos) continue;
        // The value runs from after "Subject: " (9 characters) to the next CR, so "Subject:
        // one\r\n" yields "one".
        out.insert(text.substr(at + 9, text.find('\r', at) - at - 9));
      }
    return out;
  }
  // The server's unique-ids in its order (a session of its own).
  StringList ServerUidls() {
    TLitePOP3 pop;
    pop.SetServer(pop3_.host);
    pop.SetPort(pop3_.port);
    pop.SetTimeOut(10);
    StringList list;
    // Any step that fails leaves the list empty; Quit is sent in every case.
    if (pop.Connect() && pop.Login(pop3_.user, pop3_.password) && pop.GetMailboxStats()) pop.GetUIDLList(list);
    pop.Quit();
    return list;
  }
  std::vector<SinkMessage> NewlySent() {
    auto all = ReadSinkMbox(smtp_.mbox);
    // min guards against a sink that shrank below the baseline: with 5 recorded and 3 now, the
    // result is empty.
    return std::vector<SinkMessage>(all.begin() + std::min(all.size(), sink_before_), all.end());
  }

  std::string Inbox(const std::string& account = "Home") { return StandardMailboxPath(account, "Inbox"); }

  void Fetch(const std::string& account = "Home") {
    // Fetch only queues the task; nothing is fetched until the test runs the queue.
    auto* t = new cPOP3Task_FetchMail();
    t->SetTaskParams(account, false, true);
    t->QueueTask();
  }

  Pop3TestServer pop3_;
  SmtpTestServer smtp_;
  std::unique_ptr<ServerLock> pop3_lock_, smtp_lock_;
  size_t sink_before_ = 0;
};

}  // namespace qm
