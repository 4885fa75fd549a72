// The import core: mailboxes continued in numbered siblings, nothing stored
// twice, malformed messages reported and skipped, the state kept, and the
// folder tree given nodes for what the import creates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/exchange_test_support.h"
#include "exchange/import_plan.h"
#include "exchange/mail_importer.h"
#include "exchange/mail_places.h"
#include "message/transfer_encodings.h"
#include "store/folder_tree_scan.h"
#include "store/qdb_journal.h"

namespace qm {
namespace {

// Fixture whose Import helper sends every report line into `reports`; the vector is never cleared
// between calls, so one test's runs all add to it.
class ImporterTest : public ExchangeTest {
 protected:
  // Runs an import of `source` into `into` (MailDir when empty).
  cImportProgress Import(const std::string& source, const std::string& into = "", int capacity = kMaxMessageKeys) {
    cImportOptions o;
    o.capacity = capacity;
    cMailImporter importer(o);
    importer.OnReport = [this](const std::string& line) { reports.push_back(line); };
    // A failed Run is recorded as a non-fatal failure, and the progress so far is still returned.
    EXPECT_TRUE(importer.Run(PlanImport(source, IntoDirectory(into))));
    return importer.Progress();
  }
  // Builds an mbox source with an envelope line before each of Mail(from) through Mail(to), both
  // ends included, and a blank line after each; Mbox("Inbox", 1, 7) holds seven messages.
  std::string Mbox(const std::string& name, int from, int to) {
    std::string text;
    for (int n = from; n <= to; ++n) text += "From ann@example.org Tue Mar  1 10:00:00 2022\n" + Mail(n) + "\n";
    return Source(name, text);
  }
  std::vector<std::string> reports;
};

TEST_F(ImporterTest, AFullMailboxContinuesInNumberedSiblingsAndARerunAddsNothing) {
  const std::string box = Mbox("Inbox", 1, 7);
  // Capacity 3 with seven messages: 3 go to Inbox.zqf, 3 to "Inbox 2", and the last 1 to "Inbox
  // 3".
  cImportProgress p = Import(box, "", 3);
  EXPECT_EQ(p.imported, 7);
  EXPECT_EQ(ReadMailbox(MailDir + "Inbox.zqf").size(), 3u);
  EXPECT_EQ(ReadMailbox(MailDir + "Inbox 2.zqf").size(), 3u);
  EXPECT_EQ(ReadMailbox(MailDir + "Inbox 3.zqf").size(), 1u);
  // 3 + 3 + 1 uses up all seven, so no fourth sibling is opened.
  EXPECT_FALSE(FileExists(MailDir + "Inbox 4.zqf"));

  // The same file again, then one grown by two messages: only the new ones.
  p = Import(box, "", 3);
  EXPECT_EQ(p.imported, 0);
  EXPECT_EQ(p.duplicates, 7);
  // Messages 1 to 7 are counted as duplicates, and 8 and 9 are new.
  p = Import(Mbox("Inbox", 1, 9), "", 3);
  EXPECT_EQ(p.imported, 2);
  EXPECT_EQ(p.duplicates, 7);
  // The two new messages fill the part-full "Inbox 3" (1 + 2 = 3) rather than opening "Inbox 4".
  EXPECT_EQ(ReadMailbox(MailDir + "Inbox 3.zqf").size(), 3u);
  // Messages counted as duplicates produce no report line.
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ImporterTest, MalformedMessagesAreReportedAndSkippedAndDuplicatesLeaveNoAttachmentFiles) {
  const std::string attached =
      "From: a@b\nSubject: with file\nMessage-ID: <f@x>\nContent-Type: multipart/mixed; boundary=\"B\"\n\n"
      "--B\nContent-Type: text/plain\n\ntext\n--B\nContent-Type: application/octet-stream; name=\"f.bin\"\n"
      "Content-Transfer-Encoding: base64\n\n" + Base64EncodeBytes("\x01\x02\x03") + "\n--B--\n";
  // Five envelopes in order: Mail(1), a text whose first line is no header, an empty message, the
  // multipart message with a file, and Mail(2). That gives 3 imported and 2 skipped, and the
  // reports come in source order.
  const std::string box = Source("mixed.mbox", "From x Tue Mar  1 10:00:00 2022\n" + Mail(1) +
                                                   "\nFrom x Tue Mar  1 10:00:00 2022\nthis is no header\n\nbody\n"
                                                   "\nFrom x Tue Mar  1 10:00:00 2022\n\n"
                                                   "\nFrom x Tue Mar  1 10:00:00 2022\n" + attached +
                                                   "\nFrom x Tue Mar  1 10:00:00 2022\n" + Mail(2) + "\n");
  cImportProgress p = Import(box);
  EXPECT_EQ(p.imported, 3);
  EXPECT_EQ(p.skipped, 2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("does not begin with a header line"), std::string::npos) << reports[0];
  EXPECT_NE(reports[1].find("is empty"), std::string::npos) << reports[1];
  // The base64 part is decoded and stored under its own name in the attachments directory.
  EXPECT_EQ(ReadFileBytes(AttachmentsDir + "f.bin"), "\x01\x02\x03");

  // Every message of the second run is a duplicate.
  Import(box);
  // Parsing the duplicate made "f (1).bin"; it is gone again.
  EXPECT_FALSE(FileExists(AttachmentsDir + "f (1).bin"));
  EXPECT_EQ(ListDirectory(AttachmentsDir).size(), 1u);
}

// Maildir flags after ":2," give the state (R for answered, S for read), .mh_sequences lists
// unseen and replied numbers, and the X-Mozilla-Status header decides for files with no such
// information; .EML is matched without regard to case.
TEST_F(ImporterTest, MaildirMhAndEmlKeepReadRepliedAndDates) {
  Source("md/cur/1.x:2,RS", Mail(1));
  Source("md/cur/2.x:2,", Mail(2));
  Source("md/new/3.x", Mail(3, "Body", "Status: RO\n"));  // the store's state wins
  Source("md/.Sub.Deep/cur/4.x:2,S", Mail(4));
  Source("md/.Sub.Deep/new/.hidden", "junk");
  Source("md/cur/9.x", Mail(9, "Body", "X-Mozilla-Status: 0001\n"));  // no info part: the header tells
  Source("mh/1", Mail(5));
  Source("mh/2", Mail(6));
  Source("mh/.mh_sequences", "unseen: 2\nreplied: 1\n");
  Source("eml/a.eml", Mail(7, "Body", "X-Mozilla-Status: 0003\n"));
  Source("eml/b.EML", Mail(8));
  Source("eml/notes.txt", "not mail");
  Import(dir_.path() + "src/md");
  Import(dir_.path() + "src/mh");
  Import(dir_.path() + "src/eml");

  struct Want {
    std::string mailbox;
    std::string subject;
    bool read, answered;
  };
  // Expected mailbox, read flag and answered flag for each subject; ".Sub.Deep" becomes nested
  // .FLD folders under md.FLD.
  const Want wants[] = {
      {"md.zqf", "Note 1", true, true},   {"md.zqf", "Note 2", false, false},
      {"md.zqf", "Note 3", false, false}, {"md.FLD/Sub.FLD/Deep.zqf", "Note 4", true, false},
      {"md.zqf", "Note 9", true, false},
      {"mh.zqf", "Note 5", true, true},   {"mh.zqf", "Note 6", false, false},
      {"eml.zqf", "Note 7", true, true},  {"eml.zqf", "Note 8", false, false},
  };
  for (const Want& w : wants) {
    bool found = false;
    for (const cMailMessage& m : ReadMailbox(MailDir + w.mailbox)) {
      if (m.Subject != w.subject) continue;
      found = true;
      EXPECT_EQ(m.Read, w.read) << w.subject;
      EXPECT_EQ(m.Answered, w.answered) << w.subject;
      EXPECT_GT(m.Date, 44600.0) << w.subject;  // 1 March 2022, not the import's day
      EXPECT_LT(m.Date, 44622.0) << w.subject;
      // substr(5) drops "Note ", so "Note 4" gives the number 4 inside the expected Message-ID.
      EXPECT_EQ(m.MessageID, "<n" + w.subject.substr(5) + "@example.org>");
    }
    // Each wanted subject must be present in its mailbox, not just correct when found.
    EXPECT_TRUE(found) << w.mailbox << " " << w.subject;
  }
}

// The second Inbox message carries status 0009, which counts as deleted, so it is skipped; the
// .msf index and popstate.dat produce no mailbox, and the empty "Unsent Messages" still does.
TEST_F(ImporterTest, ThunderbirdDirectoryBecomesAFolderTreeWithNodes) {
  const std::string tb = dir_.path() + "src/Local Folders/";
  Source("Local Folders/Inbox", "From - Tue Mar  1 10:00:00 2022\n" + Mail(1, "a", "X-Mozilla-Status: 0001\n") +
                                    "\nFrom - Tue Mar  1 10:00:00 2022\n" + Mail(2, "b", "X-Mozilla-Status: 0009\n"));
  Source("Local Folders/Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
  Source("Local Folders/Inbox.sbd/Projects.sbd/Old", "From - Tue Mar  1 10:00:00 2022\n" + Mail(3));
  Source("Local Folders/Unsent Messages", "");
  Source("Local Folders/popstate.dat", "From nobody\n");
  ForceDirectories(MailDir + "Home");
  // The tree must exist before the import so that the import can add nodes to it.
  BuildFolderTree();

  // "Home/Old mail" resolves to MailDir + "Home/Old mail.FLD/", the base used below.
  cImportProgress p = Import(tb, "Home/Old mail");
  EXPECT_EQ(p.imported, 2);
  EXPECT_EQ(p.skipped, 1);  // marked deleted
  const std::string base = MailDir + "Home/Old mail.FLD/";
  auto inbox = ReadMailbox(base + "Inbox.zqf");
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_TRUE(inbox[0].Read);
  EXPECT_EQ(inbox[0].Account, "");  // the importer was given no account
  // The Thunderbird ".sbd" directories become ".FLD" folders, keeping the nesting.
  EXPECT_EQ(ReadMailbox(base + "Inbox.FLD/Projects.FLD/Old.zqf").size(), 1u);
  EXPECT_TRUE(FileExists(base + "Unsent Messages.zqf"));
  EXPECT_FALSE(PathExists(base + "popstate.dat.zqf"));
  EXPECT_FALSE(PathExists(base + "Inbox.msf.zqf"));

  // The tree got the new folders and mailboxes, with the counters.
  StoreLock lock;
  cFolderNode* folder = FolderTree().FindNodeByPath(base);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->caption, "Old mail");
  cFolderNode* old = FolderTree().FindNodeByPath(base + "Inbox.FLD/Projects.FLD/Old.zqf");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->info.total, 1);
  // Mail(3) carries no status header, so its one message is unread.
  EXPECT_EQ(old->info.unread, 1);
  cFolderNode* in = FolderTree().FindNodeByPath(base + "Inbox.zqf");
  ASSERT_NE(in, nullptr);
  // The only Inbox message kept was marked read (0001), so none is unread.
  EXPECT_EQ(in->info.unread, 0);
}

TEST_F(ImporterTest, TheFileHoldsTheImportWhileTheMailboxIsShown) {
  ASSERT_TRUE(CreateEmptyMailbox(MailDir + "Inbox.zqf"));
  ASSERT_TRUE(OpenCurrentMailbox(MailDir + "Inbox.zqf"));
  // The import runs while Inbox.zqf is open as the current mailbox.
  EXPECT_EQ(Import(Mbox("Inbox", 1, 4)).imported, 4);
  // The window still holds the engine; the files on disk have the messages:
  // the mailbox file and the journal beside it.
  ASSERT_TRUE(CopyFileTo(MailDir + "Inbox.zqf", MailDir + "Copy.zqf"));
  size_t added = 0;
  for (const JournalRecord& r : ReadJournal(RealStoreFileSystem(), JournalPathFor(MailDir + "Inbox.zqf"), 0).records)
    added += r.op == JournalOp::Add;
  // Every imported message is either in the mailbox file or an Add record in its journal, so the
  // two counts sum to 4; for example 0 in the file and 4 records.
  EXPECT_EQ(ReadMailbox(MailDir + "Copy.zqf").size() + added, 4u);
  ReleaseCurrentMailbox();
}

// Importing an Inbox into the account "Home" writes to the account's own Home/Inbox.zqf, not to a
// new folder.
TEST_F(ImporterTest, AnInboxGoesIntoTheAccountsOwnInbox) {
  Source("tb/Inbox", "From - Tue Mar  1 10:00:00 2022\n" + Mail(1) + "\nFrom - Tue Mar  1 10:00:00 2022\n" + Mail(2));
  ForceDirectories(MailDir + "Home");
  BuildFolderTree();
  EXPECT_EQ(Import(dir_.path() + "src/tb", "Home").imported, 2);
  EXPECT_EQ(ReadMailbox(MailDir + "Home/Inbox.zqf").size(), 2u);
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
  StoreLock lock;
  cFolderNode* inbox = FindStandardMailbox("Home", "Inbox");
  ASSERT_NE(inbox, nullptr);
  // The existing standard Inbox node gets the counters.
  EXPECT_EQ(inbox->info.total, 2);
  EXPECT_EQ(inbox->Parent()->Children().size(), 5u);  // no second Inbox node
}

TEST_F(ImporterTest, PlacesAndSourcesThatDoNotExist) {
  ForceDirectories(MailDir + "Home");
  // The empty place is MailDir itself, an existing account directory stays plain, and every other
  // folder part gets ".FLD", including a top-level name such as "Archive".
  EXPECT_EQ(IntoDirectory(""), MailDir);
  EXPECT_EQ(IntoDirectory("Home"), MailDir + "Home/");
  EXPECT_EQ(IntoDirectory("Home/A/B"), MailDir + "Home/A.FLD/B.FLD/");
  EXPECT_EQ(IntoDirectory("Archive"), MailDir + "Archive.FLD/");
  // A ".." part is rejected with an exception.
  EXPECT_THROW(IntoDirectory("Home/.."), std::runtime_error);
  // PlaceOfPath reverses the mapping by dropping ".FLD" and ".zqf".
  EXPECT_EQ(PlaceOfPath(MailDir + "Home/A.FLD/Old.zqf"), "Home/A/Old");
  EXPECT_EQ(PlaceOfPath(MailDir + "Inbox 2.zqf"), "Inbox 2");
  // The account is the first part only when it is a plain directory; a ".FLD" folder or a bare
  // mailbox at the top gives "".
  EXPECT_EQ(AccountOfMailDir(MailDir + "Home/A.FLD/"), "Home");
  EXPECT_EQ(AccountOfMailDir(MailDir + "Home/Inbox.zqf"), "Home");
  EXPECT_EQ(AccountOfMailDir(MailDir + "A.FLD/Old.zqf"), "");
  EXPECT_EQ(AccountOfMailDir(MailDir + "Inbox.zqf"), "");
  EXPECT_EQ(AccountOfMailDir(MailDir), "");
  // PlanImport throws for a missing path, a directory that holds no mail, and a file that is not
  // mail.
  EXPECT_THROW(PlanImport(dir_.path() + "nothing", MailDir), std::runtime_error);
  Source("empty/readme.txt", "no mail here");
  EXPECT_THROW(PlanImport(dir_.path() + "src/empty", MailDir), std::runtime_error);
  Source("letter.txt", "Dear reader");
  EXPECT_THROW(PlanImport(dir_.path() + "src/letter.txt", MailDir), std::runtime_error);
  // ImportedName appends "_" to a name ending in ".FLD", gives "Imported" for an empty name, and
  // replaces a tab with "_".
  EXPECT_EQ(ImportedName("Inbox.FLD"), "Inbox.FLD_");
  EXPECT_EQ(ImportedName(""), "Imported");
  EXPECT_EQ(ImportedName("a\tb"), "a_b");
}

}  // namespace
}  // namespace qm
