// The engine with its journal on: changes outlive a killed process, a close
// leaves the mailbox file alone while the journal is small, the journal goes
// once the mailbox file holds them, and a journal that belongs to another
// file is set aside with a report, never applied.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <random>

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
  // The mailbox file holds item "1", the journal beside it item "2".
  void FileAndJournal(const std::string& in_file, const std::string& in_journal) {
    TQDB db;
    db.SetFileName(Path());
    db.Add(in_file, "1");
    db.SetFileName("");
    Open(db);
    db.Add(in_journal, "2");
    db.Abandon();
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

TEST_F(TqdbJournalTest, ChangesOutliveAKillAndACloseLeavesTheMailboxFileAlone) {
  {
    TQDB db;
    Open(db);
    db.Add("one", "1");
    db.Add("two", "2");
    db.SetFileName("");
  }
  EXPECT_TRUE(FileExists(Journal()));
  const std::string container = ReadFileBytes(Path());
  EXPECT_EQ(container, EmptyQdbContainer()) << "a small journal keeps the changes";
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
    db.Abandon();
  }
  const std::vector<std::string> want{"1=ONE, longer than before", "3="};
  const std::string journal = ReadFileBytes(Journal());
  {
    TQDB db;
    Open(db);
    EXPECT_EQ(Bodies(db), want);
    db.Flush();
    db.SetFileName("");
  }
  EXPECT_EQ(ReadFileBytes(Path()), container) << "reading wrote the mailbox file";
  EXPECT_EQ(ReadFileBytes(Journal()), journal) << "reading wrote the journal";
  // An engine that journals nothing itself still sees the journal, and its
  // close writes the mailbox file, after which the journal goes.
  {
    TQDB plain;
    plain.SetFileName(Path());
    EXPECT_EQ(Bodies(plain), want);
    plain.FindKey("3");
    plain.Change("three");
    plain.SetFileName("");
  }
  EXPECT_FALSE(FileExists(Journal()));
  TQDB db;
  db.SetFileName(Path());
  EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=ONE, longer than before", "3=three"}));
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
  FileAndJournal("one", "two");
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
    db.SetFileName(Path());
    db.Add("one", "1");
    db.SetFileName("");
    Open(db);
    db.Add("two", "2");
    journal = ReadFileBytes(Journal());
    db.SetJournalLimits(0, 0);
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

// The mailbox file is written once the journal passes its limit (by the
// change that passes it), and at the close after a pack; not otherwise.
TEST_F(TqdbJournalTest, TheMailboxFileIsWrittenOnlyWhenItPays) {
  {
    TQDB db;
    Open(db);
    db.SetJournalLimits(4096, 4096);
    EXPECT_EQ(db.JournalLimit(), 4096);
    db.Add(std::string(1000, 'a'), "1");
    db.Flush();
    EXPECT_EQ(ReadFileBytes(Path()), EmptyQdbContainer());
    int i = 2;
    for (; FileExists(Journal()) && i < 10; ++i) db.Add(std::string(1000, 'b'), std::to_string(i));
    EXPECT_EQ(i, 6) << "the fourth add passed 4096 bytes";
    EXPECT_EQ(db.JournalSize(), 0);
  }
  const std::string written = ReadFileBytes(Path());
  EXPECT_GT(written.size(), 5000u);
  {
    TQDB db;
    Open(db);
    EXPECT_EQ(db.JournalLimit(), int64_t(8) << 20) << "a small mailbox's floor";
    db.FindKey("1");
    db.Delete();
    db.SetFileName("");
  }
  EXPECT_EQ(ReadFileBytes(Path()), written);
  {
    TQDB db;
    Open(db);
    db.Pack();
    db.SetFileName("");
  }
  EXPECT_FALSE(FileExists(Journal())) << "a pack gives its space back at the close";
  EXPECT_LT(ReadFileBytes(Path()).size(), written.size());
  TQDB db;
  db.SetFileName(Path());
  EXPECT_EQ(db.GetKeys(), (StringList{"2", "3", "4", "5"}));
  EXPECT_TRUE(errors_.messages().empty());
}

// Adds whose syncs are deferred (a fetch) let the journal pass its limit
// without writing the mailbox file each time; the flush after them writes it
// once, and everything added is in it.
TEST_F(TqdbJournalTest, DeferredAddsLeaveTheMailboxFileToTheFlush) {
  TQDB db;
  Open(db);
  db.SetJournalLimits(4096, 4096);
  for (int i = 0; i < 20; ++i) {
    JournalSyncDeferral fetch;
    db.Add(std::string(1000, static_cast<char>('a' + i)), std::to_string(i));
  }
  EXPECT_EQ(ReadFileBytes(Path()), EmptyQdbContainer());
  EXPECT_GT(db.JournalSize(), 20000);
  // A checkpoint on the way syncs the journal past its limit and leaves the
  // file alone too.
  db.SyncJournal();
  EXPECT_EQ(ReadFileBytes(Path()), EmptyQdbContainer());
  EXPECT_TRUE(FileExists(Journal()));
  db.Flush();
  EXPECT_FALSE(FileExists(Journal()));
  db.Abandon();
  Open(db);
  EXPECT_EQ(db.Count(), 20);
  db.FindKey("19");
  EXPECT_EQ(db.Get(), std::string(1000, 'a' + 19));
  // Undeferred, the add that passes the limit writes the file itself.
  db.SetJournalLimits(4096, 4096);
  const std::string before = ReadFileBytes(Path());
  db.Add(std::string(5000, 'y'), "big");
  EXPECT_FALSE(FileExists(Journal()));
  EXPECT_NE(ReadFileBytes(Path()), before);
  EXPECT_TRUE(errors_.messages().empty());
}

// An added body is read where the journal holds it; it stays readable when
// the mailbox file takes the journal in (a fold, a password set on the
// open mailbox, a pack) and reads back the same after a reopen.
TEST_F(TqdbJournalTest, AddedBodiesReadFromTheJournalOutliveItsFolding) {
  const std::string a(3000, 'a'), b(3000, 'b'), c(3000, 'c');
  TQDB db;
  Open(db);
  db.SetJournalLimits(5000, 5000);
  db.Add(a, "1");
  EXPECT_TRUE(FileExists(Journal()));
  db.SetCacheSize(0);
  db.Add(b, "2");  // passes the limit: folded into the mailbox file
  EXPECT_FALSE(FileExists(Journal()));
  EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=" + a, "2=" + b}));
  db.Add(c, "3");
  db.SetPassword("pw");  // the file is written enciphered at once
  EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=" + a, "2=" + b, "3=" + c}));
  db.FindKey("2");
  db.Delete();
  db.Add(b + "x", "4");
  db.SetPassword("");
  db.Add(a + "y", "5");
  db.Pack();
  EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=" + a, "3=" + c, "4=" + b + "x", "5=" + a + "y"}));
  db.Abandon();
  Open(db);
  EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=" + a, "3=" + c, "4=" + b + "x", "5=" + a + "y"}));
  db.SetFileName("");
  EXPECT_TRUE(errors_.messages().empty());
}

// Marking a message changes a byte of it: the journal takes those bytes, not
// the message, and a reopen reads the rest of it where it lies.
TEST_F(TqdbJournalTest, AShortChangeIsJournaledAsItsBytes) {
  std::string body(5000, ' ');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  for (const std::string password : {"", "pw"}) {
    SCOPED_TRACE("password '" + password + "'");
    RemoveFile(Path());
    {
      TQDB db;
      db.SetFileName(Path());
      db.Add(body, "1");
      db.Add(body, "2");
      db.SetPassword(password);
      db.SetFileName("");
    }
    std::string marked = body, remarked = body, longer = body + "more";
    marked[10] = 'R';
    remarked[10] = 'R';
    remarked[4990] = 'F';
    {
      TQDB db;
      Open(db, password);
      db.FindKey("1");
      db.Change(marked);
      EXPECT_LT(db.JournalSize(), 64);
      db.FindKey("2");
      db.Change(longer);
      db.Abandon();
    }
    {
      TQDB db;
      Open(db, password);
      db.SetCacheSize(0);
      EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=" + marked, "2=" + longer}));
      db.FindKey("1");
      db.Change(remarked);
      db.FindKey("2");
      db.Change(body);  // as long as before: in place, as a whole
      std::string head;
      db.GetHead(head, 12);
      EXPECT_EQ(head, body.substr(0, 12));
      db.SetFileName("");
    }
    TQDB db;
    Open(db, password);
    db.SetCacheSize(0);
    EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=" + remarked, "2=" + body}));
    // Written out, the file holds the same.
    db.Pack();
    db.SetFileName("");
    EXPECT_FALSE(FileExists(Journal()));
    Open(db, password);
    EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=" + remarked, "2=" + body}));
    db.SetFileName("");
  }
  EXPECT_TRUE(errors_.messages().empty());
}

// A record that cannot be applied (here: patches of bytes past an item's end
// and of an item that is not there) is left out with a report naming the
// mailbox; the records around it are applied and the mailbox opens.
TEST_F(TqdbJournalTest, ARecordThatCannotBeAppliedIsLeftOutWithAReport) {
  FileAndJournal("short", "two");
  {
    JournalContents c = ReadJournal(RealStoreFileSystem(), Journal(), 0);
    auto w = JournalWriter::Continue(RealStoreFileSystem(), Journal(), c.valid_length);
    w->Append(PatchRecord("1", 3, "LONGER"));
    w->Append(PatchRecord("9", 0, "x"));
    w->Append(JournalRecord{JournalOp::Add, "3", "three"});
  }
  TQDB db;
  Open(db);
  EXPECT_EQ(Bodies(db), (std::vector<std::string>{"1=short", "2=two", "3=three"}));
  ASSERT_EQ(errors_.messages().size(), 1u);
  EXPECT_EQ(errors_.messages()[0].rfind("2 change(s) in the journal of the mailbox " + Path() +
                                            " could not be applied and were left out: ",
                                        0),
            0u)
      << errors_.messages()[0];
}

// A long journal of marks, adds, changes and deletes reads back as it was
// written, read in place from the journal.
TEST_F(TqdbJournalTest, ALongJournalReplaysAsWritten) {
  std::mt19937 rng(11);
  std::map<std::string, std::string> want;
  {
    TQDB db;
    db.SetFileName(Path());
    for (int i = 0; i < 200; ++i) {
      const std::string key = std::to_string(i);
      want[key] = std::string(100 + i, static_cast<char>('a' + i % 26));
      db.Add(want[key], key);
    }
    db.SetFileName("");
  }
  {
    TQDB db;
    Open(db);
    JournalSyncDeferral quick;
    for (int n = 0; n < 3000; ++n) {
      auto it = std::next(want.begin(), static_cast<long>(rng() % want.size()));
      // Marks and changes, then adds and deletes that move keys, then marks.
      const bool moves = n >= 1000 && n < 1200;
      const int what = moves ? static_cast<int>(rng() % 2) : 2 + static_cast<int>(rng() % 10);
      if (what == 0) {
        const std::string key = "n" + std::to_string(n);
        want[key] = std::string(80 + n % 50, 'n');
        db.Add(want[key], key);
        continue;
      }
      ASSERT_TRUE(db.FindKey(it->first));
      if (what == 1) {
        db.Delete();
        want.erase(it);
      } else if (what == 2) {
        it->second += "longer";
        db.Change(it->second);
      } else {
        it->second[rng() % it->second.size()] ^= 0x20;
        db.Change(it->second);
      }
    }
    db.Flush();
    db.Abandon();
  }
  ASSERT_TRUE(FileExists(Journal()));
  TQDB db;
  Open(db);
  db.SetCacheSize(0);
  std::map<std::string, std::string> got;
  for (int i = 0; i < db.Count(); ++i) {
    db.GoTo(i);
    got[db.Key()] = db.Get();
  }
  EXPECT_TRUE(got == want) << got.size() << " items, " << want.size() << " written";
  EXPECT_TRUE(errors_.messages().empty());
}

// Patches read back as if applied one by one in journal order, whatever the
// order of their keys: keys of another case, long keys alike in their first
// bytes, patches of one item that overlap or repeat, patches of keys that are
// missing or gone, and adds and deletes between them.
TEST_F(TqdbJournalTest, PatchesReplayInJournalOrderWhateverTheirKeys) {
  const std::vector<std::string> keys = {"a", "B", "c10", "longkey-000001", "longkey-000002", "Mixed"};
  std::map<std::string, std::string> want;  // by the key folded to lower case
  auto fold = [](std::string k) {
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
  };
  {
    TQDB db;
    db.SetFileName(Path());
    for (size_t i = 0; i < keys.size(); ++i) {
      want[fold(keys[i])] = std::string(100, static_cast<char>('a' + i));
      db.Add(want[fold(keys[i])], keys[i]);
    }
    db.SetFileName("");
    Open(db);
    db.FindKey("a");
    want["a"][0] = 'A';
    db.Change(want["a"]);  // a journal for the records below to follow
    db.Abandon();
  }
  struct Step {
    JournalOp op;
    std::string key;
    uint32_t at;
    std::string bytes;
    bool applies;
  };
  const std::vector<Step> steps = {
      {JournalOp::Patch, "a", 5, "XY", true},
      {JournalOp::Patch, "longkey-000002", 0, "Q", true},
      {JournalOp::Patch, "A", 6, "Z", true},
      {JournalOp::Patch, "a", 4, "abcdef", true},
      {JournalOp::Patch, "MIXED", 99, "!", true},
      {JournalOp::Patch, "nokey", 0, "x", false},
      {JournalOp::Patch, "B", 98, "toolong", false},
      {JournalOp::Patch, "longkey-000001", 10, "1", true},
      {JournalOp::Patch, "LONGKEY-000001", 10, "2", true},
      {JournalOp::Patch, "longkey-000001", 11, "3", true},
      {JournalOp::Add, "c11", 0, std::string(100, 'n'), true},
      {JournalOp::Patch, "c11", 0, "N", true},
      {JournalOp::Patch, "c10", 50, "mid", true},
      {JournalOp::Delete, "b", 0, "", true},
      {JournalOp::Patch, "B", 0, "x", false},
      {JournalOp::Patch, "c10", 50, "MID", true},
      {JournalOp::Patch, "c10", 51, "i", true},
  };
  size_t failures = 0;
  {
    JournalContents c = ReadJournal(RealStoreFileSystem(), Journal(), 0);
    auto w = JournalWriter::Continue(RealStoreFileSystem(), Journal(), c.valid_length);
    for (const Step& s : steps) {
      const std::string k = fold(s.key);
      if (s.op == JournalOp::Patch) {
        w->Append(PatchRecord(s.key, s.at, s.bytes));
        if (s.applies) want[k].replace(s.at, s.bytes.size(), s.bytes);
      } else {
        w->Append(JournalRecord{s.op, s.key, s.bytes});
        if (s.op == JournalOp::Add) want[k] = s.bytes;
        else want.erase(k);
      }
      failures += !s.applies;
    }
  }
  auto read_all = [&](TQDB& db) {
    std::map<std::string, std::string> got;
    for (int i = 0; i < db.Count(); ++i) {
      db.GoTo(i);
      got[fold(db.Key())] = db.Get();
    }
    return got;
  };
  TQDB db;
  Open(db);
  db.SetCacheSize(0);
  EXPECT_EQ(read_all(db), want);
  ASSERT_EQ(errors_.messages().size(), 1u);
  EXPECT_EQ(errors_.messages()[0].rfind(std::to_string(failures) + " change(s) in the journal", 0), 0u)
      << errors_.messages()[0];
  // What is read in place is written out the same.
  db.Pack();
  db.SetFileName("");
  Open(db);
  EXPECT_EQ(read_all(db), want);
}

}  // namespace
}  // namespace qm
