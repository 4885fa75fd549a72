// Fetching from Dovecot: with and without leaving mail on the server,
// selected numbers, rules, the size prompt, the password prompt and failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "accounts/block_sender.h"
#include "accounts/message_rules.h"
#include "tasks/server_task_support.h"
#include "transport/fetch_mail_task.h"
#include "transport/uidl_list.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using Set = std::multiset<std::string>;

class FetchTest : public ServerTaskTest {
 protected:
  bool StatusSeen(const std::string& text) {
    for (const auto& s : host_->Window().statuses)
      if (s == text) return true;
    return false;
  }
  bool Sent(const std::string& command) {
    for (const auto& [line, colour] : host_->Window().log)
      if (colour == kLogBlue && line.rfind(command, 0) == 0) return true;
    return false;
  }
};

// Without leaving mail on the server, every message is stored in the Inbox and deleted, so the
// server ends empty while the unique-id list still holds all three ids.
TEST_F(FetchTest, WithoutLeavingMailEverythingIsStoredAndDeleted) {
  MakeAccount("Home");
  PutOnServer({"one", "two", "three"});
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(Subjects(Inbox()), (Set{"one", "two", "three"}));
  EXPECT_TRUE(OnServer().empty());
  // Stored messages are known by unique-id even so (until the server no
  // longer lists them), in case the deletions never got committed.
  EXPECT_EQ(LoadUIDLList("Home").size(), 3u);
  // The counter reaching "#3 out of 3" shows every message went through the fetch loop, not just
  // the first.
  EXPECT_TRUE(StatusSeen("Fetching message #3 out of 3"));
  EXPECT_TRUE(StatusSeen("Fetch mail task done..."));
  EXPECT_TRUE(Sent("UIDL"));
  // The main status text begins with a space; the comparison must keep it.
  EXPECT_EQ(host_->main_status.back(), " 3 new message(s)");
  // All three messages make a single notice with Count 3; its Subject may be any of them, so the
  // test accepts whichever one the run chose.
  ASSERT_EQ(host_->new_mail_notes.size(), 1u) << "one desktop notice for the run";
  EXPECT_EQ(host_->new_mail_notes[0].Count, 3);
  EXPECT_EQ(host_->new_mail_notes[0].MailboxPath, Inbox());
  EXPECT_TRUE((Set{"one", "two", "three"}).count(host_->new_mail_notes[0].Subject));
  EXPECT_FALSE(host_->new_mail_notes[0].From.empty());
  EXPECT_EQ(host_->Window().LastState(0), kTaskDone);
  // The mailbox view is repainted once for the whole run, not once per message.
  EXPECT_EQ(host_->repaints, 1);
  // Each stored copy must be marked with its account, complete and unread; FreeMessage releases
  // what MailboxMessages handed back.
  for (auto& m : MailboxMessages(Inbox())) {
    EXPECT_EQ(m.msg.Account, "Home");
    EXPECT_TRUE(m.msg.Complete);
    EXPECT_FALSE(m.msg.Read);
    FreeMessage(m.msg);
  }
}

TEST_F(FetchTest, EachMessageIsParsedAloneAndTemporaryFilesGoUnlessKept) {
  // Counts only plain files in TempDir, so directories created or left there do not change the
  // comparison.
  auto temp_files = [] {
    size_t n = 0;
    for (const DirEntry& e : ListDirectory(TempDir)) n += e.is_directory ? 0 : 1;
    return n;
  };
  const size_t before = temp_files();
  MakeAccount("Home");
  // A large message first: the next one must not see what is left of it.
  AddMaildirMessage(pop3_.maildir, TestMessage("large", "Ann <ann@example.test>", 300000));
  PutOnServer({"small", "tiny"});
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(Subjects(Inbox()), (Set{"large", "small", "tiny"}));
  for (auto& m : MailboxMessages(Inbox())) {
    const StringList& body = *m.msg.Body;
    // A small message must have exactly one body line, "Body of <subject>"; any line left over
    // from the 300000-byte message would make this fail.
    if (m.msg.Subject != "large") EXPECT_EQ(body, StringList{"Body of " + m.msg.Subject}) << m.msg.Subject;
    else EXPECT_GT(body.size(), 4000u);
    FreeMessage(m.msg);
  }
  EXPECT_EQ(temp_files(), before) << "the fetch left temporary files behind";

  // With DeleteTempFiles off, the next fetch of two messages must leave exactly two more files
  // than the baseline.
  OptionsIni->WriteBool("Options", "DeleteTempFiles", false);
  PutOnServer({"kept one", "kept two"});
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(temp_files(), before + 2) << "kept temporary files are one per message";
}

// Without TLS too Dovecot is asked for the next messages while one is stored.
// A run that stops halfway (a mailbox that cannot take the message) deletes
// exactly what it stored; what was asked for ahead stays on the server.
TEST_F(FetchTest, ARunStoppingWithCommandsAheadDeletesOnlyWhatItStored) {
  MakeAccount("Home");
  // The fourth message is routed to a mailbox that cannot take it, so storing fails at m4.
  RouteToBrokenMailbox("m4");
  PutOnServer({"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"});
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(host_->Window().LastState(0), kTaskFailed);
  EXPECT_TRUE(Sent("CAPA"));
  // RETR 6 was already sent while m4 was being stored, so the client was two retrievals ahead when
  // the run stopped.
  EXPECT_TRUE(Sent("RETR 6")) << "asked for ahead of the message that failed";
  // m1 to m3 were stored and deleted; m5 and m6 were retrieved but never stored, so they stay on
  // the server with m4, m7 and m8.
  EXPECT_EQ(Subjects(Inbox()), (Set{"m1", "m2", "m3"}));
  EXPECT_EQ(OnServer(), (Set{"m4", "m5", "m6", "m7", "m8"}));
}

TEST_F(FetchTest, LeavingMailSkipsKnownUniqueIdsAndRecordsAllInServerOrder) {
  MakeAccount("Home", /*leave_on_server=*/true);
  PutOnServer({"one", "two", "three"});
  const StringList uidls = ServerUidls();
  ASSERT_EQ(uidls.size(), 3u);
  // Known ids compare ignoring case; one no longer on the server is forgotten.
  std::string known = uidls[1];
  // The id is upper-cased so that it matches the server's id only when case is ignored.
  for (char& c : known) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // "gone-long-ago" is not listed by the server, so the run should drop it from the saved list.
  SaveUIDLList("Home", {"gone-long-ago", known});

  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(Subjects(Inbox()), (Set{"one", "three"}));
  EXPECT_EQ(OnServer(), (Set{"one", "two", "three"}));
  // Message #2 is the one whose id was saved, so it is skipped, leaving two new messages.
  EXPECT_TRUE(host_->Window().LogHas("Message #2 previously downloading, skipping..."));
  EXPECT_EQ(host_->Window().log.back().first, "");
  // The saved list follows server order and keeps the upper-case spelling already stored for
  // message 2, while the id the server no longer lists is gone.
  EXPECT_THAT(LoadUIDLList("Home"), ElementsAre(uidls[0], known, uidls[2]));
  EXPECT_EQ(host_->main_status.back(), " 2 new message(s)");

  // The next check finds nothing new.
  host_->windows.clear();
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(Subjects(Inbox()), (Set{"one", "three"}));
  EXPECT_EQ(host_->main_status.back(), " No new messages");
}

// On an empty server the session goes straight to QUIT: no UIDL is sent and no unique-id file is
// written, even with mail left on the server.
TEST_F(FetchTest, AnEmptyServerSaysNoNewMessages) {
  MakeAccount("Home", true);
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_TRUE(StatusSeen("No new messages"));
  EXPECT_TRUE(host_->new_mail_notes.empty());
  EXPECT_TRUE(Sent("QUIT"));
  EXPECT_FALSE(Sent("UIDL"));
  EXPECT_FALSE(FileExists(UIDLFile("Home")));
  // No fetch completed its work: the run has nothing to summarise.
  EXPECT_EQ(host_->main_status.back(), " Tasks done");
}

TEST_F(FetchTest, SelectedNumbersAreFetchedInListOrderAndRecorded) {
  MakeAccount("Home", true);
  PutOnServer({"one", "two", "three"});
  const StringList uidls = ServerUidls();
  ASSERT_EQ(uidls.size(), 3u);
  auto* t = new cPOP3Task_FetchMail();
  t->SetTaskParams("Home", false, true);
  // Numbers are taken in the order given (3, then 1); "x" is logged and skipped rather than
  // failing the run.
  t->SetFetchSelected(true, {"3", "1", "x"});
  t->QueueTask();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(Subjects(Inbox()), (Set{"one", "three"}));
  EXPECT_EQ(OnServer(), (Set{"one", "two", "three"}));
  // With explicit numbers the message count is not asked for.
  EXPECT_FALSE(Sent("STAT"));
  EXPECT_TRUE(Sent("RETR 3"));
  EXPECT_TRUE(StatusSeen("Fetching message #2 out of 3"));
  EXPECT_TRUE(host_->Window().LogHas("Entry 'x' is not a message number, skipping..."));
  // Downloaded ones are known, so the next check does not fetch them again.
  EXPECT_THAT(LoadUIDLList("Home"), ElementsAre(uidls[0], uidls[2]));
  EXPECT_EQ(host_->Window().LastState(0), kTaskDone);
}

TEST_F(FetchTest, IncomingRulesDecideWhereMailGoesAndWhatStaysOnTheServer) {
  MakeAccount("Home");
  ASSERT_TRUE(CreateEmptyMailbox(MailDir + "Home/Work.zqf"));
  // Builds a rule that fires when the subject contains the word and takes the given action.
  auto rule = [](uint8_t action, const std::string& word) {
    cMessageRule r;
    r.CriteriaField = kFieldSubject;
    r.CriteriaType = kCriteriaContains;
    r.Criteria = word;
    r.ActionType = action;
    return r;
  };
  // This move destination does not exist: "lost mail" stays in the Inbox and Gone.zqf is never
  // created.
  cMessageRule to_missing = rule(kActionMove, "lost");
  to_missing.MoveDestination = "Home/Gone.zqf";
  cMessageRule to_work = rule(kActionMove, "report");
  to_work.MoveDestination = "Home/Work.zqf";
  // A copy leaves the message in the Inbox as well, so "minutes" turns up in both mailboxes.
  cMessageRule copy = rule(kActionCopy, "minutes");
  copy.CopyDestination = "Home/Work.zqf";
  cMessageRule printed = rule(kActionPrint, "invoice");
  cMessageRule forward = rule(kActionForward, "forward");
  forward.ForwardAddress = "boss@example.test";
  SaveRules(IncomingRulesFile("Home"),
            {to_missing, to_work, copy, rule(kActionLeaveOnServer, "keep"), rule(kActionIgnore, "ignore"),
             printed, forward});
  // "&Block sender" appends its rule behind the others.
  cMailMessage spam;
  InitMessage(spam);
  spam.FromAddress = "spam@junk.test";
  spam.Account = "Home";
  // The block rule is built from the sender address of a message that is made up and then
  // released.
  AppendRule(IncomingRulesFile("Home"), MakeBlockSenderRule(spam));
  FreeMessage(spam);

  PutOnServer({"lost mail", "weekly report", "keep me", "ignore me", "minutes", "invoice", "forward this"});
  AddMaildirMessage(pop3_.maildir, TestMessage("buy now", "Spam <spam@junk.test>"));
  Fetch();
  ASSERT_TRUE(host_->RunQueued());

  // Missing from the Inbox: "weekly report" (moved), "ignore me" (ignored) and "buy now"
  // (blocked).
  EXPECT_EQ(Subjects(Inbox()), (Set{"lost mail", "keep me", "minutes", "invoice", "forward this"}));
  EXPECT_EQ(Subjects(MailDir + "Home/Work.zqf"), (Set{"weekly report", "minutes"}));
  EXPECT_FALSE(FileExists(MailDir + "Home/Gone.zqf"));
  // Kept on the server: the "leave" rule and the ignored one; the blocked
  // sender's message is deleted without being stored.
  EXPECT_EQ(OnServer(), (Set{"keep me", "ignore me"}));
  EXPECT_THAT(host_->printed, ElementsAre("invoice"));
  // The forward rule queues a new message to the forward address in the account's Unsent mailbox.
  auto unsent = MailboxMessages(StandardMailboxPath("Home", "Unsent"));
  ASSERT_EQ(unsent.size(), 1u);
  EXPECT_EQ(unsent[0].msg.To, "boss@example.test");
  FreeMessage(unsent[0].msg);
  // Six were stored: lost mail, weekly report, keep me, minutes, invoice and forward this; the
  // ignored and the blocked messages are not counted.
  EXPECT_EQ(host_->main_status.back(), " 6 new message(s)");
}

TEST_F(FetchTest, TheSizePromptAnswersSkipEraseAndFetch) {
  MakeAccount("Home");
  // With a 1 KB threshold, only the three 2000-byte messages are asked about; "small" passes
  // without a prompt.
  OptionsIni->WriteBool("Options", "FetchSizeLimitExists", true);
  OptionsIni->WriteInteger("Options", "PromptSizeThreshold", 1);
  AddMaildirMessage(pop3_.maildir, TestMessage("small"));
  for (const char* s : {"big skip", "big erase", "big fetch"})
    AddMaildirMessage(pop3_.maildir, TestMessage(s, "Ann <ann@example.test>", 2000));
  // Answers are used in prompt order: skip keeps "big skip" on the server, erase deletes "big
  // erase" unstored, and fetch stores "big fetch".
  host_->size_answers = {TSizePromptAnswer::SkipIt, TSizePromptAnswer::EraseFromServer, TSizePromptAnswer::Fetch};
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  ASSERT_EQ(host_->size_prompts.size(), 3u);
  EXPECT_EQ(host_->size_prompts[0].Subject, "big skip");
  EXPECT_EQ(host_->size_prompts[0].ThresholdKB, 1);
  // The prompt reports the size in bytes, above the 1024 bytes of a 1 KB threshold.
  EXPECT_GT(host_->size_prompts[0].Size, 1024);
  EXPECT_EQ(Subjects(Inbox()), (Set{"small", "big fetch"}));
  EXPECT_EQ(OnServer(), (Set{"big skip"}));
  EXPECT_EQ(host_->main_status.back(), " 2 new message(s)");
}

// With mail left on the server, the skipped message's id is recorded, so the second fetch neither
// prompts nor downloads it.
TEST_F(FetchTest, ASkippedMessageLeftOnTheServerIsNotOfferedAgain) {
  MakeAccount("Home", true);
  OptionsIni->WriteBool("Options", "FetchSizeLimitExists", true);
  OptionsIni->WriteInteger("Options", "PromptSizeThreshold", 1);
  AddMaildirMessage(pop3_.maildir, TestMessage("big", "Ann <ann@example.test>", 3000));
  host_->size_answers = {TSizePromptAnswer::SkipIt};
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(host_->size_prompts.size(), 1u);
  EXPECT_TRUE(Subjects(Inbox()).empty());
  EXPECT_EQ(LoadUIDLList("Home").size(), 1u);
}

TEST_F(FetchTest, ABlankPasswordIsAskedForAndNeverSaved) {
  MakeAccount("Home");
  // Blanks the stored POP3 password so the task must ask for one.
  IniFile(AccountSettingsFile("Home")).WriteString("POP3", "Password", "");
  PutOnServer({"one"});
  host_->password_answer = pop3_.password;
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_THAT(host_->password_prompts,
              ElementsAre("POP3 password: The password for this server is blank. Please enter it now"));
  EXPECT_EQ(Subjects(Inbox()), (Set{"one"}));
  // The typed password is used only for this run; the account still holds a blank one.
  EXPECT_EQ(LoadAccount("Home").POP3Password, "");

  // Cancelled: the settings are invalid and nothing is sent.
  host_->password_answer.reset();
  host_->windows.clear();
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(host_->Window().errors[6], "Invalid server settings!");
  // An empty log shows no connection or command was attempted.
  EXPECT_TRUE(host_->Window().log.empty());
}

TEST_F(FetchTest, AFailedFetchStopsTheQueue) {
  struct Case {
    const char* what;
    std::string password;
    std::string server;
    std::string error;
  };
  // The first case reaches the real server with a wrong password; the second points the account at
  // a port where nothing listens.
  const Case cases[] = {
      {"wrong password", "not-the-password", "", "Authentication rejected"},
      {"nobody listening", "", "closed-port", "Could not connect!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeAccount("Home", false, c.password);
    if (!c.server.empty()) {
      // A port on loopback where nothing listens.
      IniFile ini(AccountSettingsFile("Home"));
      ini.WriteString("POP3", "Addr", "127.0.0.1");
      ini.WriteInteger("POP3", "Port", 1);
    }
    PutOnServer({"one"});
    host_->windows.clear();
    Fetch();
    // A note is queued behind the fetch; an empty Order() shows the failure stopped the queue
    // before it ran.
    Queue("Home", Note(c.what));
    ASSERT_TRUE(host_->RunQueued());
    EXPECT_TRUE(Order().empty());
    TaskWindowRecord& w = host_->Window();
    EXPECT_EQ(w.LastState(0), kTaskFailed);
    // The note stays in the queued state only.
    EXPECT_THAT(w.States(1), ElementsAre(kTaskQueued));
    bool found = false;
    for (const auto& l : w.errors) found = found || l == c.error;
    EXPECT_TRUE(found) << c.error;
    EXPECT_EQ(OnServer(), (Set{"one"}));
    // Closes the task window and empties the maildir so the next case starts afresh.
    EXPECT_TRUE(TasksWindow->Close());
    ClearMaildir(pop3_.maildir);
  }
}

TEST_F(FetchTest, PopLogIsWrittenWhenOnlyPopLoggingIsOn) {
  // Only POP3 logging is on: the POP3 log gets the session and no SMTP log is created.
  OptionsIni->WriteBool("Logging", "POP3", true);
  MakeAccount("Home");
  PutOnServer({"one"});
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  const std::string log = ReadFileBytes(AppDir + "POP3.log");
  // Each session opens with a CR LF header block naming the server, type and task.
  EXPECT_NE(log.find("Server: Home\r\n  Type: POP3\r\n  Task: Fetch mail\r\n"), std::string::npos);
  EXPECT_NE(log.find("USER " + pop3_.user), std::string::npos);
  // The USER line is logged, but the password text never appears in the log.
  EXPECT_EQ(log.find(pop3_.password), std::string::npos);
  EXPECT_NE(log.find("QUIT"), std::string::npos);
  EXPECT_FALSE(FileExists(AppDir + "SMTP.log"));
}

}  // namespace
}  // namespace qm
