// POP3 client against scripted servers: what a real server will not do.
#include "transport/lite_pop3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "test_support/fake_server.h"
#include "transport/socket_events.h"

namespace qm {
namespace {

// Password given to every Login. The server must receive it unchanged, while the tests search the
// logged traffic to show it never appears there.
constexpr const char* kSecret = "s3cr3t-Pw";

// Greeting and login; false when the client did not go along.
bool ServeLogin(FakePeer& p) {
  // Scripted server side of a login. It returns false as soon as an expected command does not
  // arrive, so the caller's script can stop early.
  p.Send("+OK ready\r\n");
  if (!p.Expect("USER joe")) return false;
  p.Send("+OK\r\n");
  if (!p.Expect("PASS ")) return false;
  p.Send("+OK logged in\r\n");
  // The client sends CAPA after PASS. Answering it with -ERR shows that a refused CAPA does not
  // fail the login, since the tests using this script still expect Login to return true.
  if (!p.Expect("CAPA")) return false;
  p.Send("-ERR unknown command\r\n");
  return true;
}

// A TLitePOP3 hooked to a SocketEvents recorder and pointed at the fake server. Each callback
// appends to a vector or counts up, so tests can check how often each was called and with what
// arguments.
struct Pop3Client {
  TLitePOP3 pop;
  SocketEvents ev;
  std::vector<std::pair<int, int>> uidl_progress;
  std::vector<int64_t> body_progress;
  std::vector<int> before_body;
  int after_body = 0;
  int logged_in = 0;

  // The timeout goes to SetTimeOut. Tests that want a timeout pass 1. The disconnect test passes
  // 20 so that a quick failure cannot come from the timeout.
  explicit Pop3Client(const FakeServer& server, int timeout = 5) {
    ev.Attach(pop);
    pop.SetServer("127.0.0.1");
    pop.SetPort(server.port());
    pop.SetTimeOut(timeout);
    // The callbacks capture this, so a copied or moved Pop3Client would still report into the
    // original object.
    pop.UIDLFetchProgress = [this](TLitePOP3&, int i, int n) { uidl_progress.emplace_back(i, n); };
    pop.BodyFetchProgress = [this](TLitePOP3&, int64_t pos, int) { body_progress.push_back(pos); };
    pop.OnBeforeBody = [this](TLitePOP3&, int size) { before_body.push_back(size); };
    pop.OnAfterBody = [this](TLiteSocket&) { ++after_body; };
    pop.OnLoggedIn = [this](TLiteSocket&) { ++logged_in; };
  }
  // The && stops after a failed Connect, so no USER is sent without a connection.
  bool ConnectAndLogin() { return pop.Connect() && pop.Login("joe", kSecret); }
};

TEST(Pop3, LoginSendsThePasswordButNeverShowsIt) {
  FakeServer server([](FakePeer& p) {
    ServeLogin(p);
    p.WaitForClose();
  });
  Pop3Client c(server);
  ASSERT_TRUE(c.ConnectAndLogin());
  EXPECT_EQ(c.logged_in, 1);
  server.WaitDone(200);
  auto got = server.Received();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], "USER joe");
  EXPECT_EQ(got[1], std::string("PASS ") + kSecret);
  // ev.writes is the logged outgoing traffic. The password is masked there, while got[1] shows the
  // wire carried it in full.
  EXPECT_EQ(c.ev.writes, (std::vector<std::string>{"USER joe", "PASS ********", "CAPA"}));
  EXPECT_EQ(c.ev.AllTraffic().find(kSecret), std::string::npos);
  EXPECT_TRUE(c.pop.TransferEventsEnabled());
}

TEST(Pop3, RefusedUserOrPasswordStopsTheLogin) {
  for (bool refuse_user : {true, false}) {
    FakeServer server([refuse_user](FakePeer& p) {
      p.Send("+OK ready\r\n");
      p.Expect("USER");
      if (refuse_user) {
        p.Send("-ERR unknown user\r\n");
      } else {
        p.Send("+OK\r\n");
        p.Expect("PASS");
        p.Send("-ERR [AUTH] Authentication failed.\r\n");
      }
      p.WaitForClose();
    });
    Pop3Client c(server);
    ASSERT_TRUE(c.pop.Connect());
    EXPECT_FALSE(c.pop.Login("joe", kSecret));
    EXPECT_EQ(c.logged_in, 0);
    EXPECT_TRUE(c.ev.errors.empty()) << "a refusal is the task's to report";
    c.pop.Disconnect();
    server.WaitDone();
    // With a refused USER the script never waits for PASS, so one received line proves the client
    // sent no PASS of its own accord.
    EXPECT_EQ(server.Received().size(), refuse_user ? 1u : 2u) << "no PASS after a refused USER";
    EXPECT_TRUE(c.pop.TransferEventsEnabled());
  }
}

// Each case pairs a STAT reply with the result GetMailboxStats must give and the count
// MessageCount must then hold. "+OK 12" without a size is accepted, while a non-numeric or missing
// count fails and leaves -1.
TEST(Pop3, MailboxStatsReadTheCount) {
  const struct {
    const char* reply;
    bool ok;
    int count;
  } cases[] = {
      {"+OK 3 5120", true, 3},  {"+OK 0 0", true, 0},      {"+OK 12", true, 12},
      {"+OK abc 5", false, -1}, {"+OK", false, -1},        {"-ERR busy", false, 7},
  };
  for (const auto& cs : cases) {
    FakeServer server([&cs](FakePeer& p) {
      ServeLogin(p);
      p.Expect("STAT");
      p.Send(std::string(cs.reply) + "\r\n");
      p.WaitForClose();
    });
    Pop3Client c(server);
    ASSERT_TRUE(c.ConnectAndLogin());
    EXPECT_EQ(c.pop.GetMailboxStats(), cs.ok) << cs.reply;
    // The count after "-ERR busy" is not checked, so that case's 7 is never compared.
    if (std::string(cs.reply) != "-ERR busy") {
      EXPECT_EQ(c.pop.MessageCount(), cs.count) << cs.reply;
    }
  }
}

TEST(Pop3, UidlLinesSplitAcrossChunksComeOutWholeAndInOrder) {
  FakeServer server([](FakePeer& p) {
    ServeLogin(p);
    p.Expect("STAT");
    p.Send("+OK 4 900\r\n");
    p.Expect("UIDL");
    // Chunks end inside the status line, inside a unique-id, between CR and
    // LF, and the end marker comes alone.
    p.SendChunks({"+OK uni", "que-ids\r\n1 aaa", "a1\r\n2 bbb2\r", "\n3 ccc3\r\n4 ",
                  "ddd4\r\n", ".\r\n"});
    p.WaitForClose();
  });
  Pop3Client c(server);
  ASSERT_TRUE(c.ConnectAndLogin());
  ASSERT_TRUE(c.pop.GetMailboxStats());
  // The list starts non-empty to show that GetUIDLList clears it before adding ids.
  StringList ids{"stale"};
  ASSERT_TRUE(c.pop.GetUIDLList(ids));
  EXPECT_EQ(ids, (StringList{"aaaa1", "bbb2", "ccc3", "ddd4"}));
  // Progress comes once per id as (index, total), with the total 4 matching the STAT count.
  EXPECT_EQ(c.uidl_progress,
            (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

// An end marker in the same packet as the status line and one in a packet of its own must both
// give an empty list and no progress. No STAT is sent first here.
TEST(Pop3, UidlOfAnEmptyMailboxIsAnEmptyList) {
  for (bool separate : {false, true}) {
    FakeServer server([separate](FakePeer& p) {
      ServeLogin(p);
      p.Expect("UIDL");
      if (separate)
        p.SendChunks({"+OK\r\n", ".\r\n"});
      else
        p.Send("+OK\r\n.\r\n");
      p.WaitForClose();
    });
    Pop3Client c(server);
    ASSERT_TRUE(c.ConnectAndLogin());
    StringList ids{"stale"};
    EXPECT_TRUE(c.pop.GetUIDLList(ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(c.uidl_progress.empty());
  }
}

TEST(Pop3, UidlEndlessLineFailsInsteadOfGrowing) {
  FakeServer server([](FakePeer& p) {
    ServeLogin(p);
    p.Expect("UIDL");
    // The first id is started and never ends. Up to 2000 blocks of 8192 bytes follow, and the loop
    // stops once Send fails after the client has closed.
    p.Send("+OK\r\n1 ");
    std::string block(8192, 'u');
    for (int i = 0; i < 2000; ++i)
      if (!p.Send(block)) break;
  });
  Pop3Client c(server);
  ASSERT_TRUE(c.ConnectAndLogin());
  StringList ids;
  EXPECT_FALSE(c.pop.GetUIDLList(ids));
  ASSERT_EQ(c.ev.errors.size(), 1u);
  EXPECT_EQ(c.ev.errors[0].first, 1);
  // The receive buffer stays within kMaxReplyLine plus one receive's worth of bytes, so the client
  // stopped instead of buffering the whole line.
  EXPECT_LE(c.pop.ReceiveBuffer().size(), TLiteSocket::kMaxReplyLine + c.pop.ReceiveSize());
}

TEST(Pop3, RetrieveFindsAnEndMarkerThatArrivesAlone) {
  FakeServer server([](FakePeer& p) {
    ServeLogin(p);
    p.Expect("LIST 2");
    p.Send("+OK 2 37\r\n");
    p.Expect("RETR 2");
    // Each piece goes out once the client reports it has the previous one,
    // so the end marker really arrives on its own.
    p.Send("+OK 37 octets\r\nSubject: x\r\n\r\n");
    p.Expect("NEXT");
    p.Send("..dotted\r\nlast line\r\n");
    p.Expect("NEXT");
    p.Send(".\r\n");
    p.Expect("NOOP");
    p.Send("+OK\r\n");
    p.WaitForClose();
  });
  Pop3Client c(server);
  ASSERT_TRUE(c.ConnectAndLogin());
  // Login traffic is dropped here so that front() is the LIST reply.
  c.ev.reads.clear();
  // This replaces the constructor's callback, so it records progress itself. It then writes NEXT,
  // the cue the script waits for before sending the next piece.
  c.pop.BodyFetchProgress = [&c](TLitePOP3& pop, int64_t pos, int) {
    c.body_progress.push_back(pos);
    pop.WriteToSocket("NEXT");
  };
  std::ostringstream out;
  ASSERT_TRUE(c.pop.RetrieveMessage(2, false, out));
  // The status line is dropped, "..dotted" loses one period, and the CR LF before the end marker
  // is not stored.
  EXPECT_EQ(out.str(), "Subject: x\r\n\r\n.dotted\r\nlast line");
  // The size comes from the LIST reply "+OK 2 37". The header-only test shows a non-numeric LIST
  // size gives 0.
  EXPECT_EQ(c.before_body, std::vector<int>{37});
  EXPECT_EQ(c.after_body, 1);
  EXPECT_EQ(c.body_progress.size(), 2u) << "after each chunk except the last";
  // Only the markers reach the traffic log, never the content.
  EXPECT_EQ(c.ev.reads.front(), "+OK 2 37\r\n");
  EXPECT_EQ(c.ev.reads[1], "[Message content follows]");
  EXPECT_EQ(c.ev.reads.back(), "[Message content received]\r\n");
  EXPECT_EQ(c.ev.AllTraffic().find("dotted"), std::string::npos);
  // Traffic is logged again afterwards.
  c.pop.WriteToSocket("NOOP");
  ASSERT_TRUE(c.pop.ReadFromSocket(true, false));
  EXPECT_EQ(c.ev.reads.back(), "+OK\r\n");
}

TEST(Pop3, HeaderOnlyRetrievalReportsNoBodyProgress) {
  FakeServer server([](FakePeer& p) {
    ServeLogin(p);
    p.Expect("LIST 1");
    p.Send("+OK 1 junk\r\n");
    // With headers only the client asks for TOP n 0 instead of RETR.
    p.Expect("TOP 1 0");
    p.SendChunks({"+OK\r\nFrom: a@b\r\n", "Subject: s\r\n\r\n", ".\r\n"});
    p.WaitForClose();
  });
  Pop3Client c(server);
  ASSERT_TRUE(c.ConnectAndLogin());
  std::ostringstream out;
  ASSERT_TRUE(c.pop.RetrieveMessage(1, true, out));
  // The wire ends "Subject: s\r\n\r\n.\r\n". The last CR LF belongs to the end marker, so only the
  // header lines with their own line ends are stored.
  EXPECT_EQ(out.str(), "From: a@b\r\nSubject: s\r\n");
  EXPECT_EQ(c.before_body, std::vector<int>{0}) << "a size that is no number gives 0";
  // Header-only retrieval never calls BodyFetchProgress.
  EXPECT_TRUE(c.body_progress.empty());
}

TEST(Pop3, RefusedRetrieveLogsTrafficAgain) {
  // A refused LIST means no RETR and no OnBeforeBody. A refused RETR comes after the LIST reply
  // has already given OnBeforeBody its size, hence one entry.
  for (bool refuse_list : {true, false}) {
    FakeServer server([refuse_list](FakePeer& p) {
      ServeLogin(p);
      p.Expect("LIST 9");
      if (refuse_list) {
        p.Send("-ERR no such message\r\n");
      } else {
        p.Send("+OK 9 100\r\n");
        p.Expect("RETR 9");
        p.Send("-ERR locked\r\n");
      }
      p.Expect("NOOP");
      p.Send("+OK\r\n");
      p.WaitForClose();
    });
    Pop3Client c(server);
    ASSERT_TRUE(c.ConnectAndLogin());
    std::ostringstream out;
    EXPECT_FALSE(c.pop.RetrieveMessage(9, false, out));
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(c.after_body, 0);
    EXPECT_EQ(c.before_body.size(), refuse_list ? 0u : 1u);
    EXPECT_TRUE(c.pop.TransferEventsEnabled());
    // Traffic logging must be back on after either refusal, so this NOOP appears in writes.
    c.pop.WriteToSocket("NOOP");
    EXPECT_EQ(c.ev.writes.back(), "NOOP");
    server.WaitDone(500);
    auto got = server.Received();
    if (refuse_list) {
      EXPECT_EQ(std::count(got.begin(), got.end(), "RETR 9"), 0);
    }
  }
}

TEST(Pop3, DisconnectDuringRetrieveFailsAtOnceAndKeepsWhatArrived) {
  FakeServer server([](FakePeer& p) {
    ServeLogin(p);
    p.Expect("LIST 1");
    p.Send("+OK 1 5000\r\n");
    p.Expect("RETR 1");
    p.Send("+OK\r\nSubject: cut\r\n\r\nfirst part\r\nsecond");
    p.Pause(100);
    p.Close();
  });
  // With a 20-second timeout, the under-5-seconds check shows the failure came from the closed
  // connection, not the timeout.
  Pop3Client c(server, 20);
  ASSERT_TRUE(c.ConnectAndLogin());
  std::ostringstream out;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.pop.RetrieveMessage(1, false, out));
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(secs, 5.0);
  // Everything that arrived before the close is kept, including "second" without a line end.
  EXPECT_EQ(out.str(), "Subject: cut\r\n\r\nfirst part\r\nsecond");
  ASSERT_EQ(c.ev.errors.size(), 1u);
  EXPECT_EQ(c.ev.errors[0], (std::pair<int, std::string>{1, "Connection closed by the server"}));
  EXPECT_FALSE(c.pop.Connected());
  EXPECT_TRUE(c.pop.TransferEventsEnabled());
  // OnAfterBody fires only for a message that reached its end marker.
  EXPECT_EQ(c.after_body, 0);
}

TEST(Pop3, RetrieveWithSilentServerTimesOut) {
  FakeServer server([](FakePeer& p) {
    ServeLogin(p);
    p.Expect("LIST 1");
    p.Send("+OK 1 10\r\n");
    p.Expect("RETR 1");
    p.Send("+OK\r\npartial\r\n");
    p.WaitForClose(8000);
  });
  // The server keeps the connection open without sending, so the 1-second timeout must end the
  // retrieval, reported as error type 0.
  Pop3Client c(server, 1);
  ASSERT_TRUE(c.ConnectAndLogin());
  std::ostringstream out;
  EXPECT_FALSE(c.pop.RetrieveMessage(1, false, out));
  ASSERT_EQ(c.ev.errors.size(), 1u);
  EXPECT_EQ(c.ev.errors[0].first, 0);
  // The trailing CR LF is kept because no end marker followed it.
  EXPECT_EQ(out.str(), "partial\r\n");
}

TEST(Pop3, TargetThatCannotBeWrittenFailsButKeepsTheDialogueInStep) {
  FakeServer server([](FakePeer& p) {
    ServeLogin(p);
    p.Expect("LIST 1");
    p.Send("+OK 1 30\r\n");
    p.Expect("RETR 1");
    p.SendChunks({"+OK\r\nSubject: x\r\n\r\n", "body\r\n.\r\n"});
    p.Expect("NOOP");
    p.Send("+OK still here\r\n");
    p.WaitForClose();
  });
  Pop3Client c(server);
  ASSERT_TRUE(c.ConnectAndLogin());
  std::ostringstream out;
  // With badbit set, every write to the stream fails.
  out.setstate(std::ios::badbit);  // as a full disk would leave it
  EXPECT_FALSE(c.pop.RetrieveMessage(1, false, out));
  ASSERT_EQ(c.ev.errors.size(), 1u);
  EXPECT_EQ(c.after_body, 0);
  EXPECT_TRUE(c.pop.TransferEventsEnabled());
  c.pop.WriteToSocket("NOOP");
  ASSERT_TRUE(c.pop.ReadFromSocket(true, false));
  // The client still reads the message up to its end marker, so the NOOP reply is the next thing
  // read. ReplyText gives it without the "+OK ".
  EXPECT_EQ(c.pop.ReplyText(), "still here");
}

TEST(Pop3, RetrieveOfAnEmptyMessageEnds) {
  FakeServer server([](FakePeer& p) {
    ServeLogin(p);
    p.Expect("LIST 1");
    p.Send("+OK 1 0\r\n");
    p.Expect("RETR 1");
    p.Send("+OK 0 octets\r\n.\r\n");
    p.WaitForClose(8000);
  });
  // The script holds the connection open, so a client still waiting for data after the lone end
  // marker would time out after 3 seconds instead of succeeding.
  Pop3Client c(server, 3);
  ASSERT_TRUE(c.ConnectAndLogin());
  std::ostringstream out;
  EXPECT_TRUE(c.pop.RetrieveMessage(1, false, out));
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(c.ev.errors.empty());
}

TEST(Pop3, DeleteAndQuitNeedOk) {
  FakeServer server([](FakePeer& p) {
    ServeLogin(p);
    p.Expect("DELE 1");
    p.Send("+OK deleted\r\n");
    p.Expect("DELE 2");
    p.Send("-ERR already deleted\r\n");
    p.Expect("QUIT");
    p.Send("+OK bye\r\n");
    p.WaitForClose();
  });
  Pop3Client c(server);
  ASSERT_TRUE(c.ConnectAndLogin());
  EXPECT_TRUE(c.pop.DeleteFromServer(1));
  // DeleteFromServer returns true only on +OK. A -ERR gives false and the session can still QUIT.
  EXPECT_FALSE(c.pop.DeleteFromServer(2));
  EXPECT_TRUE(c.pop.Quit());
}

}  // namespace
}  // namespace qm
