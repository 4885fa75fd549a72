// Export: headers kept as stored but for those the rebuilt MIME body
// replaces, the state in Status lines or maildir names, and mboxrd quoting
// that the reader undoes exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/exchange_test_support.h"
#include "exchange/export_message.h"
#include "exchange/mail_exporter.h"
#include "exchange/mail_writers.h"
#include "exchange/mbox_reader.h"
#include "exchange/message_files.h"

namespace qm {
namespace {

class ExportTest : public ExchangeTest {
 protected:
  // The stored headers include ones export must drop or rewrite: a multipart Content-Type with a
  // continuation line, X-Mozilla-Status and an old Status line, beside a Received header whose
  // continuation must stay.
  cMailMessage Stored(bool read, bool answered) {
    cMailMessage m;
    InitMessage(m);
    m.Subject = "Report";
    m.FromAddress = "ann@example.org";
    m.Read = read;
    m.Answered = answered;
    *m.Headers = {"From: Ann <ann@example.org>", "Subject: Report", "Content-Type: multipart/alternative;",
                  "\tboundary=\"old\"", "X-Mozilla-Status: 0001", "Received: from a", "\tby b", "Status: RO",
                  "MIME-Version: 1.0"};
    *m.Body = {"From the top", ">From quoted once", "plain"};
    return m;
  }
};

TEST_F(ExportTest, StoredHeadersStayAndTheMimeStructureIsNew) {
  cMailMessage m = Stored(false, true);
  StringList lines = BuildExportLines(m, true);
  // The first nine lines are the header block: the old Content-Type, its boundary line,
  // X-Mozilla-Status and Status are gone; Status: O for unread and X-Status: A for answered are
  // placed before MIME-Version, and a new single-part Content-Type with its encoding follows.
  const StringList head(lines.begin(), lines.begin() + 9);
  EXPECT_EQ(head, (StringList{"From: Ann <ann@example.org>", "Subject: Report", "Received: from a", "\tby b",
                              "Status: O", "X-Status: A", "MIME-Version: 1.0",
                              "Content-Type: text/plain; charset=us-ascii", "Content-Transfer-Encoding: 7bit"}));
  // The body comes back untouched, so From quoting is left to the mbox writer.
  EXPECT_EQ(StringList(lines.begin() + 9, lines.end()), (StringList{"", "From the top", ">From quoted once", "plain"}));

  // With an attachment: multipart, the file in Base64.
  WriteFileAtomically(AttachmentsDir + "a.bin", std::string("\0\1\2", 3));
  AddAttachment(m, AttachmentsDir + "a.bin");
  m.Read = true;
  m.Answered = false;
  const std::string text = JoinWith(BuildExportLines(m, true), "\n");
  // Read and not answered now: Status RO and no X-Status line at all.
  EXPECT_NE(text.find("Status: RO\n"), std::string::npos);
  EXPECT_EQ(text.find("X-Status"), std::string::npos);
  EXPECT_NE(text.find("Content-type: multipart/mixed;"), std::string::npos);
  EXPECT_NE(text.find("name=\"a.bin\""), std::string::npos);
  EXPECT_NE(text.find("\nAAEC\n"), std::string::npos);
  EXPECT_EQ(text.find("boundary=\"old\""), std::string::npos);
  FreeMessage(m);
}

TEST_F(ExportTest, MboxrdQuotingComesBackExactlyAndMaildirNamesCarryTheState) {
  const std::string path = dir_.path() + "out.mbox";
  // Body lines at several levels of From quoting, plus a bare "From" with nothing after it.
  const StringList body = {"Subject: q", "", "From a line", ">From one", ">>From two", "From", "end"};
  {
    cMboxrdWriter w(path);
    w.Add(body, MboxFromLine("ann@example.org", 44621.5));
    w.Add(body, MboxFromLine("has blanks@x", 0));
    EXPECT_FALSE(FileExists(path));  // only a temporary file until Commit
    w.Commit();
  }
  const std::string text = ReadFileBytes(path);
  EXPECT_EQ(text.substr(0, 44), "From ann@example.org Tue Mar  1 12:00:00 202");
  // The second message's From line, for a sender with a blank, starts with MAILER-DAEMON instead.
  EXPECT_NE(text.find("\nFrom MAILER-DAEMON "), std::string::npos);
  // Each line of the form >*From followed by a space gets one more '>'; the bare "From" is left
  // alone, since it has no space after it.
  EXPECT_NE(text.find("\n>From a line\n>>From one\n>>>From two\nFrom\n"), std::string::npos);
  // Reading as mboxrd takes one '>' off again, so both messages equal the joined body exactly.
  cMboxReader reader(path, TMboxVariant::Mboxrd);
  cSourceMessage m;
  int n = 0;
  while (reader.Next(m)) {
    EXPECT_EQ(m.text, JoinWith(body, "\n"));
    ++n;
  }
  EXPECT_EQ(n, 2);

  cMaildirWriter md(dir_.path() + "md");
  // The two flags end up in the maildir file names, which ListMessageFiles reads back as read and
  // answered.
  md.Add(body, true, true);
  md.Add(body, false, false);
  auto files = ListMessageFiles(dir_.path() + "md/", TMessageFileStore::Maildir);
  ASSERT_EQ(files.size(), 2u);
  int read = 0, answered = 0;
  for (const auto& f : files) {
    read += f.read;
    answered += f.answered;
    EXPECT_EQ(ReadFileBytes(f.path), JoinWith(body, "\n"));
  }
  EXPECT_EQ(read, 1);
  EXPECT_EQ(answered, 1);
  // An empty tmp shows each message was moved out of it once written.
  EXPECT_TRUE(ListDirectory(dir_.path() + "md/tmp").empty());
}

TEST_F(ExportTest, AFolderTreeKeepsItsShapeInEachForm) {
  // The tree holds Home's Inbox and Plans inside the Work.FLD folder.
  ForceDirectories(MailDir + "Home/Work.FLD");
  for (const std::string& box : {MailDir + "Home/Inbox.zqf", MailDir + "Home/Work.FLD/Plans.zqf"}) {
    cMailMessage m = Stored(true, false);
    ASSERT_TRUE(AddMessageToFile(box, m));
    FreeMessage(m);
  }
  const std::string out = dir_.path() + "out/";
  cMailExporter mbox(TExportFormat::Mboxrd);
  EXPECT_TRUE(mbox.Run(MailDir + "Home/", out + "mbox"));
  // In mbox form a mailbox loses its .zqf ending and a .FLD folder becomes a .sbd directory.
  EXPECT_TRUE(FileExists(out + "mbox/Inbox"));
  EXPECT_TRUE(FileExists(out + "mbox/Work.sbd/Plans"));
  cMailExporter maildir(TExportFormat::Maildir);
  EXPECT_TRUE(maildir.Run(MailDir + "Home/", out + "md"));
  EXPECT_TRUE(IsMaildir(out + "md"));
  // In maildir form the nested mailbox becomes the dotted subfolder .Work.Plans.
  EXPECT_EQ(ListMessageFiles(out + "md/.Work.Plans/", TMessageFileStore::Maildir).size(), 1u);
  cMailExporter eml(TExportFormat::Eml);
  EXPECT_TRUE(eml.Run(MailDir + "Home/Work.FLD/Plans.zqf", out + "eml"));
  EXPECT_TRUE(eml.Run(MailDir + "Home/Work.FLD/Plans.zqf", out + "eml"));  // a second export is kept beside
  // File numbers continue after those already present, with six digits.
  EXPECT_TRUE(FileExists(out + "eml/000001.eml"));
  EXPECT_TRUE(FileExists(out + "eml/000002.eml"));
  // After two runs of one message each the count is 1, so progress counts the last run only.
  EXPECT_EQ(eml.Progress().messages, 1);

  cMailExporter none(TExportFormat::Eml);
  std::vector<std::string> reports;
  none.OnReport = [&](const std::string& l) { reports.push_back(l); };
  // A folder that does not exist makes Run return false and send one report line through OnReport.
  EXPECT_FALSE(none.Run(MailDir + "Nothing.FLD/", out + "x"));
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace qm
