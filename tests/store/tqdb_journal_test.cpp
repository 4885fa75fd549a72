// The engine with its journal on: changes outlive a killed process, the
// journal goes once the mailbox file holds them, and a journal that belongs
// to another file is set aside with a report, never applied.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "store/qdb_container.h"
#include "store/qdb_journal.h"
#include "store/tqdb.h"
#include "test_support/recording_error_sink.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

class TqdbJournalTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.path() + "box.zqf"; }
  std::string Journal() const { return JournalPathFor(Path()); }
  void Open(TQDB& db, const std::string& password = "") {
    db.SetJournaled(true);
    db.OnDemandPassword = [password](TQDB&, TPassword& pw) { pw = password; };
    db.SetFileName(Path());
  }
  static std::vector<std::string> Bodies(TQDB& db) {
    std::vector<std::string> out;
    for (int i = 0; i < db.Count(); ++i) {
      db.GoTo(i);
      out.push_back(db.Key() + "=" + db.Get());
    }
    return out;
  }
  TempDir dir_;
  ScopedErrorRecorder errors_;
};

TEST_F(TqdbJournalTest, ChangesOutliveAKillAndTheJournalGoesAtClose) {
  {
    TQDB db;
    Open(db);
    db.Add("one", "1");
    db.Add("two", "2");
    db.SetFileName("");
  }
  EXPECT_FALSE(FileExists(Journal()));
  const std::string container = ReadFileBytes(Path());
  {
    TQDB db;
    Open(db);
    db.Add("three", "3");
    db.FindKey("1");
    db.Change("ONE, longer than before");
    db.FindKey("2");
    db.Delete();
    db.FindKey("3");
    db.Change("");
    EXPECT_TRUE(FileExists(Journal()));
    EXPECT_EQ(ReadFileBytes(Path()), container) << "the mailbox file waits for the close";
    db.Abandon();
  }
  TQDB db;
  Open(db);
  EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=ONE, longer than before", "3="}));
  db.SetFileName("");
  EXPECT_FALSE(FileExists(Journal()));
  TQDB plain;
  plain.SetFileName(Path());
  EXPECT_EQ(Bodies(plain), (std::vector<std::string>{"1=ONE, longer than before", "3="}));
  EXPECT_TRUE(errors_.messages().empty());
}

// A protected mailbox keeps its journal enciphered; a password change is on
// disk when it returns.
TEST_F(TqdbJournalTest, ProtectedMailboxesJournalEnciphered) {
  {
    TQDB db;
    Open(db);
    db.Add("plain body", "1");
    db.SetPassword("secret");
    EXPECT_FALSE(FileExists(Journal())) << "the password change wrote the mailbox file";
    db.Add("a secret body", "2");
    EXPECT_EQ(ReadFileBytes(Journal()).find("secret body"), std::string::npos);
    db.Abandon();
  }
  TQDB db;
  Open(db, "secret");
  EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=plain body", "2=a secret body"}));
  db.SetFileName("");
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(TqdbJournalTest, AJournalOfAnotherFileIsSetAsideWithAReport) {
  {
    TQDB db;
    Open(db);
    db.Add("one", "1");
    db.SetFileName("");
    Open(db);
    db.Add("two", "2");
    db.Abandon();
  }
  // Another program puts its own copy of the mailbox file in place.
  const std::string copy = ReadFileBytes(Path());
  ASSERT_TRUE(RemoveFile(Path()));
  WriteFileAtomically(Path(), copy);
  TQDB db;
  Open(db);
  EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=one"}));
  ASSERT_EQ(errors_.messages().size(), 1u);
  EXPECT_EQ(errors_.messages()[0], "The journal " + Journal() + " does not belong to the mailbox " + Path() +
                                       "; it was not applied and has been kept as " + Journal() + ".set-aside-1");
  EXPECT_FALSE(FileExists(Journal()));
  EXPECT_TRUE(FileExists(Journal() + ".set-aside-1"));
}

// The process ended after the new mailbox file took the name but before the
// journal was removed: the checkpoint says the journal is in the file.
TEST_F(TqdbJournalTest, AJournalAlreadyInTheMailboxFileIsDroppedQuietly) {
  std::string journal;
  {
    TQDB db;
    Open(db);
    db.Add("one", "1");
    db.SetFileName("");
    Open(db);
    db.Add("two", "2");
    journal = ReadFileBytes(Journal());
    db.Flush();
    EXPECT_FALSE(FileExists(Journal()));
    db.Abandon();
  }
  WriteFileAtomically(Journal(), journal);
  {
    int fd = ::open(Path().c_str(), O_RDONLY);
    JournalContents c = ReadJournal(RealStoreFileSystem(), Journal(), 0);
    auto w = JournalWriter::Continue(RealStoreFileSystem(), Journal(), c.valid_length);
    w->Append(CheckpointRecord(MailboxFileTag(fd)));
    ::close(fd);
  }
  TQDB db;
  Open(db);
  EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=one", "2=two"}));
  EXPECT_FALSE(FileExists(Journal()));
  EXPECT_TRUE(errors_.messages().empty());
}

}  // namespace
}  // namespace qm
