/*
 * Checks how ReplyRecipients picks the To and CC of a reply or reply-all from a received
 * cMailMessage, and how ThreadingHeaders builds In-Reply-To and References from it. Each test
 * builds a message with Received or by filling record fields, calls the function under test,
 * compares the resulting strings and then calls FreeMessage, so every message goes through
 * InitMessage first and FreeMessage last. The last test passes the threading headers through
 * BuildHeaderLines twice and then BuildMessageLines, to show each line appears exactly once in
 * what is sent.
 */
#include "message/reply_recipients.h"

#include <gtest/gtest.h>

#include "message/outgoing_message.h"

namespace qm {
namespace {

// Builds a message whose stored header is the given lines; the caller owns the result and must
// pass it to FreeMessage.
cMailMessage Received(const StringList& header) {
  cMailMessage m;
  InitMessage(m);
  *m.Headers = header;
  return m;
}

TEST(ReplyRecipients, ReplyAndReplyAllGoToTheAuthorAndTheOthersButNotToTheUser) {
  cMailMessage m = Received({"From: \"Doe, Jane\" <jane@x.test>", "To: me@home.test, \"Ann, A\" <ann@x.test>",
                             "CC: \"Bob <spy@evil.test>, Jr.\" <bob@x.test>, ME@home.test", "BCC: hidden@x.test",
                             "Subject: hi"});
  const StringList own = {"me@home.test"};
  ReplyAddresses one = ReplyRecipients(m, false, own);
  EXPECT_EQ(one.to, "\"Doe, Jane\" <jane@x.test>");
  // A plain reply goes only to the author, so CC stays empty.
  EXPECT_EQ(one.cc, "");
  ReplyAddresses all = ReplyRecipients(m, true, own);
  EXPECT_EQ(all.to, "\"Doe, Jane\" <jane@x.test>");
  EXPECT_EQ(all.cc, "\"Ann, A\" <ann@x.test>, \"Bob <spy@evil.test>, Jr.\" <bob@x.test>");
  FreeMessage(m);
}

TEST(ReplyRecipients, ReplyToWinsOverFrom) {
  cMailMessage m = Received({"From: jane@x.test", "Reply-To: list@x.test", "To: me@home.test, ann@x.test"});
  EXPECT_EQ(ReplyRecipients(m, false, {"me@home.test"}).to, "list@x.test");
  ReplyAddresses all = ReplyRecipients(m, true, {"me@home.test"});
  EXPECT_EQ(all.to, "list@x.test");
  EXPECT_EQ(all.cc, "ann@x.test");
  FreeMessage(m);
}

// When the stored From is one of the user's own addresses, the reply goes to the original To and
// CC, and the BCC is left out.
TEST(ReplyRecipients, AnsweringOwnSentMailGoesToItsRecipientsAndNeverToItsBcc) {
  cMailMessage m = Received({"From: Me <me@home.test>", "To: ann@x.test", "CC: bob@x.test", "BCC: secret@x.test"});
  ReplyAddresses all = ReplyRecipients(m, true, {"me@home.test"});
  EXPECT_EQ(all.to, "ann@x.test");
  EXPECT_EQ(all.cc, "bob@x.test");
  FreeMessage(m);
}

// With no stored header lines, the record's From, To and CC fields are used instead.
TEST(ReplyRecipients, WithoutAStoredHeaderTheRecordsFieldsServe) {
  cMailMessage m;
  InitMessage(m);
  m.From = "jane@x.test";
  m.To = "me@home.test";
  m.CC = "ann@x.test";
  ReplyAddresses all = ReplyRecipients(m, true, {"me@home.test"});
  EXPECT_EQ(all.to, "jane@x.test");
  EXPECT_EQ(all.cc, "ann@x.test");
  FreeMessage(m);
}

TEST(ThreadingHeaders, AnswerCarriesInReplyToAndTheGrowingReferences) {
  // The third line starts with a blank, so it continues References; the expected References joins
  // both ids and appends the Message-ID last.
  cMailMessage m = Received({"Message-ID: <three@x.test>", "References: <one@x.test>", " <two@x.test>"});
  EXPECT_EQ(ThreadingHeaders(m),
            (StringList{"In-Reply-To: <three@x.test>", "References: <one@x.test> <two@x.test> <three@x.test>"}));
  FreeMessage(m);

  cMailMessage first = Received({"Message-ID: <only@x.test>"});
  EXPECT_EQ(ThreadingHeaders(first), (StringList{"In-Reply-To: <only@x.test>", "References: <only@x.test>"}));
  FreeMessage(first);

  // Without a Message-ID there is nothing to thread on, and the result is empty.
  cMailMessage none = Received({"Subject: no id"});
  EXPECT_TRUE(ThreadingHeaders(none).empty());
  FreeMessage(none);
}

TEST(ThreadingHeaders, KeptThroughHeaderRebuildsAndSentOut) {
  cMailMessage src = Received({"Message-ID: <parent@x.test>"});
  cMailMessage reply;
  InitMessage(reply);
  reply.From = "me@home.test";
  reply.To = "jane@x.test";
  reply.Subject = "Re: hi";
  reply.MessageID = "<reply@home.test>";
  *reply.Headers = ThreadingHeaders(src);
  BuildHeaderLines(reply, *reply.Headers);
  // A second rebuild must not duplicate the threading lines, which the counts of exactly one below
  // check.
  BuildHeaderLines(reply, *reply.Headers);  // saved twice
  const StringList lines = BuildMessageLines(reply);
  int in_reply_to = 0, references = 0;
  for (const std::string& l : lines) {
    if (l == "In-Reply-To: <parent@x.test>") ++in_reply_to;
    if (l == "References: <parent@x.test>") ++references;
  }
  EXPECT_EQ(in_reply_to, 1);
  EXPECT_EQ(references, 1);
  FreeMessage(src);
  FreeMessage(reply);
}

}  // namespace
}  // namespace qm
