// Previewing and deleting on Dovecot, and a server whose unique-id list is
// shorter than its message count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tasks/server_task_support.h"
#include "test_support/fake_server.h"
#include "transport/delete_mail_task.h"
#include "transport/preview_mail_task.h"
#include "transport/uidl_list.h"

namespace qm {
namespace {

using ::testing::ElementsAre;
using Set = std::multiset<std::string>;

// Fixture for the preview and delete tests; it can queue a preview of the "Home" account and check
// the task window's log for a command line.
class PreviewDeleteTest : public ServerTaskTest {
 protected:
  // Only queues the preview; each test then calls host_->RunQueued, which pumps the UI loop and
  // waits for the task threads before anything is checked.
  void Preview() {
    auto* t = new cPOP3Task_PreviewMail();
    t->SetTaskParams("Home", false, true);
    t->QueueTask();
  }
  // True when some log line in kLogBlue begins with command, since rfind(command, 0) == 0 is a
  // prefix test; Sent("RETR") matches "RETR 1", and lines in any other colour are ignored.
  bool Sent(const std::string& command) {
    for (const auto& [line, colour] : host_->Window().log)
      if (colour == kLogBlue && line.rfind(command, 0) == 0) return true;
    return false;
  }
};

// With two messages on the server, the preview must open one window with a row per message and
// read headers with TOP, "TOP 2 0" being the second. It must never RETR, must leave both messages
// on the server and must bring nothing into the Inbox.
TEST_F(PreviewDeleteTest, PreviewListsEveryHeaderAndChangesNothing) {
  MakeAccount("Home");
  PutOnServer({"one", "two"});
  Preview();
  ASSERT_TRUE(host_->RunQueued());
  ASSERT_EQ(host_->previews.size(), 1u);
  const PreviewRecord& p = *host_->previews[0];
  EXPECT_EQ(p.account, "Home");
  EXPECT_EQ(p.caption, "Previewing mail on server 'Home'");
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0].Number, 1);
  EXPECT_EQ(p.rows[0].Subject, "one");
  EXPECT_EQ(p.rows[0].FromName, "Ann");
  EXPECT_EQ(p.rows[1].Subject, "two");
  EXPECT_GT(p.rows[0].Size, 100);
  // A row's own size text is always the plain byte count, while the stats line below formats the
  // total through SizeText.
  EXPECT_EQ(p.rows[0].SizeText, std::to_string(p.rows[0].Size) + " bytes");
  // The total is the sum of both row sizes, so whether it reads in bytes, KB or MB depends on that
  // sum.
  EXPECT_EQ(p.stats, "2 Message(s) found, total size " + SizeText(p.rows[0].Size + p.rows[1].Size));
  EXPECT_TRUE(p.shown);
  EXPECT_FALSE(p.updating);
  EXPECT_TRUE(Sent("TOP 2 0"));
  EXPECT_FALSE(Sent("RETR"));
  EXPECT_FALSE(Sent("QUIT"));
  EXPECT_EQ(OnServer(), (Set{"one", "two"}));
  EXPECT_TRUE(Subjects(Inbox()).empty());
  EXPECT_EQ(host_->main_status.back(), " Tasks done");
}

// An empty server still opens a window, with no rows and a total from SizeText(0).
TEST_F(PreviewDeleteTest, AnEmptyServerGivesAnEmptyWindow) {
  MakeAccount("Home");
  Preview();
  ASSERT_TRUE(host_->RunQueued());
  ASSERT_EQ(host_->previews.size(), 1u);
  EXPECT_TRUE(host_->previews[0]->rows.empty());
  EXPECT_EQ(host_->previews[0]->stats, "0 Message(s) found, total size 0 bytes");
}

// Worked scale: 1048575 is one byte short of a megabyte, so it stays in KB. 1048575 / 1024 =
// 1023.999..., which is shown rounded to two places with a thousands separator as "1,024.00 KB".
TEST_F(PreviewDeleteTest, SizeTexts) {
  EXPECT_EQ(SizeText(0), "0 bytes");
  EXPECT_EQ(SizeText(1023), "1023 bytes");
  EXPECT_EQ(SizeText(2048), "2.00 KB");
  EXPECT_EQ(SizeText(1048575), "1,024.00 KB");
  EXPECT_EQ(SizeText(3 * 1048576), "3.00 MB");
}

// Selected messages are server numbers given as strings, in any order. "5" and "2" bring in "two"
// and "five", and both then leave the server, while the other three stay.
TEST_F(PreviewDeleteTest, DownloadSelectedFetchesTheNumbersGiven) {
  MakeAccount("Home");
  PutOnServer({"one", "two", "three", "four", "five"});
  QueueFetchSelected("Home", {"5", "2"});
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(Subjects(Inbox()), (Set{"two", "five"}));
  EXPECT_EQ(OnServer(), (Set{"one", "three", "four"}));
}

// Deleting "3" and "1" of three messages leaves only "two", fetches nothing into the Inbox, and
// ends on the task's done status.
TEST_F(PreviewDeleteTest, EraseSelectedDeletesOnTheServer) {
  MakeAccount("Home");
  PutOnServer({"one", "two", "three"});
  QueueDeleteSelected("Home", {"3", "1"});
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(OnServer(), (Set{"two"}));
  const auto& st = host_->Window().statuses;
  EXPECT_NE(std::find(st.begin(), st.end(), "Deleting message index 3 out of 2"), st.end());
  EXPECT_EQ(st.back(), "Delete messages task done");
  EXPECT_TRUE(Subjects(Inbox()).empty());
}

// Number 9 does not exist on a two-message server. Then nothing is deleted, not even number 1, and
// the status says the deletion failed. Row 0 still ends kTaskDone with no error lines and no QUIT,
// and the next queued task still runs.
TEST_F(PreviewDeleteTest, ARefusedDeletionDeletesNothingAndIsNoTaskError) {
  MakeAccount("Home");
  PutOnServer({"one", "two"});
  QueueDeleteSelected("Home", {"1", "9"});
  Queue("Home", Note("next"));
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(OnServer(), (Set{"one", "two"}));
  TaskWindowRecord& w = host_->Window();
  EXPECT_EQ(w.statuses.back(), "Delete message failed!");
  EXPECT_EQ(w.LastState(0), kTaskDone);
  EXPECT_TRUE(w.errors.empty());
  EXPECT_FALSE(Sent("QUIT"));
  EXPECT_THAT(Order(), ElementsAre("next"));
}

// A POP3 server whose UIDL answer lists fewer ids than STAT counts.
void ShortUidlServer(FakePeer& peer) {
  peer.Send("+OK ready\r\n");
  // Answers each client line by its prefix until the peer stops sending. STAT counts 2 messages
  // but UIDL lists only message 1, CAPA is refused, and LIST echoes the number with size 90. RETR
  // returns a message whose subject carries the number asked for, e.g. "RETR 2" gives "number 2",
  // and any other line gets "+OK".
  while (auto line = peer.ReadLine()) {
    const std::string& l = *line;
    if (l.rfind("STAT", 0) == 0) peer.Send("+OK 2 200\r\n");
    else if (l.rfind("UIDL", 0) == 0) peer.Send("+OK\r\n1 id-one\r\n.\r\n");
    else if (l == "CAPA") peer.Send("-ERR unknown command\r\n");
    else if (l.rfind("LIST ", 0) == 0) peer.Send("+OK " + l.substr(5) + " 90\r\n");
    else if (l.rfind("RETR ", 0) == 0)
      peer.Send("+OK\r\nFrom: a@x.test\r\nSubject: number " + l.substr(5) + "\r\n\r\nText\r\n.\r\n");
    else if (l.rfind("QUIT", 0) == 0) {
      peer.Send("+OK bye\r\n");
      // Returning after the reply to QUIT ends the conversation from the server's side.
      return;
    } else peer.Send("+OK\r\n");
  }
}

// With leave-on-server set, message 1 has an id and message 2 has none. Both are fetched, the
// missing id is logged for #2, only "id-one" is stored in the UIDL list, and no DELE goes out.
TEST_F(PreviewDeleteTest, MessagesWithoutAUniqueIdAreFetchedAndLogged) {
  FakeServer server(ShortUidlServer);
  MakeAccount("Home", /*leave_on_server=*/true);
  // Writes the fake server's port into the account's POP3 settings so the fetch talks to the
  // script above.
  IniFile(AccountSettingsFile("Home")).WriteInteger("POP3", "Port", server.port());
  auto* t = new cPOP3Task_FetchMail();
  t->SetTaskParams("Home", false, true);
  t->QueueTask();
  ASSERT_TRUE(host_->RunQueued());
  EXPECT_EQ(Subjects(Inbox()), (Set{"number 1", "number 2"}));
  EXPECT_TRUE(host_->Window().LogHas("Message #2 has no unique-id, fetching..."));
  EXPECT_THAT(LoadUIDLList("Home"), ElementsAre("id-one"));
  EXPECT_FALSE(Sent("DELE"));
  EXPECT_EQ(host_->Window().LastState(0), kTaskDone);
}

}  // namespace
}  // namespace qm
