// Retrievals and deletions sent ahead to a server that offers PIPELINING:
// the answers arrive together and are taken apart in the order the commands
// went, a refused message leaves the dialogue in step, and a server without
// the capability gets one command at a time.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "transport/lite_pop3.h"
#include "transport/socket_events.h"
#include "transport/tls_fake_server.h"
#include "transport/tls_test_support.h"

namespace qm {
namespace {

// Message texts by number as the server sends them (stuffed, CR LF); a
// number missing is refused.
using Mailbox = std::map<int, std::string>;

// Answers the login and then LIST, RETR, DELE and QUIT; the answers to
// retrievals are held back until `batch` of them have gathered, so that they
// reach the client in one piece.
void ServeMailbox(TlsFakePeer& p, const std::string& caps, const Mailbox& box, size_t batch) {
  std::string held;
  size_t answers = 0;
  auto flush = [&] {
    if (!held.empty()) p.Send(held);
    held.clear();
    answers = 0;
  };
  for (;;) {
    auto line = p.ReadLine();
    if (!line) return;
    const int n = std::atoi(line->c_str() + std::min(line->size(), line->find(' ') + 1));
    const auto it = box.find(n);
    if (*line == "CAPA") {
      p.Send("+OK\r\n" + caps + ".\r\n");
    } else if (line->rfind("LIST ", 0) == 0 || line->rfind("RETR ", 0) == 0) {
      if (it == box.end())
        held += "-ERR There's no message " + std::to_string(n) + ".\r\n";
      else if (line->rfind("LIST ", 0) == 0)
        held += "+OK " + std::to_string(n) + " " + std::to_string(it->second.size()) + "\r\n";
      else
        held += "+OK " + std::to_string(it->second.size()) + " octets\r\n" + it->second + ".\r\n";
      if (++answers >= batch) flush();
    } else {
      flush();
      if (*line == "QUIT") {
        p.Send("+OK Logging out.\r\n");
        return;
      }
      p.Send("+OK\r\n");  // USER, PASS, DELE
    }
  }
}

class Pop3PipeliningTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(certs_.ok()); }
  // Connects over implicit TLS and logs in; the server runs `box`.
  void Open(TLitePOP3& pop, SocketEvents& ev, int port) {
    ev.Attach(pop);
    pop.SetServer("127.0.0.1");
    pop.SetPort(port);
    pop.SetTimeOut(5);
    pop.SetTls({kSecurityImplicitTls, "", certs_.File("ca.pem")});
    ASSERT_TRUE(pop.Connect());
    ASSERT_TRUE(pop.Login("ann", "secret"));
  }
  TlsFakeServer::Script Serve(const std::string& caps, const Mailbox& box, size_t batch) {
    return [this, caps, box, batch](TlsFakePeer& p) {
      if (!p.StartTls(certs_.File("server.pem"), certs_.File("server.key"))) return;
      p.Send("+OK ready\r\n");
      ServeMailbox(p, caps, box, batch);
    };
  }
  TestCertificates certs_;
};

TEST_F(Pop3PipeliningTest, AnswersArrivingTogetherAreTakenApartInOrder) {
  const Mailbox box = {
      {1, "Subject: one\r\n\r\n..stuffed\r\n"},
      // 2 is refused
      {3, "Subject: three\r\n\r\n..\r\n...x\r\nlast\r\n"},  // period lines inside
  };
  TlsFakeServer server(Serve("USER\r\nPIPELINING\r\n", box, 6));
  TLitePOP3 pop;
  SocketEvents ev;
  Open(pop, ev, server.port());
  ASSERT_TRUE(pop.Pipelining());
  for (int n : {1, 2, 3}) ASSERT_TRUE(pop.SendRetrieve(n, false));
  EXPECT_EQ(pop.CommandsInFlight(), 3u);

  std::ostringstream one, two, three;
  ASSERT_TRUE(pop.RetrieveMessage(1, false, one));
  EXPECT_EQ(one.str(), "Subject: one\r\n\r\n.stuffed");
  // The deletion goes behind the retrievals still on their way.
  EXPECT_TRUE(pop.DeleteFromServer(1));
  EXPECT_EQ(pop.CommandsInFlight(), 3u);

  EXPECT_FALSE(pop.RetrieveMessage(2, false, two));
  EXPECT_TRUE(pop.Refused());
  EXPECT_EQ(pop.RefusalText(), "-ERR There's no message 2.");
  EXPECT_TRUE(pop.Connected());
  EXPECT_TRUE(two.str().empty());

  ASSERT_TRUE(pop.RetrieveMessage(3, false, three));
  EXPECT_EQ(three.str(), "Subject: three\r\n\r\n.\r\n..x\r\nlast");
  // QUIT reads the deletion's answer first and gets its own.
  EXPECT_TRUE(pop.Quit());
  EXPECT_EQ(pop.CommandsInFlight(), 0u);
  server.WaitDone();
  EXPECT_TRUE(ev.errors.empty()) << ev.errors[0].second;
  const std::vector<std::string> got = server.Received();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[got.size() - 2], "TLS DELE 1");
  EXPECT_EQ(got.back(), "TLS QUIT");
}

// Commands sent ahead and never read (the run stopped) are read and dropped
// before the next command, so QUIT is answered and the deletion committed.
TEST_F(Pop3PipeliningTest, QuitReadsTheAnswersStillOnTheirWay) {
  const Mailbox box = {{1, "Subject: a\r\n\r\nA\r\n"}, {2, "Subject: b\r\n\r\nB\r\n"}, {3, "Subject: c\r\n\r\nC\r\n"}};
  TlsFakeServer server(Serve("USER\r\nPIPELINING\r\n", box, 1));
  TLitePOP3 pop;
  SocketEvents ev;
  Open(pop, ev, server.port());
  for (int n : {1, 2, 3}) ASSERT_TRUE(pop.SendRetrieve(n, false));
  std::ostringstream one;
  ASSERT_TRUE(pop.RetrieveMessage(1, false, one));
  EXPECT_TRUE(pop.DeleteFromServer(1));
  EXPECT_TRUE(pop.Quit());
  server.WaitDone();
  EXPECT_TRUE(ev.errors.empty()) << ev.errors[0].second;
  EXPECT_EQ(server.Received().back(), "TLS QUIT");
}

// Without PIPELINING nothing is sent ahead and a deletion waits for its answer.
TEST_F(Pop3PipeliningTest, AServerWithoutTheCapabilityGetsOneCommandAtATime) {
  const Mailbox box = {{1, "Subject: a\r\n\r\nA\r\n"}};
  TlsFakeServer server(Serve("USER\r\n", box, 1));
  TLitePOP3 pop;
  SocketEvents ev;
  Open(pop, ev, server.port());
  EXPECT_FALSE(pop.Pipelining());
  EXPECT_FALSE(pop.SendRetrieve(1, false));
  std::ostringstream one;
  ASSERT_TRUE(pop.RetrieveMessage(1, false, one));
  EXPECT_EQ(one.str(), "Subject: a\r\n\r\nA");
  EXPECT_TRUE(pop.DeleteFromServer(1));
  EXPECT_EQ(pop.CommandsInFlight(), 0u);
  EXPECT_TRUE(pop.Quit());
  server.WaitDone();
  const std::vector<std::string> got = server.Received();
  EXPECT_EQ(got, (std::vector<std::string>{"TLS CAPA", "TLS USER ann", "TLS PASS secret", "TLS LIST 1", "TLS RETR 1",
                                           "TLS DELE 1", "TLS QUIT"}));
}

}  // namespace
}  // namespace qm
