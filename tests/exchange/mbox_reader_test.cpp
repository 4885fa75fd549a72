// The mbox forms read back message by message: From-line quoting per
// variant, Content-Length, line ends, and what is not an mbox at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/mbox_reader.h"
#include "platform/file_system.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

// Writes `text` to a temporary file and returns each message's text, without its envelope line, in
// file order.
std::vector<std::string> ReadAll(const std::string& text, TMboxVariant variant) {
  // "class" selects the TempDir type here.
  class TempDir dir;
  const std::string path = dir.path() + "box";
  WriteFileAtomically(path, text);
  cMboxReader reader(path, variant);
  std::vector<std::string> out;
  cSourceMessage m;
  while (reader.Next(m)) out.push_back(m.text);
  return out;
}

// Two messages: the first body has one ">From" line, one ">>From" line, and a bare "From" line
// that has no blank line before it, so it is no envelope.
const std::string kQuoted =
    "From a@b Tue Mar  1 10:00:00 2022\n"
    "Subject: one\n\n"
    "plain\n>From once\n>>From twice\nFrom mid-sentence, no blank line before\n\n"
    "From c@d Tue Mar  1 10:01:00 2022\n"
    "Subject: two\n\nlast\n";

struct VariantCase {
  const char* name;
  TMboxVariant variant;
  std::string first_body;
};

// mboxrd strips one ">" from any run of ">" before "From", while mboxo strips it only from a
// single ">From"; Auto reads this file as mboxrd. The blank line before the next envelope belongs
// to no message.
TEST(MboxReader, EachVariantUnquotesItsOwnWay) {
  const VariantCase cases[] = {
      {"auto reads mboxrd", TMboxVariant::Auto,
       "plain\nFrom once\n>From twice\nFrom mid-sentence, no blank line before\n"},
      {"mboxrd", TMboxVariant::Mboxrd, "plain\nFrom once\n>From twice\nFrom mid-sentence, no blank line before\n"},
      {"mboxo", TMboxVariant::Mboxo, "plain\nFrom once\n>>From twice\nFrom mid-sentence, no blank line before\n"},
  };
  for (const auto& c : cases) {
    auto msgs = ReadAll(kQuoted, c.variant);
    ASSERT_EQ(msgs.size(), 2u) << c.name;
    EXPECT_EQ(msgs[0], "Subject: one\n\n" + c.first_body) << c.name;
    EXPECT_EQ(msgs[1], "Subject: two\n\nlast\n") << c.name;
  }
}

TEST(MboxReader, ContentLengthCarriesBareFromLinesAndFallsBackWhenWrong) {
  const std::string body = "From inside the body\n>From quoted\n";
  // The first Content-Length is exact, so it ends on the next envelope; the second, 5, matches
  // "last\n".
  const std::string cl2 = "From a@b Tue Mar  1 10:00:00 2022\nSubject: one\nContent-Length: " +
                          std::to_string(body.size()) + "\n\n" + body +
                          "\nFrom c@d Tue Mar  1 10:01:00 2022\nSubject: two\nContent-Length: 5\n\nlast\n";
  auto msgs = ReadAll(cl2, TMboxVariant::Auto);
  ASSERT_EQ(msgs.size(), 2u);
  // A bare "From " line in the body: mboxcl2, nothing unquoted.
  EXPECT_EQ(msgs[0], "Subject: one\nContent-Length: " + std::to_string(body.size()) + "\n\n" + body);
  EXPECT_EQ(msgs[1], "Subject: two\nContent-Length: 5\n\nlast\n");

  // mboxcl quotes: with the length it still unquotes ">From".
  const std::string cl = "From a@b Tue Mar  1 10:00:00 2022\nContent-Length: 14\nSubject: x\n\n>From quoted\n";
  // With a length, Mboxcl still unquotes ">From" and Mboxcl2 leaves it as is.
  EXPECT_EQ(ReadAll(cl, TMboxVariant::Mboxcl)[0], "Content-Length: 14\nSubject: x\n\nFrom quoted\n");
  EXPECT_EQ(ReadAll(cl, TMboxVariant::Mboxcl2)[0], "Content-Length: 14\nSubject: x\n\n>From quoted\n");

  // A length that does not land on the next envelope is ignored.
  const std::string wrong = "From a@b Tue Mar  1 10:00:00 2022\nSubject: one\nContent-Length: 3\n\nlonger body\n\n"
                            "From c@d Tue Mar  1 10:01:00 2022\nSubject: two\n\nx\n";
  // The length of 3 does not reach the next envelope, so messages are split at the envelope line
  // instead.
  auto w = ReadAll(wrong, TMboxVariant::Auto);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], "Subject: one\nContent-Length: 3\n\nlonger body\n");
  EXPECT_EQ(w[1], "Subject: two\n\nx\n");
}

TEST(MboxReader, CrLfFilesStateAndNonMboxFiles) {
  // The leading blank line is passed over, and CRLF line ends come back as LF.
  auto msgs = ReadAll("\r\nFrom a@b Tue Mar  1 10:00:00 2022\r\nSubject: one\r\nStatus: RO\r\nX-Status: A\r\n\r\n"
                      "body\r\n\r\nFrom c Tue Mar  1 10:01:00 2022\r\nSubject: two\r\n"
                      "X-Mozilla-Status: 0009\r\n\r\nx\r\n",
                      TMboxVariant::Auto);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0], "Subject: one\nStatus: RO\nX-Status: A\n\nbody\n");

  class TempDir dir;
  WriteFileAtomically(dir.path() + "box", msgs[0]);
  cSourceMessage m;
  // Only the header part counts: the "Status: U" after the blank line is body. R gives read and
  // X-Status A gives answered.
  ReadStateFromHeaders("Subject: one\nStatus: RO\nX-Status: A\n\nStatus: U\n", m);
  EXPECT_TRUE(m.read);
  EXPECT_TRUE(m.answered);
  EXPECT_FALSE(m.deleted);
  cSourceMessage t;
  // Status 0009 gives read and deleted but not answered.
  ReadStateFromHeaders("Subject: two\nX-Mozilla-Status: 0009\n\n", t);
  EXPECT_TRUE(t.read);
  EXPECT_FALSE(t.answered);
  EXPECT_TRUE(t.deleted);
  cSourceMessage junk;
  // A status that is not hex sets nothing, and "O" alone marks nothing.
  ReadStateFromHeaders("X-Mozilla-Status: zz\nStatus: O\n\n", junk);
  EXPECT_FALSE(junk.read || junk.answered || junk.deleted);

  // The file written above starts with a header line, not an envelope.
  EXPECT_FALSE(cMboxReader::LooksLikeMbox(dir.path() + "box"));  // starts with a header line
  EXPECT_THROW(ReadAll("Subject: no envelope\n\nx\n", TMboxVariant::Auto), std::runtime_error);
  // An empty file yields no messages and no error.
  EXPECT_TRUE(ReadAll("", TMboxVariant::Auto).empty());
}

}  // namespace
}  // namespace qm
