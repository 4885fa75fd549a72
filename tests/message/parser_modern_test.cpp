// Shapes of today's mail that a line-by-line reading of the headers gets
// wrong: signatures naming header fields, folded values, attached messages,
// stray parameters.
#include <gtest/gtest.h>

#include "message/address_display.h"
#include "message/calendar_summary.h"
#include "message/internet_dates.h"
#include "message/part_content_ids.h"
#include "message/transfer_encodings.h"
#include "parser_test_support.h"
#include "platform/locale_format.h"

namespace qm {
namespace {

// One expected outcome for ParserModernCases::Check: the input text, then the subject, HTML flag,
// body lines and attachment names it must parse to.
struct Want {
  const char* what;
  std::string text;
  std::string subject;
  bool is_html;
  StringList body;
  StringList attachments;  // names inside AttachmentsDir
  StringList contents;     // their bytes, where given
};

// Lines joined with CR LF.
std::string Mail(std::initializer_list<std::string> lines) {
  std::string s;
  // Every line, the last included, gets CR LF, so a Mail(...) result can be followed directly by
  // more text.
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// A folded signature header whose h= tag names content-type and content-transfer-encoding, partly
// on continuation lines; it has no final CR LF, so each case adds one before the real headers.
const std::string kDkim =
    "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.com; s=s1;\r\n"
    "\th=from:to:subject:date:message-id:mime-version:content-type:\r\n"
    "\t content-transfer-encoding; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
    "\tb=dGVzdA==";

}  // namespace

class ParserModernCases : public ParserTest {
 protected:
  void Check(const Want& w) {
    SCOPED_TRACE(w.what);
    Parse(w.text);
    EXPECT_EQ(msg_.Subject, w.subject);
    EXPECT_EQ(msg_.IsHTML, w.is_html);
    EXPECT_EQ(*msg_.Body, w.body);
    EXPECT_EQ(AttachmentNames(), w.attachments);
    // Only the first contents.size() attachments are compared, so rows with an empty contents list
    // check names alone.
    for (size_t i = 0; i < w.contents.size(); ++i) EXPECT_EQ(Attachment(i), w.contents[i]) << i;
    EXPECT_TRUE(Reports().empty());
    // Removing the saved files keeps a later case with the same attachment name from getting a
    // numbered name.
    for (const auto& p : *msg_.Attachments) RemoveFile(p);
  }
};

// The MIME fields come from the field of that name, unfolded, and nowhere else.
TEST_F(ParserModernCases, MimeFieldsFromTheirOwnFieldOnly) {
  // The rows cover signature text naming fields, a subject quoting one, and a part header carrying
  // such text. Values on continuation lines must be read. A bounce whose text/plain part carries a
  // boundary parameter puts both parts in the body. Boundary b1 is a prefix of b10. A multipart
  // without a boundary, or a text/plain with one, keeps its delimiter lines as body text.
  const Want cases[] = {
      {"DKIM h= list names content-type before the real field",
       kDkim + "\r\n" +
           Mail({"Subject: signed", "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"b1\"", "", "--b1",
                 "Content-Type: text/plain", "", "Hello.", "--b1",
                 "Content-Type: application/pdf; name=\"a.pdf\"", "Content-Transfer-Encoding: base64", "",
                 "JVBERg==", "--b1--"}),
       "signed", false, {"Hello."}, {"a.pdf"}, {"%PDF"}},
      {"DKIM h= list names content-transfer-encoding of a quoted-printable HTML mail",
       kDkim + "\r\n" +
           Mail({"Subject: qp html", "Content-Type: text/html; charset=utf-8",
                 "Content-Transfer-Encoding: quoted-printable", "", "<p style=3D\"x\">caf=C3=A9</p>"}),
       "qp html", true, {"<p style=\"x\">caf\xC3\xA9</p>"}, {}, {}},
      {"a subject quoting a header field",
       Mail({"Subject: Why does Content-Type: text/html; break?", "Content-Type: text/plain",
             "Content-Transfer-Encoding: quoted-printable", "", "a=3Db"}),
       "Why does Content-Type: text/html; break?", false, {"a=b"}, {}, {}},
      {"ARC seal names the fields in a part header block",
       Mail({"Subject: arc", "Content-Type: multipart/alternative; boundary=x", "", "--x",
             "X-Note: content-type: text/html; content-transfer-encoding: base64",
             "Content-Type: text/plain; charset=us-ascii", "", "plain text", "--x--"}),
       "arc", false, {"plain text"}, {}, {}},
      {"Content-Type value on the continuation line",
       Mail({"Subject: folded", "Content-Type:", " multipart/mixed;", "\tboundary=\"==sep==\"", "", "--==sep==",
             "Content-Type:", "  text/plain", "", "Body text.", "--==sep==", "Content-Type:",
             "\tapplication/octet-stream;", "\tname=\"data.bin\"", "Content-Transfer-Encoding:", " base64", "",
             "AAEC", "--==sep==--"}),
       "folded", false, {"Body text."}, {"data.bin"}, {std::string("\0\1\2", 3)}},
      {"Content-Transfer-Encoding value on the continuation line of a single part",
       Mail({"Subject: qp", "Content-Type: text/plain", "Content-Transfer-Encoding:", " quoted-printable", "",
             "soft=", "break"}),
       "qp", false, {"softbreak"}, {}, {}},
      {"text/plain with a stray boundary stays text (a bounce)",
       Mail({"Subject: Undelivered Mail", "Content-Type: multipart/report; report-type=delivery-status; boundary=r",
             "", "--r", "Content-Type: text/plain; charset=us-ascii; boundary=r", "",
             "This is the mail system.", "--r", "Content-Type: message/delivery-status", "",
             "Reporting-MTA: dns; mx.example.com", "--r--"}),
       "Undelivered Mail", false,
       {"This is the mail system.", "Reporting-MTA: dns; mx.example.com"}, {}, {}},
      {"a boundary that begins a nested part's boundary",
       Mail({"Subject: nested", "Content-Type: multipart/mixed; boundary=b1", "", "--b1",
             "Content-Type: multipart/alternative; boundary=b10", "", "--b10", "Content-Type: text/plain", "",
             "inner text", "--b10--", "--b1", "Content-Type: application/octet-stream; name=x.bin",
             "Content-Transfer-Encoding: base64", "", "eHl6", "--b1--"}),
       "nested", false, {"inner text"}, {"x.bin"}, {"xyz"}},
      {"a multipart without a boundary keeps its text",
       Mail({"Subject: nob", "Content-Type: multipart/mixed", "", "--q", "", "text", "--q--"}),
       "nob", false, {"--q", "", "text", "--q--"}, {}, {}},
      {"a single text/plain message with a boundary parameter",
       Mail({"Subject: stray", "Content-Type: text/plain; boundary=\"q\"", "", "--q", "kept", "--q--"}),
       "stray", false, {"--q", "kept", "--q--"}, {}, {}},
  };
  for (const auto& c : cases) Check(c);
}

// An attached message is a file of its own; the outer message keeps its
// subject, sender, date and body.
TEST_F(ParserModernCases, AttachedMessagesBecomeFiles) {
  // The inner message's encoded-word subject becomes the attachment's file name, with ".eml"
  // added.
  const std::string inner = Mail({"From: Eve <eve@example.com>", "Subject: =?utf-8?Q?Lunch_pl=C3=A4ns?=",
                                  "Date: Wed, 6 Mar 2024 12:00:00 +0000", "", "Inner body."});
  // Without a name parameter the file is named from the inner subject, with '/' turned into '-'
  // and "Attached message.eml" when there is no subject; a name parameter wins and its Base64
  // content is decoded; message/global is saved like message/rfc822, and an inline disposition
  // still gives a file.
  const Want cases[] = {
      {"attached without a file name",
       Mail({"Subject: Fwd: lunch", "Content-Type: multipart/mixed; boundary=m", "", "--m",
             "Content-Type: text/plain", "", "See below.", "--m", "Content-Type: message/rfc822", ""}) +
           inner + "--m--\r\n",
       "Fwd: lunch", false, {"See below."}, {"Lunch pl\xC3\xA4ns.eml"}, {inner}},
      {"inline attached message",
       Mail({"Subject: Fwd: inline", "Content-Type: multipart/mixed; boundary=m", "", "--m",
             "Content-Type: text/plain", "", "Outer text.", "--m", "Content-Type: message/rfc822",
             "Content-Disposition: inline", ""}) +
           inner + "--m--\r\n",
       "Fwd: inline", false, {"Outer text."}, {"Lunch pl\xC3\xA4ns.eml"}, {inner}},
      {"only an attached message",
       Mail({"Subject: only", "Content-Type: multipart/mixed; boundary=m", "", "--m",
             "Content-Type: message/rfc822", ""}) + inner + "--m--\r\n",
       "only", false, {}, {"Lunch pl\xC3\xA4ns.eml"}, {inner}},
      {"attached message with a file name, Base64",
       Mail({"Subject: named", "Content-Type: multipart/mixed; boundary=m", "", "--m",
             "Content-Type: message/rfc822; name=\"orig.eml\"", "Content-Disposition: attachment",
             "Content-Transfer-Encoding: base64", "", "U3ViamVjdDogeA0KDQp5DQo=", "--m--"}),
       "named", false, {}, {"orig.eml"}, {"Subject: x\r\n\r\ny\r\n"}},
      {"subject with slashes, and none at all",
       Mail({"Subject: two", "Content-Type: multipart/mixed; boundary=m", "", "--m", "Content-Type: message/rfc822",
             "", "Subject: Q1/Q2 report", "", "a", "--m", "Content-Type: message/global", "", "From: x@y", "", "b",
             "--m--"}),
       "two", false, {}, {"Q1-Q2 report.eml", "Attached message.eml"}, {}},
  };
  for (const auto& c : cases) Check(c);
  // The date is the outer one, not the attached message's.
  Parse("Date: Thu, 7 Mar 2024 09:00:00 +0000\r\n" + cases[2].text);
  EXPECT_EQ(msg_.Date, ParseInternetDate("Thu, 7 Mar 2024 09:00:00 +0000"));
}

TEST(DecodeEncodedWords, CharactersSplitAcrossWords) {
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"=?utf-8?Q?caf=C3?= =?utf-8?Q?=A9?=", "caf\xC3\xA9"},
      {"=?UTF-8?B?w6k=?==?utf-8?B?4oKs?=", "\xC3\xA9\xE2\x82\xAC"},
      // Base64 words cut inside a character, as long subjects are folded.
      {"=?utf-8?B?5pel5pys6Kqe44Gu44K/44Kk44OI44Or?=\r\n =?utf-8?B?44Gn44GZ?=",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB"
       "\xE3\x81\xA7\xE3\x81\x99"},
      {"=?utf-8?B?8J+Y?= =?utf-8?B?gA==?= ok", "\xF0\x9F\x98\x80 ok"},
      {"=?utf-8?q?a=E2=82?=\t=?UTF-8?Q?=AC_b?=", "a\xE2\x82\xAC b"},
      // Different charsets convert on their own; text between words stays.
      {"=?iso-8859-1?Q?=E9?= =?utf-8?Q?=C3=A9?=", "\xC3\xA9\xC3\xA9"},
      {"=?utf-8?Q?a?= x =?utf-8?Q?b?=", "a x b"},
      {"=?utf-8*en?Q?lang=C3=A9?=", "lang\xC3\xA9"},
      {"Re: =?utf-8?B?SGk=?= x", "Re: Hi x"},
  };
  // A character whose bytes are split between adjacent encoded words still decodes, and the blanks
  // or folding between such words are dropped; words in different charsets convert separately,
  // plain text between words stays, and a language suffix after '*' is ignored.
  for (const auto& c : cases) EXPECT_EQ(DecodeEncodedWords(c.text), c.want) << c.text;
}

// Wide charsets hold zero bytes and line-end bytes inside characters.
TEST_F(ParserModernCases, WideCharsetBodiesConvertBeforeTheSplit) {
  // A single Base64 part with a byte order mark, a big-endian HTML part that wins over the plain
  // alternative, and a UTF-32 part in a mixed message; the expected lines show that only the
  // converted line ends split the text.
  const Want cases[] = {
      {"UTF-16 with a byte order mark, Base64, single part",
       Mail({"Subject: utf16", "Content-Type: text/plain; charset=utf-16", "Content-Transfer-Encoding: base64", "",
             "//5HAHIA/ADfAGUADQAKAOVlLGcNAAoAbABpAG4AZQAgAAoNMwA="}),
       "utf16", false, {"Gr\xC3\xBC\xC3\x9F" "e", "\xE6\x97\xA5\xE6\x9C\xAC", "line \xE0\xB4\x8A" "3"}, {}, {}},
      {"UTF-16BE HTML part in an alternative",
       Mail({"Subject: html16", "Content-Type: multipart/alternative; boundary=a", "", "--a",
             "Content-Type: text/plain; charset=us-ascii", "", "plain", "--a",
             "Content-Type: text/html; charset=\"UTF-16BE\"", "Content-Transfer-Encoding: base64", "",
             "ADwAcAA+AQAKDQA8AC8AcAA+", "--a--"}),
       "html16", true, {"<p>\xC4\x80\xE0\xA8\x8D</p>"}, {}, {}},
      {"UTF-32 part",
       Mail({"Subject: utf32", "Content-Type: multipart/mixed; boundary=a", "", "--a",
             "Content-Type: text/plain; charset=utf-32", "Content-Transfer-Encoding: base64", "",
             "//4AAG8AAABrAAAAIAAAAKwgAAA=", "--a--"}),
       "utf32", false, {"ok \xE2\x82\xAC"}, {}, {}},
  };
  for (const auto& c : cases) Check(c);
}

// Plain names are taken as they stand; only encoded words and RFC 2231
// values are decoded.
TEST_F(ParserModernCases, AttachmentNamesDecodedOnlyWhereEncoded) {
  struct Case {
    // Each params string is placed after "attachment; "; '=' sequences in plain names stay
    // literal, and in a continued name only the starred piece is percent-decoded.
    std::string params;
    std::string want;
  } cases[] = {
      {"filename=\"a=b c=3D.pdf\"", "a=b c=3D.pdf"},
      {"filename=\"snake_case_name.txt\"", "snake_case_name.txt"},
      {"filename=plain=41.txt", "plain=41.txt"},
      {"filename=\"=?utf-8?Q?R=C3=A9sum=C3=A9_2024.pdf?=\"", "R\xC3\xA9sum\xC3\xA9 2024.pdf"},
      {"filename=\"=?utf-8?B?0J7RgtGH0ZHRgi5kb2N4?=\"", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.docx"},
      {"filename*=utf-8''a%3Db_c%20d.pdf", "a=b_c d.pdf"},
      {"filename*0*=utf-8''x%C3%A9_; filename*1=\"y=3D.txt\"", "x\xC3\xA9_y=3D.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    // Each case is one small Base64 attachment, and only its saved name is compared.
    Parse(Mail({"Subject: names", "Content-Type: multipart/mixed; boundary=n", "", "--n",
                "Content-Type: application/octet-stream", "Content-Disposition: attachment; " + c.params,
                "Content-Transfer-Encoding: base64", "", "QQ==", "--n--"}));
    EXPECT_EQ(AttachmentNames(), StringList{c.want});
    // Removed, as in Check, so the next case's name is not numbered.
    for (const auto& p : *msg_.Attachments) RemoveFile(p);
  }
}

// Images referenced by Content-ID resolve to their own saved files, not to
// whichever file happens to carry the name.
TEST_F(ParserModernCases, ContentIdsKeptWithSavedFiles) {
  // The HTML references three images by Content-ID: one with no name, one whose id is folded onto
  // a continuation line, and one whose bytes are the subject, so two parses save different content
  // under the same name.
  auto related = [](const std::string& subject) {
    return Mail({"Subject: " + subject, "Content-Type: multipart/related; boundary=r", "", "--r",
                 "Content-Type: text/html", "",
                 "<img src=\"cid:ii_k2x9\"><img src=\"cid:part1.XYZ@host\"><img src=\"cid:image001.png@01DA\">",
                 "--r", "Content-Type: image/png", "Content-ID: <ii_k2x9>", "Content-Transfer-Encoding: base64", "",
                 "Z21haWw=", "--r", "Content-Type: image/jpeg; name=\"photo.jpg\"",
                 "Content-ID:", " <part1.XYZ@host>", "Content-Disposition: inline; filename=\"photo.jpg\"",
                 "Content-Transfer-Encoding: base64", "", "dGh1bmRlcmJpcmQ=", "--r",
                 "Content-Type: image/png; name=\"image001.png\"", "Content-ID: <image001.png@01DA>",
                 "Content-Transfer-Encoding: base64", "", Base64EncodeLine(subject), "--r--"});
  };
  Parse(related("first"));
  cMailMessage first;
  InitMessage(first);
  // Copies rather than shared pointers to msg_'s lists, so reparsing msg_ cannot change first's
  // attachment paths and headers.
  first.Attachments = std::make_shared<StringList>(*msg_.Attachments);
  first.Headers = std::make_shared<StringList>(*msg_.Headers);
  Parse(related("second"));  // the same names again: numbered files
  // "No name" has no extension; each name already saved by the first parse gets " (1)" before its
  // extension.
  EXPECT_EQ(AttachmentNames(), (StringList{"No name (1)", "photo (1).jpg", "image001 (1).png"}));
  for (const cMailMessage* m : {&first, &msg_}) {
    // Each message's ids resolve through its own headers to its own files, and an unknown id gives
    // an empty path.
    EXPECT_EQ(ReadFileBytes(FindContentIdFile("ii_k2x9", *m->Headers, *m->Attachments)), "gmail");
    EXPECT_EQ(ReadFileBytes(FindContentIdFile("part1.XYZ@host", *m->Headers, *m->Attachments)), "thunderbird");
    EXPECT_EQ(FindContentIdFile("nothing@here", *m->Headers, *m->Attachments), "");
  }
  // The third id is the same in both messages yet resolves to each message's own file; angle
  // brackets around the id are accepted too.
  EXPECT_EQ(ReadFileBytes(FindContentIdFile("image001.png@01DA", *first.Headers, *first.Attachments)), "first");
  EXPECT_EQ(ReadFileBytes(FindContentIdFile("<image001.png@01DA>", *msg_.Headers, *msg_.Attachments)), "second");
  // Without kept ids (older records) the file name still finds the image.
  EXPECT_EQ(ReadFileBytes(FindContentIdFile("photo (1).jpg", {}, *msg_.Attachments)), "thunderbird");
  // With no headers, a bare Content-ID that matches no file name finds nothing.
  EXPECT_EQ(FindContentIdFile("ii_k2x9", {}, *msg_.Attachments), "");
  // The subject, sender and body are untouched by the kept ids.
  EXPECT_EQ(msg_.Subject, "second");
  // The first stored header is still the Subject line, so the kept ids are not put in front of it.
  EXPECT_EQ(msg_.Headers->front(), "Subject: second");
  // first was set up by this test, not by the fixture, so it is freed here.
  FreeMessage(first);
}

TEST(DecodeAddressesForDisplay, NamesDecodedAddressesKept) {
  struct Case {
    std::string raw, want;
  } cases[] = {
      {"=?utf-8?B?SsO2cmc=?= <j@y.de>", "J\xC3\xB6rg <j@y.de>"},
      {"=?utf-8?B?SsO2cmc=?= <j@y.de>, =?iso-8859-1?Q?Ren=E9?= <r@x.fr>",
       "J\xC3\xB6rg <j@y.de>, Ren\xC3\xA9 <r@x.fr>"},
      // A decoded comma would split the address in two: the name is quoted.
      {"=?utf-8?Q?M=C3=BCller=2C_Hans?= <h@x.de>, b@y", "\"M\xC3\xBCller, Hans\" <h@x.de>, b@y"},
      {"=?utf-8?Q?say_=22hi=22?= <q@x>", "\"say \\\"hi\\\"\" <q@x>"},
      {"\"=?utf-8?Q?J=C3=B6rg?=\" <j@y.de>", "\"J\xC3\xB6rg\" <j@y.de>"},
      {"j@y.de (=?utf-8?Q?J=C3=B6rg?=)", "j@y.de (J\xC3\xB6rg)"},
      {"=?utf-8?Q?A?=\r\n =?utf-8?Q?B?= <ab@x>", "AB <ab@x>"},
      // Nothing encoded, or words inside the address or quotes: unchanged.
      {"Plain Name <p@x>, \"Lee, Ann\" <a@x>", "Plain Name <p@x>, \"Lee, Ann\" <a@x>"},
      {"<=?x?=@odd>", "<=?x?=@odd>"},
      {"Team: a@x, b@y;", "Team: a@x, b@y;"},
      {"\"unclosed =?utf-8?Q?x?= <a@b>", "\"unclosed =?utf-8?Q?x?= <a@b>"},
  };
  // Encoded display names are decoded and the addresses are kept. A decoded name holding a comma
  // or quote is wrapped in quotes, with inner quotes backslash-escaped. An encoded word already in
  // quotes, or in a comment, decodes in place, and folded adjacent words join. Text with an
  // unclosed quote, a word inside angle brackets, or a group stays as it was.
  for (const auto& c : cases) EXPECT_EQ(DecodeAddressesForDisplay(c.raw), c.want) << c.raw;
}

// Invitations stay files; one line about the event goes above the body.
TEST_F(ParserModernCases, CalendarPartsBecomeInvitations) {
  // "LOCATION:Room 4" continues on " .12", which unfolds to "Room 4.12"; the backslash before the
  // comma in SUMMARY is an escape that the summary drops.
  const std::string ics = Mail({"BEGIN:VCALENDAR", "METHOD:REQUEST", "BEGIN:VTIMEZONE", "TZID:Europe/Berlin",
                                "END:VTIMEZONE", "BEGIN:VEVENT", "SUMMARY:Budget review\\, Q2", "LOCATION:Room 4",
                                " .12", "DTSTART;TZID=Europe/Berlin:20240312T100000", "END:VEVENT", "END:VCALENDAR"});
  // The expected start is the DTSTART wall-clock time as written, formatted with the local short
  // date and time formats and not shifted by its TZID.
  const std::string start = FormatShortDate(EncodeDate(2024, 3, 12)) + " " +
                            FormatShortTime(EncodeDate(2024, 3, 12) + EncodeTime(10, 0, 0, 0));
  const std::string line = "Invitation: Budget review, Q2 - " + start + " - Room 4.12";
  // With an HTML alternative, the summary goes in bold as the first HTML paragraph and the plain
  // part is not shown; in plain text it is followed by an empty line. A cancellation reads
  // "Cancelled:", a date-only start shows the date alone, and only the first event is summarised.
  // The file takes the name parameter, or "invite.ics".
  const Want cases[] = {
      {"alternative with plain, HTML and calendar (Outlook, Google)",
       Mail({"Subject: Invitation", "Content-Type: multipart/alternative; boundary=c", "", "--c",
             "Content-Type: text/plain", "", "You are invited.", "--c", "Content-Type: text/html", "",
             "<p>You are invited.</p>", "--c", "Content-Type: text/calendar; charset=utf-8; method=REQUEST", "",
             ics + "--c--"}),
       "Invitation", true, {"<p><b>" + line + "</b></p>", "<p>You are invited.</p>"}, {"invite.ics"}, {ics}},
      {"plain text with a Base64 calendar",
       Mail({"Subject: plain", "Content-Type: multipart/mixed; boundary=c", "", "--c", "Content-Type: text/plain", "",
             "See you.", "--c", "Content-Type: text/calendar; method=REQUEST; name=\"meeting.ics\"",
             "Content-Transfer-Encoding: base64", "", Base64EncodeLine(ics), "--c--"}),
       "plain", false, {line, "", "See you."}, {"meeting.ics"}, {ics}},
      {"cancellation of a whole-day event without a place",
       Mail({"Subject: off", "Content-Type: multipart/mixed; boundary=c", "", "--c", "Content-Type: text/calendar",
             "", "BEGIN:VCALENDAR", "METHOD:CANCEL", "BEGIN:VEVENT", "SUMMARY:Offsite", "DTSTART;VALUE=DATE:20240401",
             "END:VEVENT", "BEGIN:VEVENT", "SUMMARY:Second", "END:VEVENT", "END:VCALENDAR", "--c--"}),
       "off", false, {"Cancelled: Offsite - " + FormatShortDate(EncodeDate(2024, 4, 1))}, {"invite.ics"}, {}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(CalendarSummary, Shapes) {
  // Empty input and a calendar holding only a to-do give no summary; a missing SUMMARY reads "(no
  // title)"; an escaped "\n" becomes a blank and "\;" a semicolon, the control byte is dropped, a
  // DTSTART that is not a date shows as written, and bare LF line ends work.
  EXPECT_EQ(CalendarSummary(""), "");
  EXPECT_EQ(CalendarSummary("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:x\r\nEND:VTODO\r\n"), "");
  EXPECT_EQ(CalendarSummary("BEGIN:VEVENT\nLOCATION:Hall\nEND:VEVENT\n"), "Event: (no title) - Hall");
  EXPECT_EQ(CalendarSummary("BEGIN:VEVENT\nSUMMARY:a\\nb\\;c\x01\nDTSTART:junk\nEND:VEVENT"), "Event: a b;c - junk");
}

}  // namespace qm
