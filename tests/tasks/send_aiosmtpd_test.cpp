// Sending through aiosmtpd: one connection for all messages, BCC only in
// the envelope, Sent Items, outgoing rules, the answered mark, failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "accounts/message_rules.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/message_ref.h"
#include "tasks/server_task_support.h"
#include "test_support/fake_server.h"
#include "transport/send_mail_task.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using Set = std::multiset<std::string>;

cMailMessage Outgoing(const std::string& subject, const std::string& to, const std::string& bcc = "") {
  cMailMessage m;
  InitMessage(m);
  m.From = "Home <home@example.test>";
  m.FromName = "Home";
  m.FromAddress = "home@example.test";
  m.To = to;
  m.BCC = bcc;
  m.Subject = subject;
  m.MessageID = "<" + subject + "@example.test>";
  m.Read = true;
  m.Account = "Home";
  *m.Body = {"Text of " + subject};
  return m;
}

class SendTest : public ServerTaskTest {
 protected:
  std::string Unsent() { return StandardMailboxPath("Home", "Unsent"); }
  std::string SentItems() { return StandardMailboxPath("Home", "Sent Items"); }
  // Stores the message in Unsent, then frees this copy. ASSERT_TRUE in a void helper returns only
  // from the helper, so the calling test goes on after a failed store.
  void AddUnsent(cMailMessage m) {
    ASSERT_TRUE(AddMessageToFile(Unsent(), m));
    FreeMessage(m);
  }
  void SendUnsent() { SendUnsentMessages("Home"); }
  // An outgoing rule on To containing `to`: move or copy into `mailbox`.
  static cMessageRule ToRule(const std::string& to, uint8_t action, const std::string& mailbox) {
    cMessageRule rule;
    rule.CriteriaField = kFieldTo;
    rule.CriteriaType = kCriteriaContains;
    rule.Criteria = to;
    rule.ActionType = action;
    (action == kActionMove ? rule.MoveDestination : rule.CopyDestination) = mailbox;
    return rule;
  }
  // Counts blue log lines with this prefix, so "MAIL FROM" gives one per message's envelope.
  int LogCount(const std::string& prefix) {
    int n = 0;
    for (const auto& [line, colour] : host_->Window().log)
      if (colour == kLogBlue && line.rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

// Two messages on one connection: one EHLO and one QUIT for the run, with a MAIL FROM and an RSET
// per message. The BCC address appears among the RCPT recipients but nowhere in the sent content.
TEST_F(SendTest, TwoMessagesOnOneConnectionEndInSentItems) {
  MakeAccount("Home");
  AddUnsent(Outgoing("First", "ann@example.test, bob@example.test", "hidden@example.test"));
  AddUnsent(Outgoing("Second", "carl@example.test"));
  SendUnsent();
  ASSERT_TRUE(host_->RunQueued());

  const auto sent = NewlySent();
  ASSERT_EQ(sent.size(), 2u);
  // Nothing depends on the order the sink holds the two messages; the one carrying "Subject:
  // First" is picked.
  const SinkMessage& first = sent[0].content.find("Subject: First") != std::string::npos ? sent[0] : sent[1];
  EXPECT_EQ(first.mail_from, "home@example.test");
  EXPECT_EQ(first.rcpt_to, "ann@example.test, bob@example.test, hidden@example.test");
  EXPECT_EQ(first.content.find("hidden@example.test"), std::string::npos);
  EXPECT_EQ(first.content.find("BCC"), std::string::npos);

  EXPECT_EQ(LogCount("EHLO"), 1);
  EXPECT_EQ(LogCount("MAIL FROM"), 2);
  EXPECT_EQ(LogCount("RSET"), 2);
  EXPECT_EQ(LogCount("QUIT"), 1);
  const auto& statuses = host_->Window().statuses;
  // Some status line must name message 1 of 2 by ending in "' (1/2)...".
  EXPECT_NE(std::find_if(statuses.begin(), statuses.end(),
                         [](const std::string& s) { return s.find("' (1/2)...") != std::string::npos; }),
            statuses.end());
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Disconnected from SMTP server"), statuses.end());

  EXPECT_TRUE(Subjects(Unsent()).empty());
  EXPECT_EQ(Subjects(SentItems()), (Set{"First", "Second"}));
  EXPECT_EQ(host_->main_status.back(), " 2 messages(s) sent.");
  EXPECT_TRUE(host_->SoundPlayed("MailSentSound"));
}

// Each sent message is filed once: out of Unsent, into Sent Items (and a
// rule's copy mailbox), the tree's counters following the files.
TEST_F(SendTest, SentMessagesAreFiledOnceWithTheCountersKept) {
  // Copies.zqf is created before BuildFolderTree, and the node lookups below expect the tree to
  // contain it.
  MakeAccount("Home");
  ASSERT_TRUE(CreateEmptyMailbox(MailDir + "Home/Copies.zqf"));
  SaveRules(OutgoingRulesFile("Home"), {ToRule("friend", kActionCopy, "Home/Copies.zqf")});
  BuildFolderTree();
  AddUnsent(Outgoing("Plain", "ann@example.test"));
  cMailMessage unread = Outgoing("Hello", "friend@example.test");
  // The one unread message makes the counts tell the flag's path: afterwards Sent Items has 1
  // unread of 2 and Copies 1 of 1.
  unread.Read = false;
  AddUnsent(unread);
  cFolderNode* unsent = FindStandardMailbox("Home", "Unsent");
  cFolderNode* sent = FindStandardMailbox("Home", "Sent Items");
  cFolderNode* copies = FolderTree().FindNodeByPath(MailDir + "Home/Copies.zqf");
  ASSERT_TRUE(unsent && sent && copies);
  ASSERT_EQ(unsent->info.total, 2);
  SendUnsent();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(NewlySent().size(), 2u);
  EXPECT_TRUE(Subjects(Unsent()).empty());
  EXPECT_EQ(Subjects(SentItems()), (Set{"Hello", "Plain"}));
  EXPECT_EQ(Subjects(MailDir + "Home/Copies.zqf"), (Set{"Hello"}));
  // The nodes were looked up before the send, so these checks need the same tree nodes updated in
  // place.
  EXPECT_EQ(std::make_pair(unsent->info.unread, unsent->info.total), std::make_pair(0, 0));
  EXPECT_EQ(std::make_pair(sent->info.unread, sent->info.total), std::make_pair(1, 2));
  EXPECT_EQ(std::make_pair(copies->info.unread, copies->info.total), std::make_pair(1, 1));
  // Closing mailboxes and clearing the tree keeps this test's folder tree out of later tests.
  CloseAllMailboxes();
  FolderTree().Clear();
}

TEST_F(SendTest, RecipientSplitting) {
  struct Case {
    std::string to, cc, bcc;
    std::vector<std::string> expected;
  };
  // Recipients come from To, then CC, then BCC, in that order; a trailing comma or blank adds
  // nothing.
  const Case cases[] = {
      {"Ann <ann@x.test>, bob@x.test", "", "c@x.test", {"ann@x.test", "bob@x.test", "c@x.test"}},
      {"a@x.test,", "", "", {"a@x.test"}},
      {"a@x.test, ", "b@x.test", "", {"a@x.test", "b@x.test"}},
      // An empty piece is no recipient (it would be the null address).
      {"a@x.test,,b@x.test", "", "", {"a@x.test", "b@x.test"}},
      // Commas and brackets inside a quoted name do not split.
      {"\"Doe, Jane\" <jane@x.test>", "", "", {"jane@x.test"}},
      {"", "\"Bob <spy@evil.test>, Jr.\" <bob@x.test>", "", {"bob@x.test"}},
      {"", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    cMailMessage m;
    m.To = c.to;
    m.CC = c.cc;
    m.BCC = c.bcc;
    EXPECT_EQ(MessageRecipients(m), c.expected);
  }
}

// The move rule takes "Offer" into Clients instead of Sent Items, while the copy rule leaves
// "Hello" in Sent Items and adds a copy.
TEST_F(SendTest, OutgoingRulesMoveOrCopyTheSentMessage) {
  MakeAccount("Home");
  ASSERT_TRUE(CreateEmptyMailbox(MailDir + "Home/Clients.zqf"));
  ASSERT_TRUE(CreateEmptyMailbox(MailDir + "Home/Copies.zqf"));
  SaveRules(OutgoingRulesFile("Home"), {ToRule("client", kActionMove, "Home/Clients.zqf"),
                                        ToRule("friend", kActionCopy, "Home/Copies.zqf")});
  AddUnsent(Outgoing("Offer", "client@example.test"));
  AddUnsent(Outgoing("Hello", "friend@example.test"));
  SendUnsent();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(NewlySent().size(), 2u);
  EXPECT_EQ(Subjects(MailDir + "Home/Clients.zqf"), (Set{"Offer"}));
  EXPECT_EQ(Subjects(SentItems()), (Set{"Hello"}));
  EXPECT_EQ(Subjects(MailDir + "Home/Copies.zqf"), (Set{"Hello"}));
  EXPECT_TRUE(Subjects(Unsent()).empty());
}

TEST_F(SendTest, SendingFromSentItemsLeavesTheMessageThere) {
  MakeAccount("Home");
  cMailMessage m = Outgoing("Again", "ann@example.test");
  ASSERT_TRUE(AddMessageToFile(SentItems(), m));
  FreeMessage(m);
  // The task is built by hand with Sent Items as its source and every key in it; the multiset
  // check below shows exactly one "Again" remains there.
  auto* t = new cSMTPTask_SendMesage();
  t->SetTaskParams("Home", false, true);
  t->SetSourceMailbox(SentItems());
  t->AddMessageKeys(TaskMailboxKeys(SentItems()));
  t->QueueTask();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(NewlySent().size(), 1u);
  EXPECT_EQ(Subjects(SentItems()), (Set{"Again"}));
}

TEST_F(SendTest, AReplyMarksTheAnsweredMessageInAnotherAccount) {
  MakeAccount("Home");
  MakeAccount("Other");
  cMailMessage original = Outgoing("Question", "home@example.test");
  original.Account = "Other";
  ASSERT_TRUE(AddMessageToFile(Inbox("Other"), original));
  FreeMessage(original);
  auto stored = MailboxMessages(Inbox("Other"));
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_FALSE(stored[0].msg.Answered);
  FreeMessage(stored[0].msg);

  cMailMessage reply = Outgoing("Re: Question", "other@example.test");
  // SourceRef names the stored message by account, mailbox and key, so the send can find a message
  // in another account and mark it Answered.
  reply.SourceRef = "Other://Inbox/" + stored[0].key;
  AddUnsent(reply);
  SendUnsent();
  ASSERT_TRUE(host_->RunQueued());
  auto after = MailboxMessages(Inbox("Other"));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0].msg.Answered);
  FreeMessage(after[0].msg);
}

// With no keys, the task still connects and quits once, and reports 0 sent.
TEST_F(SendTest, AnEmptyKeyListConnectsAndCountsNothing) {
  MakeAccount("Home");
  auto* t = new cSMTPTask_SendMesage();
  t->SetTaskParams("Home", false, true);
  t->SetSourceMailbox(Unsent());
  t->QueueTask();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(LogCount("QUIT"), 1);
  EXPECT_TRUE(NewlySent().empty());
  EXPECT_EQ(host_->main_status.back(), " 0 messages(s) sent.");
}

// Each case resets the settings, applies one fault, runs a send, and checks the seventh error line
// and how many EHLO and QUIT lines went out. Only the missing-key case expects one of each, since
// its failure comes after the connection is made.
TEST_F(SendTest, SettingsAndLoadFailures) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> keys;
    std::string error;
    int helos;
  };
  const Case cases[] = {
      {"authentication without a user name",
       [] {
         IniFile ini(AccountSettingsFile("Home"));
         ini.WriteBool("SMTP", "Authentificate", true);
         ini.WriteString("SMTP", "Password", "1,2");
       },
       {},
       "Invalid server settings!",
       0},
      {"no server", [] { IniFile(AccountSettingsFile("Home")).WriteString("SMTP", "Addr", ""); }, {},
       "Invalid server settings!", 0},
      {"a source mailbox that is no mailbox",
       [] { WriteFileAtomically(StandardMailboxPath("Home", "Unsent"), "not a mailbox at all"); }, {"1"},
       "Could not open mailbox '" + StandardMailboxPath("Home", "Unsent") + "'", 0},
      {"a key that is not there", [] { RemoveFile(StandardMailboxPath("Home", "Unsent")); }, {"24999"},
       "Could not load message (key: '24999') from file " + StandardMailboxPath("Home", "Unsent"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the settings file first gives every case fresh settings, so no earlier case's
    // change carries over.
    RemoveFile(AccountSettingsFile("Home"));
    MakeAccount("Home");
    c.prepare();
    // Clearing windows makes Window() below refer to the window this case's run creates.
    host_->windows.clear();
    auto* t = new cSMTPTask_SendMesage();
    t->SetTaskParams("Home", false, true);
    t->SetSourceMailbox(Unsent());
    t->AddMessageKeys(c.keys);
    t->QueueTask();
    ASSERT_TRUE(host_->RunQueued());
    TaskWindowRecord& w = host_->Window();
    // Checked before errors[6] is indexed.
    ASSERT_GE(w.errors.size(), 7u);
    EXPECT_EQ(w.errors[6], c.error);
    EXPECT_EQ(LogCount("EHLO"), c.helos);
    EXPECT_EQ(LogCount("QUIT"), c.helos);
    EXPECT_TRUE(TasksWindow->Close());
  }
}

TEST_F(SendTest, ARefusedRecipientFailsTheSendAndKeepsTheMessage) {
  // aiosmtpd takes every address, so a scripted server refuses one.
  FakeServer server([](FakePeer& peer) {
    peer.Send("220 fake ready\r\n");
    // Refuses any RCPT for an address beginning "bob@" with 550, answers 250 to everything else,
    // and ends after QUIT.
    while (auto line = peer.ReadLine()) {
      if (line->rfind("RCPT TO:<bob@", 0) == 0) peer.Send("550 5.1.1 No such user\r\n");
      else if (line->rfind("QUIT", 0) == 0) {
        peer.Send("221 Bye\r\n");
        return;
      } else peer.Send("250 OK\r\n");
    }
  });
  MakeAccount("Home");
  IniFile(AccountSettingsFile("Home")).WriteInteger("SMTP", "Port", server.port());
  AddUnsent(Outgoing("Refused", "ann@example.test, bob@example.test"));
  SendUnsent();
  ASSERT_TRUE(host_->RunQueued());
  TaskWindowRecord& w = host_->Window();
  EXPECT_NE(std::find_if(w.errors.begin(), w.errors.end(),
                         [](const std::string& l) { return l.rfind("(Type 8) 550 5.1.1 No such user", 0) == 0; }),
            w.errors.end())
      << ::testing::PrintToString(w.errors);
  EXPECT_NE(std::find(w.errors.begin(), w.errors.end(), "Send mail failed!"), w.errors.end());
  EXPECT_EQ(w.LastState(0), kTaskFailed);
  // The refused send keeps the message in Unsent and puts nothing in Sent Items, and the
  // connection is still closed with one QUIT.
  EXPECT_EQ(Subjects(Unsent()), (Set{"Refused"}));
  EXPECT_TRUE(Subjects(SentItems()).empty());
  EXPECT_EQ(LogCount("QUIT"), 1);
}

// With only POP3 logging on, no SMTP.log appears, though the window log still shows the SMTP
// commands.
TEST_F(SendTest, SmtpLogIsNotWrittenWhenOnlyPopLoggingIsOn) {
  OptionsIni->WriteBool("Logging", "POP3", true);
  MakeAccount("Home");
  AddUnsent(Outgoing("Logged", "ann@example.test"));
  SendUnsent();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(NewlySent().size(), 1u);
  EXPECT_FALSE(FileExists(AppDir + "SMTP.log"));
  EXPECT_GT(LogCount("MAIL FROM"), 0);
}

TEST_F(SendTest, SendUnsentAfterFetchRunsInTheSameRun) {
  OptionsIni->WriteBool("Options", "SendUnsentAfterFetch", true);
  MakeAccount("Home");
  PutOnServer({"incoming"});
  AddUnsent(Outgoing("Outgoing", "ann@example.test"));
  // on_send_all_unsent queues a real send when the fetch asks for one. The send joins the same
  // window as row 1, and the main status combines both counts.
  host_->on_send_all_unsent = [] { SendAllUnsentMessages(); };
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(host_->send_all_unsent, 1);
  ASSERT_EQ(host_->Window().rows.size(), 2u);
  EXPECT_EQ(host_->Window().rows[1].name, "Send mail");
  EXPECT_EQ(NewlySent().size(), 1u);
  EXPECT_EQ(host_->main_status.back(), " 1 new message(s), 1 messages(s) sent.");
}

}  // namespace
}  // namespace qm
