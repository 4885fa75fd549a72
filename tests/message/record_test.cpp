// The stored form of a message record and its life cycle.
#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "store/mail_message.h"
#include "store/message_summary.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

// Reads a stored-record fixture from QUILL_FIXTURES_DIR/message/ as raw bytes.
std::string Fixture(const std::string& name) {
  return ReadFileBytes(std::string(QUILL_FIXTURES_DIR) + "/message/" + name);
}

// Fills every text field, both list fields and several flags. The body includes a line that looks
// like a record boundary but has different digits, so decoding must tell it apart from the real
// boundary.
cMailMessage FullRecord() {
  cMailMessage m;
  InitMessage(m);
  m.Subject = "Lunch plans";
  m.From = "\"Ann Lee\" <ann@example.org>";
  m.FromName = "Ann Lee";
  m.FromAddress = "ann@example.org";
  m.ReplyTo = "reply@example.org";
  m.To = "bob@example.org";
  m.CC = "carl@example.org";
  m.MessageID = "<abc.123@example.org>";
  m.Account = "Home POP";
  m.IsHTML = true;
  m.Complete = true;
  m.SourceRef = "Home POP://Inbox/4711";
  m.Organization = "Acme Ltd";
  m.Date = 36872.5;
  m.Size = 4242;
  *m.Headers = {"From: \"Ann Lee\" <ann@example.org>", "Subject: Lunch plans"};
  *m.Body = {"Hi Bob,", "", "!QM36_xMailBoundary99_99", "See you at noon."};
  AddAttachment(m, "/data/Attachments/menu.pdf");
  AddAttachment(m, "/data/Attachments/map (1).png");
  return m;
}

TEST(RecordLayout, MatchesGoldenItems) {
  cMailMessage m = FullRecord();
  // Encoding with a fixed seed makes the random boundary repeatable, so the whole item can be
  // compared with a stored golden file.
  EXPECT_EQ(EncodeMessageWithSeed(m, 12345), Fixture("record_full.bin"));

  cMailMessage fresh;
  InitMessage(fresh);
  fresh.Date = 40000.25;
  EXPECT_EQ(EncodeMessageWithSeed(fresh, -7), Fixture("record_empty.bin"));
  FreeMessage(m);
}

// Without a fixed seed the boundary changes, so only the layout is checked.
TEST(RecordLayout, FreshRecordHasFortyTwoByteFirstText) {
  cMailMessage m;
  InitMessage(m);
  std::string item = EncodeMessage(m);
  ASSERT_GE(item.size(), 4u);
  // The first four bytes are the little-endian length of the first text: 0x2a, that is 42 bytes
  // for an empty record.
  EXPECT_EQ(item.substr(0, 4), std::string("\x2a\0\0\0", 4));
  // The boundary is fresh per encoding and appears twice.
  size_t b = item.find("!QM36_xMailBoundary");
  ASSERT_NE(b, std::string::npos);
  std::string line = item.substr(b, item.find("\r\n", b) - b);
  // "!QM36_xMailBoundary" is 19 characters long, so the seed starts at offset 19 and runs up to
  // the first underscore.
  std::string seed = line.substr(19, line.find('_', 19) - 19);
  EXPECT_EQ(line, "!QM36_xMailBoundary" + seed + "_" + seed);
  // The same boundary line must appear a second time after the first one.
  EXPECT_NE(item.find(line, b + line.size()), std::string::npos);
}

// Decodes the golden full record and checks every field, including those FullRecord leaves at
// their initial values.
TEST(RecordDecode, RoundTripsEveryFieldAndList) {
  cMailMessage m;
  DecodeMessage(Fixture("record_full.bin"), true, m);
  EXPECT_EQ(m.Subject, "Lunch plans");
  EXPECT_EQ(m.From, "\"Ann Lee\" <ann@example.org>");
  EXPECT_EQ(m.FromName, "Ann Lee");
  EXPECT_EQ(m.FromAddress, "ann@example.org");
  EXPECT_EQ(m.ReplyTo, "reply@example.org");
  EXPECT_EQ(m.To, "bob@example.org");
  EXPECT_EQ(m.CC, "carl@example.org");
  EXPECT_EQ(m.BCC, "");
  EXPECT_EQ(m.MessageID, "<abc.123@example.org>");
  EXPECT_EQ(m.Account, "Home POP");
  EXPECT_TRUE(m.IsHTML);
  EXPECT_FALSE(m.Read);
  EXPECT_TRUE(m.Complete);
  EXPECT_TRUE(m.HasAttachments);
  EXPECT_FALSE(m.Answered);
  EXPECT_FALSE(m.ReservedFlag);
  EXPECT_EQ(m.SourceRef, "Home POP://Inbox/4711");
  EXPECT_EQ(m.Organization, "Acme Ltd");
  EXPECT_DOUBLE_EQ(m.Date, 36872.5);
  EXPECT_EQ(m.Size, 4242);
  EXPECT_EQ(*m.Headers, (StringList{"From: \"Ann Lee\" <ann@example.org>", "Subject: Lunch plans"}));
  // A line resembling a boundary with other digits is body text.
  EXPECT_EQ(*m.Body, (StringList{"Hi Bob,", "", "!QM36_xMailBoundary99_99", "See you at noon."}));
  EXPECT_EQ(*m.Attachments, (StringList{"/data/Attachments/menu.pdf", "/data/Attachments/map (1).png"}));

  cMailMessage again;
  DecodeMessage(EncodeMessage(m), true, again);
  // Compared with one seed on both sides, because EncodeMessage picks a new boundary each time.
  EXPECT_EQ(EncodeMessageWithSeed(again, 1), EncodeMessageWithSeed(m, 1));
}

// With the body flag false, only the first text and the fixed fields are read, and all three lists
// stay empty.
TEST(RecordDecode, WithoutBodyReadsOnlyTheFirstPart) {
  cMailMessage m;
  DecodeMessage(Fixture("record_full.bin"), false, m);
  EXPECT_EQ(m.Subject, "Lunch plans");
  EXPECT_EQ(m.Organization, "Acme Ltd");
  EXPECT_EQ(m.Size, 4242);
  EXPECT_TRUE(m.HasAttachments);  // taken from the flag line, not the list
  EXPECT_TRUE(m.Headers->empty());
  EXPECT_TRUE(m.Body->empty());
  EXPECT_TRUE(m.Attachments->empty());
}

// Rewrites one flag line from "1" to "11" and checks that the decoder reads the flag as false.
TEST(RecordDecode, FlagIsTrueOnlyForExactlyOne) {
  cMailMessage m;
  InitMessage(m);
  m.Read = true;
  std::string item = EncodeMessageWithSeed(m, 1);
  // Line 11 (Read) is the 2nd flag; turn "1" into "1 " by rewriting the item.
  std::string first = item.substr(4, 42);
  // The ten text fields of an empty record are ten bare CRLFs (20 bytes), and IsHTML's "0\r\n"
  // adds 3, so Read starts at offset 23.
  size_t at = 10 * 2 + 3;  // ten empty lines, then "0\r\n" of IsHTML
  ASSERT_EQ(first.substr(at, 3), "1\r\n");
  std::string changed = first.substr(0, at) + "11\r\n" + first.substr(at + 3);
  // The first text grew by one byte, so the length prefix becomes 0x2b (43). The rest of the item
  // from offset 46 (4 + 42) is kept unchanged.
  std::string item2 = std::string("\x2b\0\0\0", 4) + changed + item.substr(46);
  cMailMessage d;
  DecodeMessage(item2, true, d);
  EXPECT_FALSE(d.Read);
}

TEST(RecordDecode, RejectsShortOrCutItems) {
  cMailMessage m;
  std::string full = Fixture("record_full.bin");
  // The prefix says 0x22 (34 bytes): seventeen newlines and seventeen 'x', with nothing after
  // them.
  std::string seventeen = std::string("\x22\0\0\0", 4) + std::string(17, '\n').substr(0, 17) +
                          std::string(17, 'x');
  EXPECT_THROW(DecodeMessage(seventeen, false, m), std::runtime_error);
  EXPECT_THROW(DecodeMessage("", false, m), std::runtime_error);
  EXPECT_THROW(DecodeMessage(full.substr(0, 100), false, m), std::runtime_error);
  // A length prefix of 0xffffffff points far past the end of the item.
  EXPECT_THROW(DecodeMessage(std::string("\xff\xff\xff\xff", 4) + full.substr(4), false, m), std::runtime_error);
  // The first part alone is enough without the body.
  EXPECT_NO_THROW(DecodeMessage(full.substr(0, 4 + 208 + 16), false, m));
}

// The list's summary reads what the record decoder reads, line ends of
// every kind and a NUL in the first text included, and refuses what it refuses.
TEST(RecordDecode, SummaryReadsTheFirstPartAsTheDecoderDoes) {
  // Builds an item from a first text: a little-endian 4-byte length, the text, then 16 fixed bytes
  // holding the 8-byte date, bytes 8 to 11 and the size from byte 12.
  auto item_of = [](const std::string& first) {
    std::string item(4, '\0');
    for (int i = 0; i < 4; ++i) item[i] = static_cast<char>((first.size() >> (8 * i)) & 0xFF);
    std::string fixed(16, '\0');
    fixed[7] = 0x40;  // a date of 2.0, then the reserved and size fields
    fixed[12] = 7;    // size 7
    return item + first + fixed;
  };
  std::string flags = "1\r0\n1\r\n1\n1\n0\n";  // IsHTML Read Complete HasAttachments Answered ReservedFlag
  // Ten field lines using \r, \n and \r\n as line ends, with some fields empty.
  std::string fields = "Subj\rFrom <f@x>\nFrom\r\nf@x\n\nTo <t@x>\n\n\nid\nAcct\n";
  // The items include good records, odd line counts, a truncated fixture and an empty string. Each
  // item goes through both readers.
  const std::string items[] = {
      Fixture("record_full.bin"),
      item_of(fields + flags + "ref\norg\n"),
      item_of(fields + flags + "ref\norg"),                  // no final line end
      item_of(fields + flags + "ref\norg\nextra\nlines\n"),
      item_of(fields + flags + "ref\n" + std::string(1, '\0') + "org\n"),  // NUL: seventeen lines
      item_of(fields + "1\n"),
      Fixture("record_full.bin").substr(0, 100),
      "",
  };
  for (size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(i);
    cMailMessage m;
    cMessageSummary s;
    std::string decoder_error, summary_error;
    try {
      DecodeMessage(items[i], false, m);
    } catch (const std::runtime_error& e) {
      decoder_error = e.what();
    }
    try {
      DecodeMessageSummary(items[i], s);
    } catch (const std::runtime_error& e) {
      summary_error = e.what();
    }
    // The error message text must match exactly, including when both readers accept the item (both
    // strings empty).
    EXPECT_EQ(summary_error, decoder_error);
    // A rejected item has no fields to compare.
    if (!decoder_error.empty()) continue;
    EXPECT_EQ(s.Subject, m.Subject);
    EXPECT_EQ(s.From, m.From);
    EXPECT_EQ(s.FromName, m.FromName);
    EXPECT_EQ(s.To, m.To);
    EXPECT_EQ(s.Account, m.Account);
    EXPECT_EQ(s.Size, m.Size);
    EXPECT_DOUBLE_EQ(s.Date, m.Date);
    // Collected into vectors so a mismatch prints all four flags at once.
    EXPECT_EQ(std::vector<bool>({s.IsHTML, s.Read, s.HasAttachments, s.Answered}),
              std::vector<bool>({m.IsHTML, m.Read, m.HasAttachments, m.Answered}));
  }
}

// Line breaks inside a field would shift every later line of the first text, so encoding turns
// each CR or LF into a blank. The "\r\n" in the subject becomes two blanks.
TEST(RecordEncode, LineBreaksAndNulsInsideFieldsBecomeBlanks) {
  cMailMessage m;
  InitMessage(m);
  m.Subject = "two\r\nlines";
  m.From = "a\rb";
  m.Organization = "x\ny";
  m.Read = true;
  cMailMessage d;
  DecodeMessage(EncodeMessage(m), true, d);
  EXPECT_EQ(d.Subject, "two  lines");
  EXPECT_EQ(d.From, "a b");
  EXPECT_EQ(d.Organization, "x y");
  EXPECT_TRUE(d.Read);  // later fields kept their places
  // From's "\rb" did not spill into the next field.
  EXPECT_EQ(d.FromName, "");

  // A NUL would end the text when read back: it becomes a blank too.
  m.Subject = std::string("nul\0here", 8);
  // Body and attachment entries get the same treatment as the text fields.
  m.Body->assign({std::string("a\0b", 3), "after"});
  m.Attachments->assign({"/x/1", std::string("/x/\0", 4), "/x/3"});
  DecodeMessage(EncodeMessage(m), true, d);
  EXPECT_EQ(d.Subject, "nul here");
  EXPECT_EQ(*d.Body, (StringList{"a b", "after"}));
  EXPECT_EQ(*d.Attachments, (StringList{"/x/1", "/x/ ", "/x/3"}));
}

// Builds a record whose second text holds only one boundary line, with no second one after it.
TEST(RecordDecode, MissingSecondBoundaryPutsAllInHeaders) {
  cMailMessage m;
  InitMessage(m);
  std::string item = EncodeMessageWithSeed(m, 5);
  // Replace the second text by one boundary and two lines.
  size_t t2_pos = 4 + 42 + 16;
  // The seed 5 matches EncodeMessageWithSeed above, so the decoder recognises this line as the
  // boundary.
  std::string second = "!QM36_xMailBoundary5_5\r\nA: 1\r\nB: 2\r\n";
  uint32_t len = static_cast<uint32_t>(second.size());
  // The length is copied in host byte order, which matches the little-endian layout only on a
  // little-endian machine.
  std::string bytes = item.substr(0, t2_pos) + std::string(reinterpret_cast<char*>(&len), 4) + second;
  cMailMessage d;
  DecodeMessage(bytes, true, d);
  EXPECT_EQ(*d.Headers, (StringList{"A: 1", "B: 2"}));
  EXPECT_TRUE(d.Body->empty());
}

// Copies of a record share its lists, and freeing empties the shared lists but leaves files on
// disk.
TEST(RecordLifecycle, CopiesShareListsAndFreeKeepsFiles) {
  TempDir dir;
  std::string file = dir.path() + "a.txt";
  WriteFileAtomically(file, "x");
  cMailMessage m;
  InitMessage(m);
  EXPECT_EQ(m.Reserved, 0);
  EXPECT_GT(m.Date, 40000.0);
  AddAttachment(m, file);
  // The second path is added without creating the file, so AddAttachment does not need the file to
  // exist.
  AddAttachment(m, dir.path() + "b.txt");
  EXPECT_TRUE(m.HasAttachments);
  cMailMessage copy = m;
  copy.Body->push_back("shared");
  // The copy shares its Body with m, so the line pushed through the copy is seen from m.
  EXPECT_EQ(m.Body->size(), 1u);
  DeleteAttachmentEntry(m, 0);
  // HasAttachments stays true while one entry remains and turns false only when the list is
  // emptied.
  EXPECT_TRUE(m.HasAttachments);
  EXPECT_EQ(*m.Attachments, StringList{dir.path() + "b.txt"});
  DeleteAttachmentEntry(m, 7);  // out of range: nothing removed
  EXPECT_EQ(m.Attachments->size(), 1u);
  DeleteAttachmentEntry(m, 0);
  EXPECT_FALSE(m.HasAttachments);

  AddAttachment(m, file);
  FreeMessage(m);
  EXPECT_FALSE(m.HasAttachments);
  EXPECT_EQ(m.Body, nullptr);
  // FreeMessage emptied the list that copy still points to, while setting m's own pointer to null.
  EXPECT_TRUE(copy.Attachments->empty());  // the shared list was emptied
  EXPECT_TRUE(FileExists(file));
  FreeMessage(m);  // twice is harmless
}

}  // namespace
}  // namespace qm
