// Fetching with servers that refuse, drop, renumber or lie about sizes:
// no mail is lost, stored twice, or taken from the wrong row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "shell/report_error.h"
#include "store/message_store.h"
#include "tasks/server_task_support.h"
#include "test_support/fake_server.h"
#include "transport/delete_mail_task.h"
#include "transport/preview_mail_task.h"
#include "transport/task_queue.h"
#include "transport/uidl_list.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using Set = std::multiset<std::string>;

// A scripted POP3 mailbox for one connection.
struct FakeMailbox {
  // Index i holds message number i + 1; ids and texts are served as they stand.
  std::vector<std::pair<std::string, std::string>> messages;  // unique-id, text (CR LF)
  bool uidl_refused = false;
  bool drop_at_quit = false;    // the connection goes before QUIT is answered
  // When zero or more, LIST reports this value for every message, whatever its real size.
  int announced_size = -1;      // what LIST says instead of the real size
  std::string raw_retr;         // sent after "+OK" for every RETR instead of the text
  std::string capa = "-ERR unknown command\r\n";  // the whole answer to CAPA

  // Answers one command per line until QUIT or the client closes; commands it does not know, such
  // as USER, PASS and DELE, get a plain "+OK".
  void Serve(FakePeer& peer) const {
    peer.Send("+OK ready\r\n");
    while (auto line = peer.ReadLine()) {
      const std::string& l = *line;
      auto arg = [&] { return std::atoi(l.c_str() + l.find(' ') + 1); };
      auto size_of = [&](int n) {
        return announced_size >= 0 ? announced_size : static_cast<int>(messages[n - 1].second.size());
      };
      if (l == "CAPA") {
        peer.Send(capa);
      } else if (l.rfind("STAT", 0) == 0) {
        // STAT reports the count with 0 as the total size.
        peer.Send("+OK " + std::to_string(messages.size()) + " 0\r\n");
      } else if (l.rfind("UIDL", 0) == 0) {
        if (uidl_refused) {
          peer.Send("-ERR UIDL not supported here\r\n");
          // A refused UIDL sends no list and waits for the next command.
          continue;
        }
        std::string out = "+OK\r\n";
        for (size_t i = 0; i < messages.size(); ++i)
          out += std::to_string(i + 1) + " " + messages[i].first + "\r\n";
        peer.Send(out + ".\r\n");
      } else if (l.rfind("LIST ", 0) == 0) {
        peer.Send("+OK " + std::to_string(arg()) + " " + std::to_string(size_of(arg())) + "\r\n");
      } else if (l.rfind("TOP ", 0) == 0) {
        const std::string& text = messages[arg() - 1].second;
        // TOP ignores its line count and returns the headers up to and including the blank line.
        peer.Send("+OK\r\n" + text.substr(0, text.find("\r\n\r\n") + 4) + ".\r\n");
      } else if (l.rfind("RETR ", 0) == 0) {
        // raw_retr replaces every message body and comes with no end marker unless the string
        // holds one.
        if (!raw_retr.empty()) {
          peer.Send("+OK\r\n");
          peer.Send(raw_retr);
          continue;
        }
        peer.Send("+OK\r\n" + messages[arg() - 1].second + ".\r\n");
      } else if (l.rfind("QUIT", 0) == 0) {
        // Returning without a reply drops the connection with the deletions uncommitted.
        if (!drop_at_quit) peer.Send("+OK bye\r\n");
        return;
      } else {
        peer.Send("+OK\r\n");
      }
    }
  }
};

// Builds a minimal CR LF message whose Message-ID is taken from the subject.
std::string Text(const std::string& subject, const std::string& body = "Text") {
  return "From: a@x.test\r\nTo: me@x.test\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
         "@x.test>\r\n\r\n" + body + "\r\n";
}

class FetchFlowTest : public ServerTaskTest {
 protected:
  // One fetch against a fake mailbox; returns what the client sent.
  std::vector<std::string> FetchFrom(const FakeMailbox& box, bool leave_on_server = false) {
    // The server serves the caller's box by reference, which is why it is waited for before
    // FetchFrom returns.
    FakeServer server([&](FakePeer& peer) { box.Serve(peer); });
    MakeAccount("Home", leave_on_server);
    IniFile(AccountSettingsFile("Home")).WriteInteger("POP3", "Port", server.port());
    if (!timeout_.empty()) IniFile(AccountSettingsFile("Home")).WriteString("POP3", "Timeout", timeout_);
    // Closes the previous run's window and clears the records, so Window() and errors describe
    // this run only.
    if (TasksWindow) TasksWindow->Close();
    host_->windows.clear();
    Fetch();
    EXPECT_TRUE(host_->RunQueued());
    // Waits for the server to finish so Received() holds every line the client sent.
    server.WaitDone();
    return server.Received();
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    // This is a prefix test, so "DELE 1" would also match "DELE 10".
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  bool ErrorHas(const std::string& part) {
    for (const auto& e : host_->Window().errors)
      if (e.find(part) != std::string::npos) return true;
    return false;
  }
  std::string timeout_;  // the account's reply time-out when set
};

// Whatever a server answers to CAPA after the login, the mail comes in; only
// one that lists PIPELINING is sent the next retrieval before a deletion.
TEST_F(FetchFlowTest, TheAnswerToCapaDecidesOnlyWhetherCommandsGoAhead) {
  const struct {
    const char* capa;
    bool ahead;
  } cases[] = {
      {"-ERR unknown command\r\n", false},
      {"+OK\r\n", false},  // and never a list: given up after the reply time-out
      {"+OK\r\nTOP\r\nUIDL\r\n.\r\n", false},
      {"+OK\r\nUIDL\r\nPIPELINING\r\n.\r\n", true},
  };
  // A one-second reply time-out keeps the bare "+OK" case, which never sends a list, within the
  // four-second limit checked below.
  timeout_ = "1";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capa);
    FakeMailbox box;
    box.capa = c.capa;
    box.messages = {{"id-a", Text("one")}, {"id-b", Text("two")}, {"id-c", Text("three")}};
    const auto start = std::chrono::steady_clock::now();
    const auto sent = FetchFrom(box);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(host_->Window().LastState(0), kTaskDone);
    EXPECT_TRUE(host_->Window().errors.empty());
    EXPECT_EQ(Subjects(Inbox()), (Set{"one", "two", "three"}));
    // Gives the position of the line in what was sent, or sent.size() when it was never sent.
    const auto at = [&](const std::string& line) { return std::find(sent.begin(), sent.end(), line) - sent.begin(); };
    // Index 2 puts CAPA straight after the two login lines.
    ASSERT_EQ(at("CAPA"), 2) << "asked once logged in";
    for (const char* line : {"DELE 1", "DELE 2", "DELE 3", "QUIT"}) EXPECT_LT(at(line), std::ssize(sent)) << line;
    EXPECT_LT(at("DELE 3"), at("QUIT"));
    // RETR 2 comes before DELE 1 only when the server listed PIPELINING.
    EXPECT_EQ(at("RETR 2") < at("DELE 1"), c.ahead);
    // Removes the Inbox and the unique-id file so each case starts with nothing stored or known.
    RemoveFile(Inbox());
    RemoveFile(UIDLFile("Home"));
  }
}

TEST_F(FetchFlowTest, AConnectionLostBeforeQuitNeverStoresTheSameMailTwice) {
  FakeMailbox box;
  box.messages = {{"id-a", Text("one")}, {"id-b", Text("two")}};
  // The first run stores both messages, but the server never commits the deletions.
  box.drop_at_quit = true;  // the deletions are never committed
  FetchFrom(box);
  ASSERT_EQ(Subjects(Inbox()), (Set{"one", "two"}));

  box.drop_at_quit = false;
  // On the second run both ids are known, so nothing is retrieved again and both are deleted.
  const auto sent = FetchFrom(box);
  EXPECT_EQ(Subjects(Inbox()), (Set{"one", "two"}));
  EXPECT_FALSE(Has(sent, "RETR"));
  EXPECT_TRUE(Has(sent, "DELE 1"));
  EXPECT_TRUE(Has(sent, "DELE 2"));
}

TEST_F(FetchFlowTest, LeavingMailWithAServerThatRefusesUidlSaysWhy) {
  FakeMailbox box;
  box.messages = {{"id-a", Text("one")}};
  box.uidl_refused = true;
  const auto sent = FetchFrom(box, /*leave_on_server=*/true);
  // Leaving mail needs unique-ids, so a refused UIDL fails the run before any retrieval and shows
  // the server's reason.
  EXPECT_FALSE(Has(sent, "RETR"));
  EXPECT_EQ(host_->Window().LastState(0), kTaskFailed);
  EXPECT_TRUE(ErrorHas("-ERR UIDL not supported here"));
  EXPECT_TRUE(Subjects(Inbox()).empty());

  // Without leaving mail there the unique-ids are a help, not a need.
  FetchFrom(box, false);
  EXPECT_EQ(Subjects(Inbox()), (Set{"one"}));
  EXPECT_EQ(host_->Window().LastState(0), kTaskDone);
}

TEST_F(FetchFlowTest, NulBytesAndDoubledCarriageReturnsKeepTheMessageWhole) {
  FakeMailbox box;
  // Every line ends in CR CR LF, and a NUL byte sits inside the body.
  std::string text = "From: a@x.test\r\r\nTo: me@x.test\r\r\nSubject: doubled\r\r\nMessage-ID: <d@x.test>\r\r\n\r\r\n"
                     "before";
  text += '\0';
  text += "after\r\r\nlast line\r\r\n";
  box.messages = {{"id-a", text}};
  FetchFrom(box);
  auto stored = MailboxMessages(Inbox());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].msg.Subject, "doubled");
  EXPECT_EQ(stored[0].msg.To, "me@x.test");
  FreeMessage(stored[0].msg);
  cMailMessage whole;
  TQDB* db = nullptr;
  // Opens the Inbox database directly to read the stored message with its body and headers.
  ASSERT_TRUE(GetQDBForFile(Inbox(), db));
  ASSERT_TRUE(GetMessage(*db, whole, true, stored[0].key, -1));
  ReleaseQDB(db);
  // The NUL shows up as a space in "before after", and the doubled CRs leave no extra lines.
  EXPECT_THAT(*whole.Body, ElementsAre("before after", "last line"));
  EXPECT_THAT(*whole.Headers, ::testing::Contains("Message-ID: <d@x.test>"));
  FreeMessage(whole);
}

TEST_F(FetchFlowTest, AFullInboxFailsTheRunAndLeavesTheMailOnTheServer) {
  {
    TQDB* db = nullptr;
    ForceDirectories(ExtractFilePath(Inbox()));
    ASSERT_TRUE(CreateEmptyMailbox(Inbox()));
    ASSERT_TRUE(GetQDBForFile(Inbox(), db));
    cMailMessage m;
    InitMessage(m);
    m.Subject = "old";
    const std::string item = EncodeMessage(m);
    FreeMessage(m);
    // Fills the Inbox to kMaxMessageKeys entries, keyed "0" upward, so it cannot take another
    // message.
    for (int i = 0; i < kMaxMessageKeys; ++i) db->Add(item, std::to_string(i));
    db->Flush();
    ReleaseQDB(db);
  }
  FakeMailbox box;
  box.messages = {{"id-a", Text("one")}, {"id-b", Text("two")}};
  const auto sent = FetchFrom(box, /*leave_on_server=*/false);
  // Nothing is deleted or recorded as known, so both messages are offered again later.
  EXPECT_FALSE(Has(sent, "DELE"));
  EXPECT_EQ(host_->Window().LastState(0), kTaskFailed);
  EXPECT_TRUE(ErrorHas("could not be stored in the mailbox " + QuotedStr(Inbox())));
  EXPECT_TRUE(LoadUIDLList("Home").empty());
}

TEST_F(FetchFlowTest, TheSizeLimitAsksBeforeTheBodyIsDownloaded) {
  OptionsIni->WriteBool("Options", "FetchSizeLimitExists", true);
  OptionsIni->WriteInteger("Options", "PromptSizeThreshold", 1);
  const std::string attachment =
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
      "--b\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n" +
      std::string(40, 'Q') + "\r\n--b--\r\n";
  FakeMailbox box;
  box.messages = {{"id-a", "From: a@x.test\r\nSubject: big\r\nMime-Version: 1.0\r\n" + attachment}};
  // LIST reports 5000 bytes, above the 1 KB threshold, so the prompt comes before any download.
  box.announced_size = 5000;
  const size_t files_before = ListDirectory(AttachmentsDir).size();
  host_->size_answers = {TSizePromptAnswer::SkipIt};
  const auto sent = FetchFrom(box, /*leave_on_server=*/true);
  EXPECT_FALSE(Has(sent, "RETR"));
  // Only the headers are fetched, with TOP 1 0, to fill in the prompt; no attachment file is
  // written.
  EXPECT_TRUE(Has(sent, "TOP 1 0"));
  EXPECT_TRUE(Subjects(Inbox()).empty());
  EXPECT_EQ(ListDirectory(AttachmentsDir).size(), files_before);
  // Skipped is remembered: not offered again.
  EXPECT_THAT(LoadUIDLList("Home"), ElementsAre("id-a"));
}

TEST_F(FetchFlowTest, AServerSendingFarMoreThanItAnnouncedIsCutOff) {
  FakeMailbox box;
  box.messages = {{"id-a", Text("small")}};
  box.announced_size = 100;
  std::string flood = "Subject: flood\r\n\r\n";
  while (flood.size() < TLitePOP3::SizeLimitFor(100) + 200000) flood += std::string(998, 'x') + "\r\n";
  // Lines of 998 x's run 200000 bytes past the limit for a 100-byte announcement.
  box.raw_retr = flood;  // and never the end marker
  FetchFrom(box);
  EXPECT_EQ(host_->Window().LastState(0), kTaskFailed);
  EXPECT_TRUE(ErrorHas("is larger than the 100 bytes the server announced"));
  EXPECT_TRUE(Subjects(Inbox()).empty());
}

TEST_F(FetchFlowTest, TheServersOwnReasonReachesTheErrorBlock) {
  FakeServer server([](FakePeer& peer) {
    peer.Send("+OK ready\r\n");
    peer.Expect("USER");
    peer.Send("+OK\r\n");
    peer.Expect("PASS");
    peer.Send("-ERR [IN-USE] Mailbox in use\r\n");
    // Keeps the connection open until the client's next line or close, up to 2000 ms.
    peer.ReadLine(2000);
  });
  MakeAccount("Home");
  IniFile(AccountSettingsFile("Home")).WriteInteger("POP3", "Port", server.port());
  Fetch();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_THAT(host_->Window().errors, ::testing::Contains("(Type 8) -ERR [IN-USE] Mailbox in use"));
  EXPECT_THAT(host_->Window().errors, ::testing::Contains("Authentication rejected"));
}

// Preview rows are named by unique-id: after the server renumbered its
// messages, erase and download still take the messages the user ticked.
TEST_F(FetchFlowTest, PreviewRowsSurviveARenumberingOnTheServer) {
  MakeAccount("Home", /*leave_on_server=*/true);
  PutOnServer({"one", "two", "three", "four"});
  auto* preview = new cPOP3Task_PreviewMail();
  preview->SetTaskParams("Home", false, true);
  preview->QueueTask();
  ASSERT_TRUE(host_->RunQueued());
  ASSERT_EQ(host_->previews.size(), 1u);
  std::map<std::string, std::string> key_of;
  // Maps each subject to its row key, the key that later erase and download requests name.
  for (const cPreviewRow& row : host_->previews[0]->rows) key_of[row.Subject] = row.Key;
  ASSERT_EQ(key_of.size(), 4u);

  // Another client takes message 1 meanwhile: every number moves down.
  {
    // A separate client deletes message 1, so "two", "three" and "four" become numbers 1 to 3.
    TLitePOP3 pop;
    pop.SetServer(pop3_.host);
    pop.SetPort(pop3_.port);
    pop.SetTimeOut(10);
    ASSERT_TRUE(pop.Connect() && pop.Login(pop3_.user, pop3_.password));
    ASSERT_TRUE(pop.DeleteFromServer(1));
    pop.Quit();
  }
  // The key for "three" still picks "three", now number 2, and not whatever holds its old number
  // 3.
  QueueDeleteSelected("Home", {key_of["three"]});
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(OnServer(), (Set{"two", "four"}));

  // "one" is gone from the server, so of the two keys only "four" is downloaded.
  QueueFetchSelected("Home", {key_of["four"], key_of["one"]});
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(Subjects(Inbox()), (Set{"four"}));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// One byte now and then never ends; nor does a server that says nothing
// once the user stops the task.
TEST_F(FetchFlowTest, ATricklingServerIsGivenUpAndStopEndsAWaitAtOnce) {
  std::atomic<bool> trickling{true};
  // Sends a single "+" every 300 ms, up to 60 times, and never finishes a reply line.
  FakeServer trickle([&](FakePeer& peer) {
    peer.Send("+OK ready\r\n");
    peer.Expect("USER");
    for (int i = 0; i < 60 && trickling; ++i) {
      if (!peer.Send("+")) return;
      peer.Pause(300);
    }
  });
  MakeAccount("Home");
  IniFile ini(AccountSettingsFile("Home"));
  ini.WriteInteger("POP3", "Port", trickle.port());
  // With a two-second reply time-out, the trickle must be given up well within the six seconds
  // checked below.
  ini.WriteString("POP3", "Timeout", "2");
  auto start = std::chrono::steady_clock::now();
  Fetch();
  ASSERT_TRUE(host_->RunQueued(15000));
  trickling = false;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(host_->Window().LastState(0), kTaskFailed);
  EXPECT_THAT(host_->Window().errors, ::testing::Contains(::testing::HasSubstr("bytes in 2 seconds")));

  std::atomic<bool> stop{false};
  // Greets the client, then says nothing more until stop is set.
  FakeServer silent([&](FakePeer& peer) {
    peer.Send("+OK ready\r\n");
    while (!stop) peer.Pause(50);
  });
  ini.WriteInteger("POP3", "Port", silent.port());
  ini.WriteString("POP3", "Timeout", "60");
  if (TasksWindow) TasksWindow->Close();
  host_->windows.clear();
  Fetch();
  // Let the task reach its wait, then stop it.
  host_->Loop().RunUntil([] { return false; }, 500);
  start = std::chrono::steady_clock::now();
  ASSERT_NE(TasksWindow, nullptr);
  TasksWindow->StopAtThisTask();
  ASSERT_TRUE(host_->RunQueued(10000));
  // Stopping ends the wait within two seconds, although the reply time-out is 60.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  stop = true;
  EXPECT_THAT(host_->Window().errors, ::testing::Contains(::testing::HasSubstr("Stopped by the user.")));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Only mail that was stored is deleted when found again; a message the user
// skipped stays on the server.
TEST_F(FetchFlowTest, ASkippedMessageIsNeverDeletedByALaterFetch) {
  OptionsIni->WriteBool("Options", "FetchSizeLimitExists", true);
  OptionsIni->WriteInteger("Options", "PromptSizeThreshold", 1);
  FakeMailbox box;
  // The 3000-byte body puts "big" over the 1 KB threshold; "small" stays under it.
  box.messages = {{"id-big", Text("big", std::string(3000, 'b'))}, {"id-small", Text("small")}};
  // The first run's deletions are never committed, so "small" is still on the server for the
  // second run.
  box.drop_at_quit = true;
  host_->size_answers = {TSizePromptAnswer::SkipIt};
  FetchFrom(box);
  ASSERT_EQ(Subjects(Inbox()), (Set{"small"}));

  box.drop_at_quit = false;
  host_->size_answers = {TSizePromptAnswer::SkipIt};
  // In the second run "small" is known and deleted without RETR, while the skipped "big" is
  // neither retrieved nor deleted.
  const auto sent = FetchFrom(box);
  EXPECT_EQ(Subjects(Inbox()), (Set{"small"}));
  EXPECT_FALSE(Has(sent, "DELE 1"));
  EXPECT_TRUE(Has(sent, "DELE 2"));
  EXPECT_FALSE(Has(sent, "RETR"));
}

}  // namespace
}  // namespace qm
