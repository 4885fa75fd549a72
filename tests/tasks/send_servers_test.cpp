// Sending to real servers of both kinds: the lenient aiosmtpd and a strict
// Postfix (syntax of addresses, SIZE, a listener without 8BITMIME).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "message/transfer_encodings.h"
#include "platform/file_system.h"
#include "tasks/server_task_support.h"
#include "transport/send_mail_task.h"

namespace qm {
namespace {

using Set = std::multiset<std::string>;

// One SMTP server under test: a label, its port, and the mbox file that ReadSinkMbox reads its
// deliveries from.
struct SmtpTarget {
  std::string name;
  int port = 0;
  std::string mbox;
};

// The servers started by scripts/test-servers; Postfix only when it ran.
std::vector<SmtpTarget> Targets() {
  std::vector<SmtpTarget> out;
  // A server is listed only when its port variable is set, so with none set the looping tests
  // check nothing; std::atoi gives 0 for a non-numeric value.
  if (const char* p = std::getenv("QUILL_SMTP_PORT")) out.push_back({"aiosmtpd", std::atoi(p), std::getenv("QUILL_SMTP_MBOX")});
  if (const char* p = std::getenv("QUILL_POSTFIX_PORT"))
    out.push_back({"postfix", std::atoi(p), std::getenv("QUILL_POSTFIX_MBOX")});
  return out;
}

// The fixture holds the aiosmtpd lock already; Postfix's mbox has its own.
struct PostfixLock {
  explicit PostfixLock(const SmtpTarget& t) {
    // Only targets other than aiosmtpd take a lock, on a file named after the mbox. The lock lasts
    // as long as this object, i.e. one loop iteration.
    if (t.name != "aiosmtpd") lock = std::make_unique<ServerLock>(t.mbox + ".quill-tests.lock");
  }
  std::unique_ptr<ServerLock> lock;
};

class SendServersTest : public ServerTaskTest {
 protected:
  std::string Unsent() { return StandardMailboxPath("Home", "Unsent"); }
  std::string SentItems() { return StandardMailboxPath("Home", "Sent Items"); }

  void UseServer(int port) {
    MakeAccount("Home");
    // Overrides the SMTP port of the freshly made "Home" account so sends go to the chosen server.
    IniFile(AccountSettingsFile("Home")).WriteInteger("SMTP", "Port", port);
  }
  void AddUnsent(const std::string& subject, const std::string& to, const std::string& cc,
                 const StringList& body, const StringList& attachments = {}) {
    cMailMessage m;
    InitMessage(m);
    m.From = "Home <home@example.test>";
    m.FromAddress = "home@example.test";
    m.To = to;
    m.CC = cc;
    m.Subject = subject;
    m.MessageID = "<" + subject + "@example.test>";
    m.Account = "Home";
    *m.Body = body;
    for (const std::string& path : attachments) AddAttachment(m, path);
    ASSERT_TRUE(AddMessageToFile(Unsent(), m));
    FreeMessage(m);
  }
  // Runs the send; the messages that reached the mbox since `before`
  // (Postfix relays after it has answered, so they are waited for).
  std::vector<SinkMessage> Send(const SmtpTarget& t, size_t expected) {
    // The looping tests reuse one fixture, so the previous tasks window is closed and the window
    // records cleared to make Window() mean this send's window.
    if (TasksWindow) TasksWindow->Close();
    host_->windows.clear();
    // Counting first lets the result leave out messages already in the shared mbox.
    const size_t before = ReadSinkMbox(t.mbox).size();
    SendUnsentMessages("Home");
    EXPECT_TRUE(host_->RunQueued());
    std::vector<SinkMessage> all;
    // Polls up to 200 times, 50 ms apart (about 10 seconds), until expected new messages appear;
    // if fewer arrive, fewer are returned and the caller's size check fails.
    for (int i = 0; i < 200; ++i) {
      all = ReadSinkMbox(t.mbox);
      if (all.size() >= before + expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // std::min keeps the start inside the vector if the mbox now holds fewer than before, giving
    // an empty result.
    return std::vector<SinkMessage>(all.begin() + std::min(all.size(), before), all.end());
  }
  bool Logged(const std::string& prefix) {
    for (const auto& [line, colour] : host_->Window().log)
      if (colour == kLogBlue && line.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

TEST_F(SendServersTest, QuotedNamesWithCommasAndBracketsGiveOnlyTheRealRecipients) {
  for (const SmtpTarget& t : Targets()) {
    SCOPED_TRACE(t.name);
    PostfixLock lock(t);
    UseServer(t.port);
    AddUnsent("Names", "\"Doe, Jane\" <jane@example.test>", "\"Bob <spy@evil.test>, Jr.\" <bob@example.test>",
              {"Hello"});
    const auto sent = Send(t, 1);
    ASSERT_EQ(sent.size(), 1u);
    // Postfix may relay the recipients in another order.
    const std::string r = sent[0].rcpt_to;
    EXPECT_TRUE(r == "jane@example.test, bob@example.test" || r == "bob@example.test, jane@example.test") << r;
    EXPECT_EQ(host_->Window().LastState(0), kTaskDone);
    EXPECT_EQ(Subjects(SentItems()), (Set{"Names"}));
    // Removing Sent Items makes the next target's check see only its own message.
    RemoveFile(SentItems());
  }
}

TEST_F(SendServersTest, EightBitTextIsDeclaredWhereOfferedAndSizeIsSent) {
  for (const SmtpTarget& t : Targets()) {
    SCOPED_TRACE(t.name);
    PostfixLock lock(t);
    UseServer(t.port);
    AddUnsent("Umlaut", "ann@example.test", "", {"Gr\xC3\xBC\xC3\x9F" "e"});
    const auto sent = Send(t, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].content.find("Content-Transfer-Encoding: 8bit"), std::string::npos);
    EXPECT_NE(sent[0].content.find("Gr\xC3\xBC\xC3\x9F" "e"), std::string::npos);
    bool body_8bit = false, size = false;
    // Every MAIL FROM line overwrites both flags, so the last one decides.
    for (const auto& [line, colour] : host_->Window().log) {
      if (line.rfind("MAIL FROM:", 0) != 0) continue;
      body_8bit = line.find(" BODY=8BITMIME") != std::string::npos;
      size = line.find(" SIZE=") != std::string::npos;
    }
    EXPECT_TRUE(body_8bit);
    EXPECT_EQ(size, t.name == "postfix");  // aiosmtpd here states no limit
    RemoveFile(SentItems());
  }
}

// Postfix's second listener offers no 8BITMIME and takes 20,000 bytes.
TEST_F(SendServersTest, WithoutEightBitMimeQuotedPrintableAndATooLargeMessageStaysWhileTheRestGo) {
  // Skipped unless the lean listener's port is set. "Big" has 400 lines of 70 characters, 28,000
  // bytes of text alone, above the 20,000-byte limit.
  const char* port = std::getenv("QUILL_POSTFIX_LEAN_PORT");
  if (!port) GTEST_SKIP() << "Postfix is not running (scripts/test-servers starts it as root)";
  const SmtpTarget t{"postfix lean", std::atoi(port), std::getenv("QUILL_POSTFIX_MBOX")};
  PostfixLock lock(t);
  UseServer(t.port);
  AddUnsent("Big", "ann@example.test", "", StringList(400, std::string(70, 'b')));
  AddUnsent("Umlaut", "ann@example.test", "", {"Gr\xC3\xBC\xC3\x9F" "e"});
  const auto sent = Send(t, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].content.find("Subject: Umlaut"), std::string::npos);
  EXPECT_NE(sent[0].content.find("Content-Transfer-Encoding: quoted-printable"), std::string::npos);
  // Bytes outside ASCII must appear as "=" followed by two hex digits, as the expected text shows.
  EXPECT_NE(sent[0].content.find("Gr=C3=BC=C3=9Fe"), std::string::npos);
  EXPECT_TRUE(Logged("MAIL FROM:<home@example.test> SIZE="));
  // The large one was refused before its upload, stays in Unsent with the
  // server's reason, and the task says it failed.
  TaskWindowRecord& w = host_->Window();
  EXPECT_EQ(w.LastState(0), kTaskFailed);
  EXPECT_NE(std::find_if(w.errors.begin(), w.errors.end(),
                         [](const std::string& e) { return e.rfind("(Type 8) 552", 0) == 0; }),
            w.errors.end())
      << ::testing::PrintToString(w.errors);
  EXPECT_EQ(Subjects(Unsent()), (Set{"Big"}));
  EXPECT_EQ(Subjects(SentItems()), (Set{"Umlaut"}));
  int uploads = 0;
  // A bool adds as 0 or 1, so this counts body uploads; one means only "Umlaut" got as far as
  // sending its body.
  for (const auto& [line, colour] : w.log) uploads += line == "[Message body being sent...]";
  EXPECT_EQ(uploads, 1);
}

TEST_F(SendServersTest, AMissingAttachmentKeepsItsMessageWithAClearError) {
  // Uses the first listed server. The attachment path lies in the test directory and is never
  // created, so the attachment is missing.
  const SmtpTarget t = Targets().front();
  PostfixLock lock(t);
  UseServer(t.port);
  AddUnsent("Report", "ann@example.test", "", {"See the file"}, {dir_.path() + "Docs/Report.PDF"});
  AddUnsent("Other", "ann@example.test", "", {"Hi"});
  const auto sent = Send(t, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].content.find("Subject: Other"), std::string::npos);
  EXPECT_EQ(Subjects(Unsent()), (Set{"Report"}));
  TaskWindowRecord& w = host_->Window();
  EXPECT_EQ(w.LastState(0), kTaskFailed);
  EXPECT_NE(std::find_if(w.errors.begin(), w.errors.end(),
                         [](const std::string& e) {
                           // The error must name both the unsent message's subject and the missing
                           // file's path.
                           return e.find("'Report' was not sent") != std::string::npos &&
                                  e.find("Docs/Report.PDF") != std::string::npos;
                         }),
            w.errors.end())
      << ::testing::PrintToString(w.errors);
}

}  // namespace
}  // namespace qm
