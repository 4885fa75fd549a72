// Whole messages of the shapes mail programs send, and the parser's own
// structural rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "message/attachment_names.h"
#include "message/internet_dates.h"
#include "message/transfer_encodings.h"
#include "platform/file_error.h"
#include "parser_test_support.h"

namespace qm {
namespace {

// Builds the path from the compile-time QUILL_FIXTURES_DIR and returns the file's raw bytes, so
// expected attachment contents can be compared byte for byte.
std::string FixtureBytes(const std::string& name) {
  return ReadFileBytes(std::string(QUILL_FIXTURES_DIR) + "/message/" + name);
}

// One expected outcome per fixture message. The fields are compared against what Parse leaves in
// msg_, and the three lists are compared whole and in order.
struct Shape {
  const char* fixture;
  std::string subject;
  std::string from_name;
  std::string from_address;
  bool is_html;
  StringList body;
  StringList attachments;        // names inside AttachmentsDir
  StringList attachment_files;   // fixture files with the expected bytes ("" = not checked)
};

using ParserShapes = ParserTest;

// Each fixture goes through the same Parse call and the same checks. Expected strings are written
// as UTF-8 byte escapes, so the decoded subject, names and bodies must come out as exactly those
// bytes.
TEST_F(ParserShapes, RealWorldMessages) {
  const std::string dash = "\xE2\x80\x93", mdash = "\xE2\x80\x94";
  const Shape shapes[] = {
      {"thunderbird_alternative.eml", "Caf\xC3\xA9 photos", "Zo\xC3\xAB Martin", "zoe@example.org", true,
       {"<html><body><p>HTML version, caf\xC3\xA9.</p>", "<img src=\"cid:part1.abc@example.org\"></body></html>"},
       {"photo.png"},
       {"thunderbird_photo.png"}},
      {"outlook_related.eml", "Quarterly figures", "Lee, Ann", "ann.lee@corp.example", true,
       {"<html><body><p>Hi Bob " + dash + " figures attached.</p><img src=\"cid:image001.png@01DA\"></body></html>"},
       {"image001.png", "Q1 figures.pdf"},
       {"thunderbird_photo.png", "attachment.pdf"}},
      {"gmail_mixed.eml", "Re: Rechnung M\xC3\xA4rz", "Carl Smith", "carl@example.com", true,
       {"<div dir=\"ltr\">Here is the invoice " + mdash + " thanks!</div>"},
       {"Rechnung M\xC3\xA4rz.pdf"},
       {"attachment.pdf"}},
      {"forwarded_inline.eml", "Fwd: Original", "bob@example.net", "bob@example.net", false,
       {"See the message below.", "", "", "Trailer after the embedded message."},
       {"Original.eml"},
       {""}},
      {"rfc2231_names.eml", "names", "a@example.org", "a@example.org", false,
       {"Three files."},
       {"\xE2\x82\xAC rates.pdf", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln.txt", ".bashrc"},
       {"attachment.pdf", "", ""}},
      {"uuencoded.eml", "picture", "old@example.org", "old@example.org", false,
       {"Text before.", "Text after.", "begin 999 x", "begin abc x"},
       {"pic.gif"},
       {"uuencoded.bin"}},
      {"base64_text.eml", "R\xC3\xA9sum\xC3\xA9", "a@example.org", "a@example.org", false,
       {"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", "Zeile zwei"},
       {},
       {}},
      {"latin1_text.eml", "Gr\xC3\xBC\xC3\x9F" "e und K\xC3\xB6ln!", "J\xC3\xB6rg", "j@example.de", false,
       {"Viele Gr\xC3\xBC\xC3\x9F" "e, J\xC3\xB6rg", "", "snake_case stays"},
       {},
       {}},
  };
  // Every shape parses into the same msg_, so each iteration overwrites the previous result rather
  // than adding to it.
  for (const Shape& s : shapes) {
    // Labels any failure inside the loop with the fixture name, because the checks themselves are
    // identical for every shape.
    SCOPED_TRACE(s.fixture);
    std::string text = FixtureBytes(s.fixture);
    Parse(text);
    EXPECT_EQ(msg_.Subject, s.subject);
    EXPECT_EQ(msg_.FromName, s.from_name);
    EXPECT_EQ(msg_.FromAddress, s.from_address);
    EXPECT_EQ(msg_.IsHTML, s.is_html);
    // The body is compared as a whole list of lines, so an extra blank line or a lost line fails
    // the shape.
    EXPECT_EQ(*msg_.Body, s.body);
    EXPECT_EQ(AttachmentNames(), s.attachments);
    // HasAttachments must agree with the list: true exactly when the shape expects at least one
    // attachment name.
    EXPECT_EQ(msg_.HasAttachments, !s.attachments.empty());
    // An empty entry skips the byte comparison for that index. For example, forwarded_inline.eml
    // has {""}, so its Original.eml is only checked by name here.
    for (size_t i = 0; i < s.attachment_files.size(); ++i)
      if (!s.attachment_files[i].empty()) {
        EXPECT_EQ(Attachment(i), FixtureBytes(s.attachment_files[i])) << i;
      }
    // Every real-world shape must parse to completion without a single report.
    EXPECT_TRUE(msg_.Complete);
    EXPECT_TRUE(Reports().empty());
    // Deletes the saved files so that a later shape reusing an attachment name starts from an
    // empty directory. A name that already exists gets a numbered name instead, as
    // MixedTextAndPdfAttachment shows.
    for (const auto& p : *msg_.Attachments) RemoveFile(p);
  }
}

TEST_F(ParserShapes, ForwardedInlineMessageKeepsTheOuterRecord) {
  std::string text = FixtureBytes("forwarded_inline.eml");
  Parse(text);
  // From, Date and the headers must come from the outer message, not from the embedded one.
  EXPECT_EQ(msg_.From, "bob@example.net");
  EXPECT_EQ(msg_.Date, ParseInternetDate("Thu, 7 Mar 2024 09:00:00 +0000"));
  ASSERT_FALSE(msg_.Headers->empty());
  EXPECT_EQ(msg_.Headers->front(), "From: bob@example.net");
  // Five is the outer message's own header count, so the embedded message's headers are not merged
  // into the record.
  EXPECT_EQ(msg_.Headers->size(), 5u);
  // The attached message is kept whole, headers included.
  std::string inner = Attachment(0);
  // rfind with position 0 succeeds only at the start, so this is a prefix check on the saved inner
  // message.
  EXPECT_EQ(inner.rfind("From: \"Eve Adams\" <eve@example.com>\r\nSubject: Original\r\n", 0), 0u) << inner;
  // The quoted-printable text of the inner message is saved as it was sent, not decoded.
  EXPECT_NE(inner.find("Original text, na=EFve."), std::string::npos);
}

TEST_F(ParserShapes, NamedTextSavedAndBase64Decoded) {
  // The fixture names three files, and the third one carries a path that tries to leave the
  // directory.
  Parse(FixtureBytes("rfc2231_names.eml"));
  ASSERT_EQ(msg_.Attachments->size(), 3u);
  EXPECT_EQ(Attachment(1), "hello");
  // Saved text parts end each line with CRLF.
  EXPECT_EQ(Attachment(2), "echo owned\r\n");
  // Nothing escaped the attachments directory.
  EXPECT_FALSE(PathExists(dir_.path() + ".bashrc"));
  // Checks both the test directory itself and its parent for a stray .bashrc.
  EXPECT_FALSE(PathExists(ExtractFilePath(ExcludeTrailingSlash(dir_.path())) + ".bashrc"));
}

// In multipart/alternative only the HTML part reaches the body, and the plain part is dropped
// entirely.
TEST_F(ParserShapes, AlternativeTakesTheHtmlPartAlone) {
  Parse(Text({"Content-Type: multipart/alternative; boundary=b", "", "--b", "Content-Type: text/plain", "",
              "plain", "--b", "Content-Type: text/html", "", "<p>html</p>", "--b--"}));
  EXPECT_TRUE(msg_.IsHTML);
  EXPECT_EQ(*msg_.Body, StringList{"<p>html</p>"});
}

// Text outside the delimiters, the preamble and the epilogue, never reaches the body.
TEST_F(ParserShapes, MixedTextAndPdfAttachment) {
  std::string pdf = Base64EncodeBytes("%PDF fake");
  std::string msg = Text({"Content-Type: multipart/mixed; boundary=\"sep\"", "", "preamble is dropped", "--sep",
                          "Content-Type: text/plain", "", "The text.", "", "--sep",
                          "Content-Type: application/pdf; name=\"a.pdf\"", "Content-Transfer-Encoding: base64", "",
                          pdf, "--sep--", "epilogue"});
  Parse(msg);
  // The part's trailing empty line is not kept, because the line end before a delimiter belongs to
  // the delimiter.
  EXPECT_EQ(*msg_.Body, StringList{"The text."});
  EXPECT_EQ(AttachmentNames(), StringList{"a.pdf"});
  EXPECT_EQ(Attachment(0), "%PDF fake");
  // The same again while a.pdf exists.
  Parse(msg);
  EXPECT_EQ(AttachmentNames(), StringList{"a (1).pdf"});
}

// An unquoted and a quoted filename that compare equal collide. The named text/plain part marked
// as attachment is saved, not shown, and the unnamed quoted-printable part becomes the body with
// =3D decoded.
TEST_F(ParserShapes, SameNameTwiceAndUnderscoresKeptInNames) {
  std::string doc = Base64EncodeBytes("doc");
  Parse(Text({"Content-Type: multipart/mixed; boundary=s", "", "--s", "Content-Type: application/msword",
              "Content-Disposition: attachment; filename=report.doc", "Content-Transfer-Encoding: base64", "", doc,
              "--s", "Content-Type: application/msword", "Content-Disposition: attachment; filename=\"report.doc\"",
              "Content-Transfer-Encoding: base64", "", doc, "--s", "Content-Type: text/plain; name=my_file.txt",
              "Content-Disposition: attachment", "", "notes", "--s",
              "Content-Type: text/plain", "Content-Transfer-Encoding: quoted-printable", "", "snake_case=3Dyes",
              "--s--"}));
  // The second report.doc gets " (1)" before the extension, and underscores survive name
  // sanitizing.
  EXPECT_EQ(AttachmentNames(), (StringList{"report.doc", "report (1).doc", "my_file.txt"}));
  EXPECT_EQ(*msg_.Body, StringList{"snake_case=yes"});
}

// A named text part with inline disposition is both shown in the body, after a banner, and saved
// as a file.
TEST_F(ParserShapes, InlineNamedTextGetsABanner) {
  Parse(Text({"Content-Type: multipart/mixed; boundary=s", "", "--s", "Content-Type: text/html", "", "<b>x</b>",
              "--s", "Content-Type: text/plain; name=log.txt", "Content-Disposition: inline; filename=log.txt", "",
              "log line", "--s--"}));
  EXPECT_FALSE(msg_.IsHTML);  // the inline text part follows the HTML
  // Encoding is empty because the part has no Content-Transfer-Encoding header.
  EXPECT_EQ(*msg_.Body, (StringList{"<b>x</b>", "", "// ========================================== //",
                                    "Viewing MIME part: log.txt", "Content-Type: text/plain", "Encoding: ",
                                    "// ========================================== //", "", "log line"}));
  EXPECT_EQ(AttachmentNames(), StringList{"log.txt"});
  // The saved copy has CRLF line ends even though the body shows the bare line.
  EXPECT_EQ(Attachment(0), "log line\r\n");
}

// A delimiter line followed by trailing blanks still counts as a delimiter. The test expects only
// "first" in the body, so the later parts' text never reaches it.
TEST_F(ParserShapes, DelimiterWithTrailingBlanksEndsTheParts) {
  Parse(Text({"Content-Type: multipart/mixed; boundary=s", "", "--s", "", "first", "--s  ", "", "second", "--s",
              "", "third", "--s--"}));
  EXPECT_EQ(*msg_.Body, StringList{"first"});
}

// Messages that are not multipart. These parses share one AttachmentsDir, so names from earlier
// parses affect later ones.
TEST_F(ParserShapes, SinglePartShapes) {
  // A message that is one Base64 attachment.
  Parse(Text({"Content-Type: application/zip; name=\"data.zip\"", "Content-Transfer-Encoding: base64", "",
              Base64EncodeBytes("PK zip")}));
  EXPECT_EQ(AttachmentNames(), StringList{"data.zip"});
  EXPECT_EQ(Attachment(0), "PK zip");
  // When the whole message is an attachment, nothing is left for the body.
  EXPECT_TRUE(msg_.Body->empty());

  // Without any name it is "No name".
  Parse(Text({"Content-Type: application/octet-stream", "Content-Transfer-Encoding: base64", "",
              Base64EncodeBytes("raw")}));
  EXPECT_EQ(AttachmentNames(), StringList{"No name"});

  // A single-part HTML message.
  Parse(Text({"Content-Type: text/html; charset=windows-1252", "", "<p>\x93quoted\x94</p>"}));
  EXPECT_TRUE(msg_.IsHTML);
  EXPECT_EQ(*msg_.Body, StringList{"<p>\xE2\x80\x9Cquoted\xE2\x80\x9D</p>"});

  // A message-level attachment that is not Base64.
  Parse(Text({"Content-Type: text/plain", "Content-Disposition: attachment; filename=\"notes.txt\"", "", "a",
              "b"}));
  EXPECT_EQ(AttachmentNames(), StringList{"notes.txt"});
  // A message-level attachment that is not Base64 is saved line by line, with CRLF after every
  // line, the last one included.
  EXPECT_EQ(Attachment(0), "a\r\nb\r\n");
  EXPECT_TRUE(msg_.Body->empty());

  // Base64 text marked as an attachment stays an attachment.
  Parse(Text({"Content-Type: text/plain", "Content-Disposition: attachment", "Content-Transfer-Encoding: base64",
              "", Base64EncodeBytes("as file")}));
  // "No name" still exists from the nameless zip parse above, so this nameless part gets "No name
  // (1)".
  EXPECT_EQ(AttachmentNames(), StringList{"No name (1)"});
  EXPECT_EQ(Attachment(0), "as file");
}

// Base64 text parts are decoded into the body rather than saved. The encoding name matches
// regardless of case ("BASE64"), and the HTML part wins in alternative.
TEST_F(ParserShapes, Base64TextPartsBecomeTheBody) {
  Parse(Text({"Content-Type: multipart/alternative; boundary=s", "", "--s",
              "Content-Type: text/plain; charset=iso-8859-1", "Content-Transfer-Encoding: base64", "",
              Base64EncodeBytes("Gr\xFC\xDF" "e"), "--s", "Content-Type: text/html; charset=utf-8",
              "Content-Transfer-Encoding: BASE64", "", Base64EncodeBytes("<p>Gr\xC3\xBC\xC3\x9F" "e</p>"), "--s--"}));
  EXPECT_TRUE(msg_.IsHTML);
  EXPECT_EQ(*msg_.Body, StringList{"<p>Gr\xC3\xBC\xC3\x9F" "e</p>"});
  // Neither decoded text part is saved as a file.
  EXPECT_TRUE(msg_.Attachments->empty());
}

// Builds 80 nested multipart levels, each opened by a delimiter of the level above it, with one
// text part at the bottom. The closing delimiters are never written.
TEST_F(ParserShapes, DeepNestingStaysText) {
  std::string text = "Content-Type: multipart/mixed; boundary=b0x\r\n\r\n";
  const int depth = 80;
  for (int i = 1; i <= depth; ++i)
    text += "--b" + std::to_string(i - 1) + "x\r\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i) +
            "x\r\n\r\n";
  text += "--b" + std::to_string(depth) + "x\r\nContent-Type: text/plain\r\n\r\ndeep\r\n";
  Parse(text);
  ASSERT_FALSE(msg_.Body->empty());
  // Below the nesting limit the remaining parts are kept as text lines.
  EXPECT_NE(std::find(msg_.Body->begin(), msg_.Body->end(), "deep"), msg_.Body->end());
  // "--b60x" kept as a body line shows that splitting has already stopped by that depth, and the
  // lines below it are treated as plain text.
  EXPECT_NE(std::find(msg_.Body->begin(), msg_.Body->end(), "--b60x"), msg_.Body->end());

  // Wraps a text message 80 times in multipart messages that each carry the previous one as an
  // inline message/rfc822 part.
  std::string inner = "Subject: level 0\r\nContent-Type: text/plain\r\n\r\ncore\r\n";
  for (int i = 1; i <= depth; ++i)
    inner = "Subject: level " + std::to_string(i) + "\r\nContent-Type: multipart/mixed; boundary=m" +
            std::to_string(i) + "\r\n\r\n--m" + std::to_string(i) +
            "\r\nContent-Type: message/rfc822\r\nContent-Disposition: inline\r\n\r\n" + inner + "--m" +
            std::to_string(i) + "--\r\n";
  Parse(inner);
  EXPECT_EQ(msg_.Subject, "level " + std::to_string(depth));
  // Only the top level's direct child is expected as an attachment, named from its Subject plus
  // ".eml": "level 79.eml" for depth 80.
  EXPECT_EQ(AttachmentNames(), StringList{"level " + std::to_string(depth - 1) + ".eml"});
}

// Saving fails for every attachment, yet each failure is reported and the parse still fills the
// body.
TEST_F(ParserShapes, FailedAttachmentsAreReportedAndParsingGoesOn) {
  std::string msg = Text({"Content-Type: multipart/mixed; boundary=s", "", "--s", "Content-Type: text/plain", "",
                          "body stays", "--s", "Content-Type: image/gif; name=a.gif",
                          "Content-Transfer-Encoding: base64", "", "R0lG", "--s",
                          "Content-Type: text/plain; name=b.txt", "", "b", "--s--"});
  // A plain message with a UU block between text lines.
  std::string uu = Text({"", "text", "begin 644 c.bin", "#8V%T", "end", "more"});
  // A directory that does not exist: no file can be created in it.
  std::string saved = AttachmentsDir;
  // The directory is never created, so every attempt to create a file fails.
  AttachmentsDir = dir_.path() + "gone/";
  Parse(msg);
  Parse(uu);
  // Restored before any ASSERT, so a failing assertion cannot leave AttachmentsDir pointing at the
  // missing directory for later tests.
  AttachmentsDir = saved;
  // Reports collect across both parses: two from the multipart message (the Base64 GIF and the
  // named text b.txt) and one from the UU message.
  ASSERT_EQ(Reports().size(), 3u);
  EXPECT_EQ(Reports()[0].rfind("When saving a Base64 attachment: '", 0), 0u) << Reports()[0];
  EXPECT_EQ(Reports()[1].rfind("In pnp_AddAttachment (): '", 0), 0u) << Reports()[1];
  EXPECT_EQ(Reports()[2].rfind("When saving a UUE attachment: '", 0), 0u) << Reports()[2];
  // Attachments reflects only the last parse, the UU one, whose single save failed.
  EXPECT_TRUE(msg_.Attachments->empty());
  // The UU block that could not be saved stays in the body.
  EXPECT_EQ(*msg_.Body, (StringList{"text", "begin 644 c.bin", "#8V%T", "end", "more"}));
}

// A missing file raises FileError instead of producing an empty message. InitMessage and
// FreeMessage bracket the local record.
TEST_F(ParserShapes, UnreadableFileThrows) {
  cMailMessage m;
  InitMessage(m);
  EXPECT_THROW(ParseMessageFile(dir_.path() + "missing.eml", m), FileError);
  FreeMessage(m);
}

// Each call extracts one UU block from the lines starting at index 0. It removes the block's
// lines, saves the decoded file and returns true, and it returns false once no "begin" line is
// left.
TEST_F(ParserShapes, ExtractUUEAttachmentOneBlockAtATime) {
  StringList body = {"a", "begin 644 one.txt", "#8V%T", "end", "b", "begin 644 two.txt", "#9&]G"};
  EXPECT_TRUE(ExtractUUEAttachment(msg_, body, 0));
  EXPECT_EQ(body, (StringList{"a", "b", "begin 644 two.txt", "#9&]G"}));
  EXPECT_TRUE(ExtractUUEAttachment(msg_, body, 0));  // no "end": to the end of the lines
  EXPECT_EQ(body, (StringList{"a", "b"}));
  // Only "a" and "b" remain, with no "begin" line, so nothing is extracted.
  EXPECT_FALSE(ExtractUUEAttachment(msg_, body, 0));
  EXPECT_EQ(AttachmentNames(), (StringList{"one.txt", "two.txt"}));
  EXPECT_EQ(Attachment(1), "dog");
  // The decoding leftovers are gone, and nothing was written to the
  // temporary directory.
  EXPECT_FALSE(FileExists(TempDir + "one.txt"));
  // Exactly the two decoded files are in AttachmentsDir, with no helper files beside them.
  EXPECT_EQ(ListDirectory(AttachmentsDir).size(), 2u);
}

// Names that would show as something they are not once displayed.
TEST(SanitizeAttachmentName, DropsInvisibleAndDirectionCharacters) {
  // Each name is sanitized on its own; unlike the unique-path cases, no state carries over between
  // cases.
  struct Case {
    std::string name, want;
  } cases[] = {
      {"Invoice \u202Efdp.desktop", "Invoice fdp.desktop"},            // right-to-left override
      {"a\u202A\u202B\u202C\u202Db.txt", "ab.txt"},                 // embeddings, pop
      {"\u2066x\u2067y\u2068z\u2069.sh", "xyz.sh"},                 // isolates
      {"r\u200Ee\u200Fport.pdf", "report.pdf"},                      // marks
      {"zero\u200Bwidth\u2060\uFEFF.exe", "zerowidth.exe"},          // invisible joiners, BOM
      {"soft\u00ADhyphen\u061C.doc", "softhyphen.doc"},              // soft hyphen, Arabic mark
      {"c1\u0085\u009B.txt", "c1.txt"},                               // C1 controls
      {"\U000E0041tag.txt", "tag.txt"},                                // tag characters
      {"caf\u00E9 \u05E9\u05DC\u05D5\u05DD \u65E5\u672C.pdf",     // real letters stay
       "caf\u00E9 \u05E9\u05DC\u05D5\u05DD \u65E5\u672C.pdf"},
      {"latin1 \xE9t\xE9.txt", "latin1 \xE9t\xE9.txt"},               // bytes that are no UTF-8 stay
      {"\u202E", ""},
  };
  // Streams the raw input on failure, since the interesting characters are invisible.
  for (const auto& c : cases) EXPECT_EQ(SanitizeAttachmentName(c.name), c.want) << c.name;
}

// The cases run in order against one AttachmentsDir, and every call creates its file. Repeated
// names therefore count up: "", "   " and "a/b/.." all end up as No name, No name (1) and No name
// (2).
TEST_F(ParserShapes, UniqueNamesAndTempFiles) {
  struct Case {
    std::string name, want;
  } cases[] = {
      {"", "No name"},
      {"   ", "No name (1)"},
      {"plain.txt", "plain.txt"},
      {"plain.txt", "plain (1).txt"},
      {"plain.txt", "plain (2).txt"},
      {"archive.tar.gz", "archive.tar.gz"},
      {"archive.tar.gz", "archive.tar (1).gz"},
      {"noext", "noext"},
      {"noext", "noext (1)"},
      {"../../.bashrc", ".bashrc"},
      {".bashrc", ".bashrc (1)"},
      {"C:\\Users\\x\\win.doc", "win.doc"},
      {"a/b/..", "No name (2)"},
      {"tab\there\x01.txt", "tabhere.txt"},
      {"odd..name.txt", "oddname.txt"},
  };
  // Only the last path component is used ("../../.bashrc" gives ".bashrc", and the Windows path
  // gives "win.doc"). Control characters and ".." runs are removed, and a number goes before the
  // last extension only ("archive.tar (1).gz").
  for (const auto& c : cases) {
    std::string path = MakeUniqueAttachmentPath(c.name);
    EXPECT_EQ(path, AttachmentsDir + c.want) << c.name;
    EXPECT_TRUE(FileExists(path));  // made at once, so no other caller gets it
  }
  // A 400-character stem must still yield a file that can be created, and the ".pdf" extension
  // must be kept.
  std::string long_name = std::string(400, 'x') + ".pdf";
  std::string p = MakeUniqueAttachmentPath(long_name);
  EXPECT_TRUE(FileExists(p));
  EXPECT_EQ(ExtractFileExt(p), ".pdf");

  std::string t1 = MakeTempFileName(), t2 = MakeTempFileName();
  EXPECT_NE(t1, t2);
  EXPECT_EQ(t1.rfind(TempDir + "Temp", 0), 0u);
  // The length is TempDir plus "Temp" (4), the random part (6) and ".tmp" (4).
  EXPECT_EQ(t1.size(), TempDir.size() + 4 + 6 + 4);  // six random characters
  EXPECT_EQ(ExtractFileExt(t1), ".tmp");
  EXPECT_TRUE(FileExists(t1));
}

}  // namespace
}  // namespace qm
