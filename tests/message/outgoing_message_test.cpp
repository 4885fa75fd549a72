/*
 * Tests for assembling an outgoing message. BuildHeaderLines produces the stored header list in a
 * fixed field order. BuildMessageLines produces the full wire text, adding a multipart/mixed body
 * with Base64 attachment parts when files are attached. The fixture roots the paths in a fresh
 * temporary directory and fills a message with fixed sender, subject, date and message id, then
 * frees the message and settings after each test. Tests compare whole line lists, or join them
 * with CR LF and search the wire text, covering blind copies, line limits, header injection, text
 * outside ASCII and failing attachment files.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "message/header_encoding.h"
#include "message/internet_dates.h"
#include "message/mime_types.h"
#include "message/outgoing_message.h"

#include "message/address_list.h"
#include "message/parse_message.h"
#include "shell/text_utils.h"
#include "message/transfer_encodings.h"
#include "outgoing_test_support.h"
#include "platform/date_time.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

using outgoing_test::DecodedHeaderValue;

class OutgoingMessage : public ::testing::Test {
 protected:
  // InitialisePaths gets the temporary directory before anything else, and the fixed date and
  // message id make every expected header line predictable.
  void SetUp() override {
    InitialisePaths(dir_.path());
    InitMessage(msg_);
    msg_.From = "Joe Bloggs <joe@example.com>";
    msg_.Subject = "Hello";
    msg_.To = "ann@example.com";
    msg_.Date = EncodeDate(2001, 3, 5) + EncodeTime(9, 7, 3, 0);
    msg_.MessageID = "<QMMail.abcdefgh@quillmar.invalid>";
    *msg_.Body = {"First line", "Second line"};
  }
  // Undoes SetUp in reverse order: the message first, then the settings.
  void TearDown() override {
    FreeMessage(msg_);
    ReleaseSettings();
  }

  // Writes the content as a real file and adds its path to the message, so assembly has to read it
  // from disk; the path is returned for tests that need the file's MIME type.
  std::string Attach(const std::string& name, const std::string& content) {
    std::string path = dir_.path() + name;
    WriteFileAtomically(path, content);
    AddAttachment(msg_, path);
    return path;
  }

  // A fresh list is passed here, though BuildHeaderLines also replaces whatever a passed list
  // held, as HeaderLinesReplaceWhatWasThere checks.
  StringList Headers() {
    StringList lines;
    BuildHeaderLines(msg_, lines);
    return lines;
  }

  // The header lines of the assembled text (up to its first empty line).
  static StringList HeadOf(const StringList& text) {
    StringList head;
    for (const std::string& l : text) {
      // For a multipart message this head also takes in the two multipart Content-type lines,
      // since they come before the first empty line.
      if (l.empty()) break;
      head.push_back(l);
    }
    return head;
  }

  // The zone text comes from the machine running the test, so the expected Date line is built the
  // same way rather than fixed.
  static std::string DateLine() { return "Date: Mon, 5 Mar 2001 09:07:03 " + GetLocalZoneText(); }

  class TempDir dir_;  // the class, not the TempDir location
  cMailMessage msg_;
};

TEST_F(OutgoingMessage, HeaderLinesInOrder) {
  StringList expected = {
      "From: Joe Bloggs <joe@example.com>",
      "Subject: Hello",
      "To: ann@example.com",
      DateLine(),
      "Lines: 2",
      "Message-ID: <QMMail.abcdefgh@quillmar.invalid>",
      "Mime-Version: 1.0",
      "Content-Transfer-Encoding: 7bit",
      "X-Mailer: Torvane Quillmar 3.61 Final",
  };
  // Nine lines; Lines counts the two body lines set in SetUp, the all-ASCII body gives 7bit, and
  // the X-Mailer line comes last.
  EXPECT_EQ(Headers(), expected);
}

TEST_F(OutgoingMessage, HeaderLinesReplaceWhatWasThere) {
  StringList lines = {"old", "lines"};
  BuildHeaderLines(msg_, lines);
  EXPECT_EQ(lines.front(), "From: Joe Bloggs <joe@example.com>");
  // Both old entries are gone: the result is exactly the nine lines of the plain header list.
  EXPECT_EQ(lines.size(), 9u);
}

TEST_F(OutgoingMessage, OptionalFieldsInTheirPlaces) {
  // CC and BCC go straight after To, while Organization and Reply-To follow Message-ID.
  msg_.CC = "cc@example.com";
  msg_.BCC = "hidden@example.com";
  msg_.Organization = "Example Ltd";
  msg_.ReplyTo = "replies@example.com";
  StringList expected = {
      "From: Joe Bloggs <joe@example.com>",
      "Subject: Hello",
      "To: ann@example.com",
      "CC: cc@example.com",
      "BCC: hidden@example.com",
      DateLine(),
      "Lines: 2",
      "Message-ID: <QMMail.abcdefgh@quillmar.invalid>",
      "Organization: Example Ltd",
      "Reply-To: replies@example.com",
      "Mime-Version: 1.0",
      "Content-Transfer-Encoding: 7bit",
      "X-Mailer: Torvane Quillmar 3.61 Final",
  };
  EXPECT_EQ(Headers(), expected);
}

TEST_F(OutgoingMessage, EmptyBodyAndNoAppId) {
  msg_.Body->clear();
  // With AddAppID off no X-Mailer line is written, so the transfer encoding becomes the last
  // header; index 4 is Lines, after From, Subject, To and Date.
  OptionsIni->WriteBool("Options", "AddAppID", false);
  StringList lines = Headers();
  EXPECT_EQ(lines[4], "Lines: 0");
  EXPECT_EQ(lines.back(), "Content-Transfer-Encoding: 7bit");
  for (const std::string& l : lines) EXPECT_FALSE(StartsWithText(l, "X-Mailer")) << l;
  StringList text = BuildMessageLines(msg_);
  // An empty body adds only the blank separator line after the headers.
  EXPECT_EQ(text.size(), lines.size() + 1);
  EXPECT_EQ(text.back(), "");
}

TEST_F(OutgoingMessage, WithoutAttachmentsHeadersBlankLineBody) {
  StringList text = BuildMessageLines(msg_);
  StringList expected = Headers();
  expected.push_back("");
  expected.push_back("First line");
  expected.push_back("Second line");
  EXPECT_EQ(text, expected);
  // A single-part ASCII message gets no Content-Type header at all.
  for (const std::string& l : text) EXPECT_FALSE(StartsWithText(l, "Content-Type")) << l;
}

// The blind-copy line stays in the stored headers but never reaches the
// recipients.
TEST_F(OutgoingMessage, BlindCopiesAreNotDisclosed) {
  msg_.BCC = "secret1@example.com, Secret Two <secret2@example.com>";
  msg_.CC = "cc@example.com";
  StringList stored = Headers();
  EXPECT_NE(std::find(stored.begin(), stored.end(), "BCC: " + msg_.BCC), stored.end());
  // The first pass checks the single-part form and the second the multipart form; the attachment
  // added on the second pass stays for the rest of the test.
  for (bool attach : {false, true}) {
    if (attach) Attach("a.txt", "abc");
    std::string wire = JoinLines(BuildMessageLines(msg_));
    EXPECT_EQ(wire.find("secret"), std::string::npos) << wire;
    // The field is searched for right after a line end, so only a line beginning with it would
    // match.
    EXPECT_EQ(FindTextAscii(wire, "\r\nBCC:"), std::string::npos);
    EXPECT_NE(wire.find("\r\nCC: cc@example.com\r\n"), std::string::npos);
  }
}

TEST_F(OutgoingMessage, OneSmallAttachment) {
  *msg_.Body = {"Hi"};
  std::string path = Attach("notes.txt", "abc");
  StringList text = BuildMessageLines(msg_);
  StringList head = Headers();
  ASSERT_GT(text.size(), head.size() + 2);
  EXPECT_EQ(StringList(text.begin(), text.begin() + static_cast<long>(head.size())), head);

  StringList rest(text.begin() + static_cast<long>(head.size()), text.end());
  // Nineteen lines: two for the multipart header, the preamble with its blank lines, the text
  // part, the attachment part and the closing delimiter.
  ASSERT_EQ(rest.size(), 19u);
  EXPECT_EQ(rest[0], "Content-type: multipart/mixed;");
  // Fourteen spaces put the parameter under the value of "Content-type: ", which is fourteen
  // characters long.
  const std::string prefix = "              boundary=\"";
  ASSERT_EQ(rest[1].substr(0, prefix.size()), prefix);
  ASSERT_EQ(rest[1].back(), '"');
  std::string boundary = rest[1].substr(prefix.size(), rest[1].size() - prefix.size() - 1);
  // The boundary is "--QM_Bound_" (11 characters) plus 18 more; since it already starts with two
  // dashes, every delimiter line starts with four.
  EXPECT_EQ(boundary.size(), 29u);
  EXPECT_EQ(boundary.substr(0, 11), "--QM_Bound_");
  const std::string delimiter = "--" + boundary;
  EXPECT_EQ(delimiter.substr(0, 4), "----");

  StringList expected = {
      "Content-type: multipart/mixed;",
      rest[1],
      "",
      "This is a multi-part message in MIME format.",
      "",
      delimiter,
      "Content-Type: text/plain;",
      "",
      "Hi",
      "",
      delimiter,
      "Content-Type: " + GetMimeTypeForFile(path) + ";",
      "              name=\"notes.txt\"",
      "Content-Transfer-Encoding: base64",
      "Content-Disposition: attachment;",
      "",
      "YWJj",
      "",
      delimiter + "--",
  };
  // The three-byte attachment fits one four-symbol Base64 line, and only the last delimiter
  // carries the closing "--".
  EXPECT_EQ(rest, expected);
}

TEST_F(OutgoingMessage, AttachmentPartsInOrder) {
  *msg_.Body = {"Body"};
  msg_.IsHTML = true;
  std::string content(100, '\x7f');
  Attach("first.bin", content);
  // A name outside ASCII is sent in RFC 2231 form (charset, empty language, percent-encoded UTF-8
  // bytes) in both the name and the filename parameter.
  Attach("Grüße.txt", "x");
  StringList text = BuildMessageLines(msg_);
  std::string wire = JoinLines(text);
  EXPECT_NE(wire.find("\r\nContent-Type: text/html;\r\n\r\nBody\r\n"), std::string::npos);
  EXPECT_EQ(wire.find("gone.txt"), std::string::npos);
  size_t first = wire.find("name=\"first.bin\"");
  size_t second = wire.find("name*=utf-8''Gr%C3%BC%C3%9Fe.txt");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(wire.find("Content-Disposition: attachment;\r\n              filename*=utf-8''Gr%C3%BC%C3%9Fe.txt\r\n\r\n"),
            std::string::npos);
  // 100 bytes: one full line of 76 symbols and one of 60.
  std::string b64 = Base64EncodeLine(content);
  // 100 bytes make 34 groups of three, the last one short, so the 136 Base64 symbols split after
  // the 76th.
  EXPECT_NE(wire.find("\r\n\r\n" + b64.substr(0, 76) + "\r\n" + b64.substr(76) + "\r\n\r\n--"), std::string::npos);
  EXPECT_EQ(text.back().substr(text.back().size() - 2), "--");
}

TEST_F(OutgoingMessage, AMissingAttachmentStopsTheMessage) {
  *msg_.Body = {"Body"};
  Attach("here.txt", "x");
  // Added after a readable attachment, so the failure must come even though an earlier part could
  // be built.
  AddAttachment(msg_, dir_.path() + "Gone.PDF");
  try {
    BuildMessageLines(msg_);
    // Reached only when BuildMessageLines returns instead of throwing; the caught error must name
    // the missing file.
    FAIL() << "a message went out without its attachment";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("Gone.PDF"), std::string::npos) << e.what();
  }
}

TEST_F(OutgoingMessage, UnreadableAttachmentThrows) {
  // The test runs only where that file exists; elsewhere it is skipped.
  if (!FileExists("/proc/self/mem")) GTEST_SKIP();
  AddAttachment(msg_, "/proc/self/mem");  // a regular file whose read fails
  EXPECT_THROW(BuildMessageLines(msg_), FileError);
}

TEST_F(OutgoingMessage, BoundaryIsNewForEveryAssembly) {
  Attach("a.txt", "abc");
  // Two assemblies of the same message can differ only if each draws a new boundary.
  EXPECT_NE(BuildMessageLines(msg_), BuildMessageLines(msg_));
}

TEST_F(OutgoingMessage, LineBreaksInsideFieldsCannotAddHeaders) {
  msg_.Subject = "Hi\r\nBcc: everyone@example.com";
  msg_.To = "ann@example.com\nX-Evil: 1";
  msg_.Organization = "Org\rX-Other: 2";
  // Every line is checked: none may hold a CR or LF, and none may start with a field name placed
  // after a line break inside a value.
  for (const std::string& l : BuildMessageLines(msg_)) {
    EXPECT_EQ(l.find('\r'), std::string::npos);
    EXPECT_EQ(l.find('\n'), std::string::npos);
    EXPECT_FALSE(StartsWithText(l, "Bcc:") || StartsWithText(l, "X-Evil") || StartsWithText(l, "X-Other")) << l;
  }
}

TEST_F(OutgoingMessage, NoLineGoesOutOverTheWireLimit) {
  // An ASCII body line over the limit goes quoted-printable.
  *msg_.Body = {"short", std::string(1500, 'a')};
  // 1500 characters is over the 998-character line limit that this test enforces further down.
  StringList text = BuildMessageLines(msg_);
  StringList head = HeadOf(text);
  EXPECT_NE(std::find(head.begin(), head.end(), "Content-Transfer-Encoding: quoted-printable"), head.end());
  std::string body;
  // The body is everything after the blank line, rejoined with CR LF so the quoted-printable soft
  // breaks can be undone.
  for (size_t i = head.size() + 1; i < text.size(); ++i) body += text[i] + "\r\n";
  EXPECT_EQ(DecodeQuotedPrintable(body, false), "short\r\n" + std::string(1500, 'a') + "\r\n");

  // Headers over the limit are folded (addresses at their blanks, a subject
  // without blanks as encoded words).
  std::string many;
  // Eighty addresses joined by ", " make a single To value far longer than 998 characters.
  for (int i = 0; i < 80; ++i) many += (i ? ", " : "") + std::string("person") + std::to_string(i) + "@example.com";
  msg_.To = many;
  msg_.Subject = std::string(1200, 's');
  *msg_.Body = {"x"};
  text = BuildMessageLines(msg_);
  for (const std::string& l : text) EXPECT_LE(l.size(), 998u) << l.substr(0, 20);
  head = HeadOf(text);
  std::string to, subject;
  bool in_to = false, in_subject = false;
  // Folded headers are reassembled: a line starting with a space continues the current field,
  // while any other line decides afresh, through the comma operator, whether To or Subject is
  // being collected; the field name is cut from its first line (3 characters for "To:", 8 for
  // "Subject:").
  for (const std::string& l : head) {
    const bool cont = l[0] == ' ';
    if (!cont) in_to = l.rfind("To:", 0) == 0, in_subject = l.rfind("Subject:", 0) == 0;
    if (in_to) to += cont ? l : l.substr(3);
    if (in_subject) subject += cont ? l : l.substr(8);
  }
  EXPECT_EQ(AddressesOf(to).size(), 80u);
  // The folded subject decodes back to all 1200 characters once the surrounding blanks are
  // trimmed.
  EXPECT_EQ(DecodeEncodedWords(TrimBlanks(subject)), std::string(1200, 's'));
}

TEST_F(OutgoingMessage, OnlyBccRecipientsGiveAnUndisclosedTo) {
  // A To holding only a blank counts as no recipient, so the group form stands in while the blind
  // copy stays out of the head.
  msg_.To = " ";
  msg_.BCC = "hidden@example.com";
  const StringList head = HeadOf(BuildMessageLines(msg_));
  EXPECT_NE(std::find(head.begin(), head.end(), "To: undisclosed-recipients:;"), head.end());
  for (const std::string& l : head) EXPECT_EQ(l.find("hidden@"), std::string::npos);
}

TEST_F(OutgoingMessage, TextOutsideAsciiIsDeclared) {
  struct Case {
    const char* name;
    std::string subject;
    StringList body;
    const char* encoding;
  } cases[] = {
      {"body", "Hello", {"Grüße aus Köln"}, "8bit"},
      {"subject only", "Grüße", {"plain"}, "8bit"},
      {"long line", "Hello", {"é" + std::string(1200, 'x')}, "quoted-printable"},
  };
  // Each case needs the utf-8 Content-Type right after Mime-Version, with one transfer encoding
  // right after it: 8bit while every line fits, quoted-printable once a line is too long.
  for (const Case& c : cases) {
    msg_.Subject = c.subject;
    *msg_.Body = c.body;
    StringList text = BuildMessageLines(msg_);
    StringList head = HeadOf(text);
    // For a single-part message the assembled head equals the stored header list.
    EXPECT_EQ(head, Headers()) << c.name;
    auto ct = std::find(head.begin(), head.end(), "Content-Type: text/plain; charset=utf-8");
    ASSERT_NE(ct, head.end()) << c.name;
    ASSERT_NE(ct + 1, head.end());
    EXPECT_EQ(*(ct + 1), std::string("Content-Transfer-Encoding: ") + c.encoding) << c.name;
    EXPECT_EQ(*(ct - 1), "Mime-Version: 1.0");
    EXPECT_EQ(std::count_if(head.begin(), head.end(),
                            [](const std::string& l) { return StartsWithText(l, "Content-Transfer-Encoding"); }),
              1);
    StringList body(text.begin() + static_cast<long>(head.size()) + 1, text.end());
    if (std::string(c.encoding) == "8bit") {
      EXPECT_EQ(body, c.body) << c.name;
    } else {
      // Quoted-printable lines stay within 76 characters and decode back to the original body.
      for (const std::string& l : body) EXPECT_LE(l.size(), 76u);
      EXPECT_EQ(DecodeQuotedPrintable(JoinLines(body), false), JoinLines(c.body));
    }
    // Index 1 is the Subject line, which must decode back to the original even though every head
    // line has to be ASCII.
    EXPECT_EQ(DecodedHeaderValue(head, 1), c.subject);
    for (const std::string& l : head) EXPECT_TRUE(IsAsciiText(l)) << l;
  }
}

TEST_F(OutgoingMessage, NamesOutsideAsciiBecomeEncodedWords) {
  msg_.From = "Jörg Müller <joerg@example.de>";
  msg_.To = "\"Zoë, Ann\" <zoe@example.com>, bob@example.com";
  msg_.CC = "Renée <renee@example.fr>";
  msg_.Organization = "Müller & Söhne";
  StringList head = HeadOf(BuildMessageLines(msg_));
  auto value_of = [&](const std::string& name) {
    for (size_t i = 0; i < head.size(); ++i)
      if (head[i].rfind(name + ": ", 0) == 0) return DecodedHeaderValue(head, i);
    return std::string("<missing>");
  };
  EXPECT_EQ(value_of("From"), "Jörg Müller <joerg@example.de>");
  // The quoted display name holding a comma decodes back without its quotes, and the plain address
  // beside it is unchanged.
  EXPECT_EQ(value_of("To"), "Zoë, Ann <zoe@example.com>, bob@example.com");
  EXPECT_EQ(value_of("CC"), "Renée <renee@example.fr>");
  EXPECT_EQ(value_of("Organization"), "Müller & Söhne");
  for (const std::string& l : head) EXPECT_TRUE(IsAsciiText(l)) << l;
  // Names outside ASCII alone, with an all-ASCII body, still bring the utf-8 content type.
  EXPECT_NE(std::find(head.begin(), head.end(), "Content-Type: text/plain; charset=utf-8"), head.end());
}

TEST_F(OutgoingMessage, MultipartOutsideAscii) {
  *msg_.Body = {"Grüße"};
  Attach("a.txt", "abc");
  StringList text = BuildMessageLines(msg_);
  StringList head = HeadOf(text);
  // The head ends with the two multipart lines.
  EXPECT_EQ(head[head.size() - 3], "X-Mailer: Torvane Quillmar 3.61 Final");
  EXPECT_EQ(head[head.size() - 4], "Content-Transfer-Encoding: 8bit");
  std::string wire = JoinLines(text);
  EXPECT_NE(wire.find("\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nGrüße\r\n"),
            std::string::npos);

  // With a line too long for the wire every part is 7-bit again.
  *msg_.Body = {"é" + std::string(1200, 'x')};
  text = BuildMessageLines(msg_);
  head = HeadOf(text);
  EXPECT_EQ(head[head.size() - 4], "Content-Transfer-Encoding: 7bit");
  wire = JoinLines(text);
  EXPECT_NE(wire.find("\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=C3=A9xxx"),
            std::string::npos);
  for (const std::string& l : text) EXPECT_LE(l.size(), 998u);
}

}  // namespace
}  // namespace qm
