/*
 * Tests the TQDB engine through its public calls, each on a fresh temporary directory that the
 * TqdbTest fixture supplies. They cover key order and lookup, the refusal of duplicate or
 * unstorable keys, where changed bodies are placed, delete positioning, the exceptions and warning
 * callbacks, file naming and locking, read-only files, working files and write-back, pack and
 * compress, the body cache and its counters, events and progress reports, and navigation. Two
 * tests take no fixture: one checks the cache's rounding of its hit rate, the other the mapping of
 * errno values to messages and reason codes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "store/tqdb.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

class TqdbTest : public ::testing::Test {
 protected:
  // dir_.path() ends in a separator, so a name is appended directly.
  std::string Path(const std::string& name = "box.zqf") const { return dir_.path() + name; }
  // Opens `db` on a file holding the given key -> body pairs.
  void Fill(TQDB& db, const std::vector<std::pair<std::string, std::string>>& items,
            const std::string& name = "box.zqf") {
    // The file stays open after Fill; the test closes it, or it is closed when the engine is
    // destroyed.
    db.SetFileName(Path(name));
    for (const auto& [k, v] : items) db.Add(v, k);
  }
  TempDir dir_;
};

TEST_F(TqdbTest, ItemsSurviveCloseAndOpenInKeyOrder) {
  {
    TQDB db;
    // Keys go in unsorted. The 70000-byte body is larger than the default 65536-byte cache.
    Fill(db, {{"300", "three"}, {"b", "bee"}, {"1", "one"}, {"A", "a"}, {"20", std::string(70000, 'x')}});
    // Still dirty before closing; the engine's destruction at the end of the scope writes the file
    // back.
    EXPECT_TRUE(db.Dirty());
    EXPECT_EQ(db.Count(), 5);
  }
  TQDB db;
  db.SetFileName(Path());
  EXPECT_FALSE(db.Dirty());
  EXPECT_EQ(db.ItemIndex(), 0);
  EXPECT_EQ(db.Key(), "1");
  // Byte order, not numeric order: "20" sorts before "300", and digits sort before uppercase,
  // which sorts before lowercase.
  ASSERT_EQ(db.GetKeys(), (StringList{"1", "20", "300", "A", "b"}));
  const char* bodies[] = {"one", nullptr, "three", "a", "bee"};
  for (int i = 0; i < 5; ++i) {
    db.GoTo(i);
    if (bodies[i]) EXPECT_EQ(db.Get(), bodies[i]);
    else EXPECT_EQ(db.Get(), std::string(70000, 'x'));
  }
  // Keys compare without regard to case unless the file says otherwise.
  EXPECT_TRUE(db.FindKey("B"));
  // After a match the current key is the stored spelling, not the one searched for.
  EXPECT_EQ(db.Key(), "b");
  EXPECT_TRUE(db.KeyExists("a"));
  EXPECT_FALSE(db.KeyExists("2"));
}

TEST_F(TqdbTest, AddRefusesDuplicatesAndUnstorableKeys) {
  TQDB db;
  Fill(db, {{"5", "five"}});
  try {
    db.Add("again", "5");
    ADD_FAILURE();
  } catch (const EQDBIndexError& e) {
    EXPECT_STREQ(e.what(), "Duplicate keys are not allowed");
  }
  EXPECT_EQ(db.Count(), 1);
  const int64_t size = db.DataSize();
  // A 256-byte key and a key holding a NUL byte are both refused, and DataSize is unchanged, so
  // nothing was written for them.
  EXPECT_THROW(db.Add("x", std::string(256, 'k')), EQDBIndexError);
  EXPECT_THROW(db.Add("x", std::string("a\0b", 3)), EQDBIndexError);
  EXPECT_EQ(db.DataSize(), size);
  // 255 bytes is the longest key accepted; it survives a close and reopen.
  db.Add("max", std::string(255, 'k'));
  db.SetFileName("");
  db.SetFileName(Path());
  EXPECT_TRUE(db.FindKey(std::string(255, 'k')));
  EXPECT_EQ(db.Get(), "max");
}

TEST_F(TqdbTest, ChangeKeepsShorterBodiesInPlaceAndAppendsLongerOnes) {
  TQDB db;
  Fill(db, {{"1", "first body"}, {"2", "second body"}});
  db.GoTo(0);
  const TIndex before = db.IndexEntry(0);
  db.Change("short");
  // "short" (5 bytes) fits in the old 10-byte slot, so the offset stays.
  EXPECT_EQ(db.IndexEntry(0).offset, before.offset);
  EXPECT_EQ(db.IndexEntry(0).length, 5);
  const int64_t end = db.DataSize();
  db.Change("a much longer first body");
  // The longer body goes at the old end of the data, and the item stays current under its key.
  EXPECT_EQ(db.IndexEntry(0).offset, end);
  EXPECT_EQ(db.ItemIndex(), 0);
  EXPECT_EQ(db.Key(), "1");
  EXPECT_EQ(db.GetKeys(), (StringList{"1", "2"}));
  db.SetCacheSize(0);  // read from the file, not the cache
  db.SetCacheSize(65536);
  EXPECT_EQ(db.Get(), "a much longer first body");
  db.GoTo(1);
  EXPECT_EQ(db.Get(), "second body");
}

TEST_F(TqdbTest, DeleteMovesToThePreviousItem) {
  TQDB db;
  Fill(db, {{"1", "a"}, {"2", "b"}, {"3", "c"}});
  int after = 0, deleted = 0;
  std::vector<int> counts_before;
  db.BeforeDelete = [&](TQDB& d) { counts_before.push_back(d.Count()); };
  db.AfterDelete = [&](TQDB&) { ++after; };
  db.OnDeleted = [&](TQDB&) { ++deleted; };
  db.GoTo(2);
  // Deleting the last item (position 2) moves to position 1.
  db.Delete();
  EXPECT_EQ(db.ItemIndex(), 1);
  EXPECT_EQ(db.Key(), "2");
  db.GoTo(0);
  db.Delete();
  // Deleting position 0 leaves the index at 0 but the current key empty.
  EXPECT_EQ(db.ItemIndex(), 0);
  EXPECT_EQ(db.Key(), "");
  // The item now at position 0 is still the one read.
  EXPECT_EQ(db.Get(), "b");
  EXPECT_EQ(after, 2);
  EXPECT_EQ(deleted, 2);
  db.Delete();
  EXPECT_EQ(db.Count(), 0);
  // BeforeDelete runs before the count drops: 3, 2, 1 over the three deletes.
  EXPECT_EQ(counts_before, (std::vector<int>{3, 2, 1}));
  try {
    db.Delete();
    ADD_FAILURE();
  } catch (const EQDBNoData& e) {
    // On an empty file Delete throws EQDBNoData naming the file.
    EXPECT_EQ(std::string(e.what()), "File " + Path() + " is empty");
  }
}

TEST_F(TqdbTest, OperationsWithoutFileOrDataRaiseTheirErrors) {
  TQDB db;
  EXPECT_THROW(db.Get(), EQDBNoFile);
  EXPECT_THROW(db.Add("x", "1"), EQDBNoFile);
  EXPECT_THROW(db.GoTo(0), EQDBNoFile);
  EXPECT_THROW(db.KeyExists("1"), EQDBNoFile);
  try {
    db.Pack();
  } catch (const EQDBNoFile& e) {
    EXPECT_STREQ(e.what(), "Illegal operation - no file assigned");
  }
  db.SetFileName(Path());
  EXPECT_THROW(db.Get(), EQDBNoData);
  EXPECT_THROW(db.Change("x"), EQDBNoData);
  db.Add("x", "1");
  try {
    db.GoTo(1);
    ADD_FAILURE();
  } catch (const EQDBOutOfBounds& e) {
    EXPECT_STREQ(e.what(), "The list index is out of bounds");
  }
  // Negative positions are out of bounds as well.
  EXPECT_THROW(db.GoTo(-1), EQDBOutOfBounds);
  // Assigned warnings replace the exceptions and the operation does nothing.
  int warned = 0;
  db.WarnOutOfBounds = [&](TQDB&) { ++warned; };
  // With a warning assigned the move is refused silently and the position stays 0.
  db.GoTo(7);
  EXPECT_EQ(db.ItemIndex(), 0);
  db.Delete();
  db.WarnNoData = [&](TQDB&) { ++warned; };
  EXPECT_EQ(db.Get(), "");
  // GoTo(7) warns once; Delete removes the only item; Get on the now empty file warns the second
  // time and returns an empty string. 1 + 1 = 2.
  EXPECT_EQ(warned, 2);
}

TEST_F(TqdbTest, FileNameRulesAndOpenFailures) {
  TQDB db;
  int assigned = 0;
  db.OnFileAssigned = [&](TQDB&) { ++assigned; };
  db.SetFileName(Path("plain"));
  // A name without an extension gets ".QDB" added, and the file is created.
  EXPECT_EQ(db.FileName(), Path("plain.QDB"));
  EXPECT_TRUE(FileExists(Path("plain.QDB")));
  db.SetFileName(Path("box.zqf"));
  db.Add("body", "1");
  // Two assignments: plain.QDB and box.zqf.
  EXPECT_EQ(assigned, 2);
  db.SetFileName(Path("box.zqf"));  // the same name: nothing happens
  EXPECT_EQ(assigned, 2);
  EXPECT_TRUE(db.Dirty());
  // Names compare case-sensitively, so BOX.zqf is a separate, empty file.
  db.SetFileName(Path("BOX.zqf"));  // another spelling: a new file here
  EXPECT_EQ(assigned, 3);
  EXPECT_EQ(db.Count(), 0);
  db.SetFileName("");
  EXPECT_FALSE(db.FileAssigned());
  // Closing with "" also fires OnFileAssigned: 4 in all.
  EXPECT_EQ(assigned, 4);

  try {
    db.SetFileName(Path("missing/dir/box.zqf"));
    ADD_FAILURE();
  } catch (const EQDBFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not find the file " + Path("missing/dir/box.zqf"));
  }
  // A failed open leaves no file assigned and an empty name.
  EXPECT_EQ(db.FileName(), "");
  EXPECT_FALSE(db.FileAssigned());

  // A relative name is made absolute.
  std::string cwd = ExcludeTrailingSlash(dir_.path());
  char buf[4096];
  ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
  // The engine resolves the relative name against this directory; the old working directory is
  // restored afterwards so later tests are unaffected.
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  db.SetFileName("rel.zqf");
  EXPECT_EQ(db.FileName(), Path("rel.zqf"));
  db.SetFileName("");
  ASSERT_EQ(::chdir(buf), 0);
}

TEST_F(TqdbTest, SecondEngineOnAnOpenFileIsRefused) {
  TQDB a;
  Fill(a, {{"1", "x"}});
  TQDB b;
  try {
    b.SetFileName(Path());
    ADD_FAILURE();
  } catch (const EQDBFileError& e) {
    // The first engine holds the file until it closes; after that, b opens it with its one item.
    EXPECT_EQ(std::string(e.what()), "The file " + Path() + " seems to be in use by another program");
  }
  a.SetFileName("");
  b.SetFileName(Path());
  EXPECT_EQ(b.Count(), 1);
}

TEST_F(TqdbTest, ReadOnlyFileRefusesWritesAndIsNotWrittenBack) {
  {
    TQDB db;
    Fill(db, {{"1", "kept"}});
  }
  const std::string bytes = ReadFileBytes(Path());
  // Mode 0444 makes the file read-only for the engine that opens it next.
  ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
  TQDB db;
  db.SetFileName(Path());
  EXPECT_TRUE(db.ReadOnly());
  try {
    db.Add("new", "2");
    ADD_FAILURE();
  } catch (const EQDBReadOnly& e) {
    EXPECT_EQ(std::string(e.what()), Path() + " is marked as read-only");
  }
  EXPECT_THROW(db.Change("x"), EQDBReadOnly);
  // Every writing call throws EQDBReadOnly, while reads still work.
  EXPECT_THROW(db.Delete(), EQDBReadOnly);
  EXPECT_THROW(db.Pack(), EQDBReadOnly);
  EXPECT_EQ(db.Get(), "kept");
  int warned = 0;
  db.WarnReadOnly = [&](TQDB&) { ++warned; };
  db.Add("new", "2");
  // With WarnReadOnly assigned, Add calls it once and adds nothing.
  EXPECT_EQ(warned, 1);
  EXPECT_EQ(db.Count(), 1);
  db.SetFileName("");
  // Closing leaves the file byte for byte as it was.
  EXPECT_EQ(ReadFileBytes(Path()), bytes);
}

// A writer killed before its rename leaves a copy as large as the mailbox
// beside it; the next open that may write removes it, and only it.
TEST_F(TqdbTest, ACopyAKilledWriterLeftIsRemovedAtTheNextOpen) {
  {
    TQDB db;
    Fill(db, {{"1", "kept"}});
  }
  // Only this leftover is expected to go; the three files in others differ from it in the mailbox
  // name or in their suffix and must stay.
  const std::string left = Path(".QDDbox.zqf.a1B2c3");
  const std::vector<std::string> others = {Path(".QDDbox.zqf.notes.txt"), Path(".QDDother.zqf.a1B2c3"),
                                           Path("box.zqf.journal.aside")};
  for (const std::string& f : others) WriteFileAtomically(f, "someone else's");
  WriteFileAtomically(left, std::string(4096, 'x'));
  ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
  {
    TQDB db;  // read only: it may not be the only one looking
    db.SetFileName(Path());
    // An open that cannot write leaves the leftover in place.
    EXPECT_TRUE(FileExists(left));
  }
  ASSERT_EQ(::chmod(Path().c_str(), 0600), 0);
  TQDB db;
  db.SetFileName(Path());
  EXPECT_EQ(db.Get(), "kept");
  EXPECT_FALSE(FileExists(left));
  for (const std::string& f : others) EXPECT_TRUE(FileExists(f)) << f;
}

// Protecting a mailbox read in place, then flushing: the items that existed
// at open must still read back, now and after reopening.
TEST_F(TqdbTest, ProtectingAReopenedMailboxKeepsItsOlderItemsAcrossFlushes) {
  {
    TQDB db;
    Fill(db, {{"1", "first body"}, {"2", "second body"}});
  }
  {
    TQDB db;
    db.SetFileName(Path());
    // The cache is off, so the reads below come from the files rather than memory.
    db.SetCacheSize(0);
    db.SetPassword("secret");
    db.Add("third body", "3");
    db.Flush();
    db.Add("fourth body", "4");
    db.Flush();
    const char* bodies[] = {"first body", "second body", "third body", "fourth body"};
    for (int i = 0; i < 4; ++i) {
      db.GoTo(i);
      EXPECT_EQ(db.Get(), bodies[i]);
    }
    db.GoTo(0);
    db.Change("1st");
  }
  TQDB db;
  db.OnDemandPassword = [](TQDB&, TPassword& pw) { pw = "secret"; };
  // Reopening asks for the password through OnDemandPassword, and all four items must read back,
  // with the change made after the flushes.
  db.SetFileName(Path());
  const char* bodies[] = {"1st", "second body", "third body", "fourth body"};
  ASSERT_EQ(db.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    db.GoTo(i);
    EXPECT_EQ(db.Get(), bodies[i]);
  }
}

// An empty item shares its offset with the item after it; rewriting it in
// place must not hide that item's bytes.
TEST_F(TqdbTest, RewritingAnEmptyItemLeavesTheNextOneIntact) {
  {
    TQDB db;
    Fill(db, {{"1", ""}, {"2", "second body"}, {"3", "third"}});
  }
  {
    TQDB db;
    db.SetFileName(Path());
    db.SetCacheSize(0);
    db.GoTo(0);
    // Rewrites the empty first item in place, at the offset the second item shares.
    db.Change("");
    db.GoTo(1);
    EXPECT_EQ(db.Get(), "second body");
    // Compress rewrites the data, so the second body is checked again afterwards.
    db.Compress();
    db.GoTo(1);
    EXPECT_EQ(db.Get(), "second body");
  }
  TQDB db;
  db.SetFileName(Path());
  ASSERT_EQ(db.Count(), 3);
  db.GoTo(0);
  EXPECT_EQ(db.Get(), "");
  db.GoTo(1);
  EXPECT_EQ(db.Get(), "second body");
  db.GoTo(2);
  EXPECT_EQ(db.Get(), "third");
}

TEST_F(TqdbTest, TheMailboxFileChangesOnlyAtCloseOrFlush) {
  TQDB db;
  Fill(db, {{"1", "one"}});
  db.SetFileName("");
  const std::string at_open = ReadFileBytes(Path());
  db.SetFileName(Path());
  // The working files exist from the moment the mailbox opens; their names share everything after
  // the first three characters, "QDB" or "QIX".
  const std::string data_file = db.DataWorkingFile();
  EXPECT_TRUE(FileExists(data_file));
  EXPECT_TRUE(FileExists(db.IndexWorkingFile()));
  EXPECT_EQ(ExtractFileName(data_file).substr(0, 3), "QDB");
  EXPECT_EQ(ExtractFileName(db.IndexWorkingFile()), "QIX" + ExtractFileName(data_file).substr(3));
  db.Add("two", "2");
  db.Save();
  EXPECT_FALSE(db.Dirty());
  // Save clears Dirty but leaves the mailbox file byte for byte as it was at open.
  EXPECT_EQ(ReadFileBytes(Path()), at_open);

  // Flush writes the container now; a copy of it opens with both items.
  db.Add("three", "3");
  db.Flush();
  EXPECT_FALSE(db.Dirty());
  EXPECT_TRUE(db.FileAssigned());
  // A flush keeps the same working files.
  EXPECT_EQ(db.DataWorkingFile(), data_file);
  ASSERT_TRUE(CopyFileTo(Path(), Path("copy.zqf")));
  {
    TQDB copy;
    copy.SetFileName(Path("copy.zqf"));
    EXPECT_EQ(copy.GetKeys(), (StringList{"1", "2", "3"}));
  }
  // The engine still holds the file after the flush replaced it.
  TQDB other;
  EXPECT_THROW(other.SetFileName(Path()), EQDBFileError);
  db.Add("four", "4");
  db.SetFileName("");
  // A clean close removes the data working file, and only the two mailboxes remain in the
  // directory.
  EXPECT_FALSE(FileExists(data_file));
  // No temporary files are left beside the mailbox.
  std::vector<std::string> names;
  for (const auto& e : ListDirectory(dir_.path())) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"box.zqf", "copy.zqf"}));
  TQDB again;
  again.SetFileName(Path());
  EXPECT_EQ(again.Count(), 4);
}

// Bodies of a file being reopened stay where they are until they change; the
// container written back must hold exactly what a full copy would have held.
TEST_F(TqdbTest, ReopenedFileWritesBackChangesAndDeadSpaceExactly) {
  {
    TQDB db;
    Fill(db, {{"1", "first body"}, {"2", "second body"}, {"3", "third body"}});
  }
  {
    TQDB db;
    db.SetFileName(Path());
    db.GoTo(0);
    // "FIRST" overwrites the start of "first body" in place.
    db.Change("FIRST");  // shorter: in place, leaving " body" as dead space
    db.GoTo(2);
    db.Change("a third body, longer");  // moves to the end
    db.Add("fourth", "4");
    db.GoTo(1);
    EXPECT_EQ(db.Get(), "second body");
    db.SetCacheSize(0);
    db.GoTo(0);
    EXPECT_EQ(db.Get(), "FIRST");
    db.Flush();
    db.GoTo(1);
    // After the flush, "2nd" again goes in place, leaving "ond body" of the 11-byte "second body".
    db.Change("2nd");
    EXPECT_EQ(db.Get(), "2nd");
    db.GoTo(0);
    EXPECT_EQ(db.Get(), "FIRST");
  }
  const std::string raw = ReadFileBytes(Path());
  // In write-back order: the two in-place bodies with their dead tails, the dead "third body",
  // then the two appended bodies.
  const std::string data = std::string("FIRST body") + "2nd" + "ond body" + "third body" + "a third body, longer" + "fourth";
  ASSERT_GT(raw.size(), 8 + data.size());
  // The data is compared from byte 8 of the file onwards.
  EXPECT_EQ(raw.substr(8, data.size()), data);
  TQDB db;
  db.SetFileName(Path());
  const char* bodies[] = {"FIRST", "2nd", "a third body, longer", "fourth"};
  ASSERT_EQ(db.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    db.GoTo(i);
    EXPECT_EQ(db.Get(), bodies[i]);
  }
  db.Pack();
  db.SetFileName("");
  // After Pack the four live bodies lie back to back; 32 bytes of them are checked.
  EXPECT_EQ(ReadFileBytes(Path()).substr(8, 32), std::string("FIRST2nda third body, longerfourth").substr(0, 32));
}

// When the mailbox cannot be written at close, the working files are all
// that holds the changes: they must survive the failed close.
TEST_F(TqdbTest, FailedCloseKeepsTheWorkingFiles) {
  ASSERT_TRUE(ForceDirectories(Path("sub")));
  TQDB db;
  db.SetFileName(Path("sub/box.zqf"));
  db.Add("precious", "1");
  const std::string data = db.DataWorkingFile(), index = db.IndexWorkingFile();
  // With the directory gone the mailbox cannot be written at close.
  ASSERT_TRUE(RemoveDirectoryTree(Path("sub")));
  try {
    db.SetFileName("");
    ADD_FAILURE() << "closed without a directory";
  } catch (const EQDBFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not find the file " + Path("sub/box.zqf"));
  }
  // The failed close still leaves no file assigned and an empty name.
  EXPECT_FALSE(db.FileAssigned());
  EXPECT_EQ(db.FileName(), "");
  ASSERT_TRUE(FileExists(data));
  ASSERT_TRUE(FileExists(index));
  // The data working file holds the body as written, and the index file holds the key.
  EXPECT_EQ(ReadFileBytes(data), "precious");
  EXPECT_NE(ReadFileBytes(index).find('1'), std::string::npos);
  // The test removes the working files itself, since the failed close left them.
  RemoveFile(data);
  RemoveFile(index);
}

TEST_F(TqdbTest, PackRemovesDeadSpaceAndKeepsThePosition) {
  TQDB db;
  Fill(db, {{"1", "aaaa"}, {"2", "bbbb"}, {"3", "cccc"}, {"4", "dddd"}});
  db.GoTo(1);
  db.Change("a longer body for two");
  db.GoTo(3);
  db.Delete();
  db.GoTo(2);
  // Before packing, the data still holds the old "bbbb" and the deleted "dddd".
  EXPECT_GT(db.DataSize(), 4 + 21 + 4);
  db.Pack();
  // Offsets 0, 4 and 25: "aaaa" is 4 bytes and the changed body is 21, so 4 + 21 + 4 = 29.
  EXPECT_EQ(db.DataSize(), 4 + 21 + 4);
  EXPECT_EQ(db.ItemIndex(), 2);
  EXPECT_EQ(db.IndexEntry(0).offset, 0);
  EXPECT_EQ(db.IndexEntry(1).offset, 4);
  EXPECT_EQ(db.IndexEntry(2).offset, 25);
  db.SetCacheSize(65536);
  const char* bodies[] = {"aaaa", "a longer body for two", "cccc"};
  for (int i = 0; i < 3; ++i) {
    db.GoTo(i);
    EXPECT_EQ(db.Get(), bodies[i]);
  }
  db.SetFileName("");
  db.SetFileName(Path());
  db.GoTo(1);
  EXPECT_EQ(db.Get(), "a longer body for two");
}

TEST_F(TqdbTest, CompressStoresEveryItemCompressedWithoutDeadSpace) {
  std::string text;
  // 400 lines of 22 bytes: 8800 bytes of repeated text.
  for (int i = 0; i < 400; ++i) text += "Subject: hello again\r\n";
  {
    TQDB db;
    Fill(db, {{"1", text}, {"2", "tiny"}, {"3", text + "end"}});
    db.Compress();
    EXPECT_TRUE(db.Compression());
    int64_t sum = 0;
    for (int i = 0; i < db.Count(); ++i) {
      // Every entry, even the 4-byte "tiny", is stored with flag 2 after Compress.
      EXPECT_EQ(db.IndexEntry(i).flags, 2u);
      sum += db.IndexEntry(i).length;
    }
    // DataSize equals the sum of the entry lengths, so no dead space remains.
    EXPECT_EQ(db.DataSize(), sum);
    EXPECT_LT(sum, static_cast<int64_t>(text.size()));
    db.Add(text, "4");  // compression stays on
    EXPECT_EQ(db.IndexEntry(3).flags, 2u);
  }
  TQDB db;
  db.SetFileName(Path());
  // The compression setting is not stored in the file; a reopened engine starts with it off.
  EXPECT_FALSE(db.Compression());
  db.SetCacheSize(0);
  const std::string bodies[] = {text, "tiny", text + "end", text};
  for (int i = 0; i < 4; ++i) {
    db.GoTo(i);
    EXPECT_EQ(db.Get(), bodies[i]);
  }
  // Reading never depends on the property: each entry's flag decides.
  db.GoTo(1);
  db.Change("now plain");
  // A change made with compression off is stored plain, with flag 0.
  EXPECT_EQ(db.IndexEntry(1).flags, 0u);
}

TEST_F(TqdbTest, CacheCountsHitsAndEvicts) {
  TQDB db;
  // The default cache size is 65536 bytes.
  EXPECT_EQ(db.CacheSize(), 65536);
  Fill(db, {{"1", std::string(30000, 'a')}, {"2", std::string(30000, 'b')}, {"3", std::string(65536, 'c')}});
  // Two inserted at Add; the 65,536-byte item never enters.
  EXPECT_EQ(db.CacheLookups(), 2);
  db.GoTo(2);
  db.Get();
  db.Get();
  // Reading the 65536-byte item, which never entered the cache, does not count as a lookup.
  EXPECT_EQ(db.CacheLookups(), 2);
  db.GoTo(0);
  db.Get();  // hit
  db.GoTo(1);
  db.Get();  // hit
  EXPECT_EQ(db.CacheHits(), 2);
  // 2 hits out of 4 lookups (2 insertions, 2 hits) gives 50.
  EXPECT_EQ(db.CacheFrequency(), 50);
  // 30000 + 30000 + 10000 = 70000 is more than 65536, so "1", the least recently used, goes.
  db.Add(std::string(10000, 'd'), "4");  // evicts "1", the least recently used
  EXPECT_EQ(db.CacheEvictions(), 1);
  db.GoTo(0);
  // "1" is read from the file and offered; 30000 + 10000 + 30000 = 70000 again, so "2" goes.
  db.Get();  // miss, read and offered: evicts "2"
  EXPECT_EQ(db.CacheEvictions(), 2);
  EXPECT_EQ(db.CacheHits(), 2);
  EXPECT_EQ(db.CacheLookups(), 6);
  // Lookups are 2 insertions + 2 hits + "4" + "1" = 6; 2 of 6 gives 33.
  EXPECT_EQ(db.CacheFrequency(), 33);
  db.SetCacheFrequency(0);
  EXPECT_EQ(db.CacheFrequency(), 0);
  // Setting the frequency to 0 also resets the lookup count.
  EXPECT_EQ(db.CacheLookups(), 0);
}

TEST(TqdbCache, HitRateRoundsHalvesToEven) {
  struct Case {
    int hits, misses, rate;
  } cases[] = {{0, 0, 0}, {1, 7, 12}, {1, 1, 50}, {1, 199, 0}, {3, 197, 2}, {5, 195, 2}, {7, 193, 4}};
  for (const auto& c : cases) {
    TCacheList cache(1000);
    // One-byte bodies: all 199 fit in the 1000-byte cache, so no entry is evicted.
    for (int i = 0; i < c.misses; ++i) cache.Offer(std::to_string(i), "x");
    std::string out;
    for (int i = 0; i < c.hits; ++i) ASSERT_TRUE(cache.Lookup("0", out));
    // Lookups count insertions and hits: hits / (misses + hits).
    EXPECT_EQ(cache.HitRate(), c.rate) << c.hits << "/" << c.misses;
  }
}

TEST_F(TqdbTest, EventsAndProgressFollowTheOperations) {
  TQDB db;
  std::vector<std::string> log;
  db.OnAdded = [&](TQDB& d) { log.push_back("added " + d.Key()); };
  db.OnNavigate = [&](TQDB& d) { log.push_back("navigate " + d.Key()); };
  db.OnChanged = [&](TQDB& d) { log.push_back("changed " + d.Key()); };
  db.OnFound = [&](TQDB& d) { log.push_back("found " + d.Key()); };
  db.SetFileName(Path());
  db.Add("x", "1");
  db.BeginUpdate();
  db.Add("y", "2");
  db.GoTo(0);
  db.EndUpdate();
  db.Change("z");
  db.FindKey("2");
  // Inside BeginUpdate and EndUpdate the Add fires OnAdded without OnNavigate, and the GoTo fires
  // nothing; EndUpdate then reports one navigation to the current key.
  EXPECT_EQ(log, (std::vector<std::string>{"added 1", "navigate 1", "added 2", "navigate 1", "changed 1",
                                           "navigate 2", "found 2"}));

  for (int i = 3; i <= 25; ++i) db.Add("body", std::to_string(i));
  std::vector<std::pair<int, int>> progress;
  int pumped = 0;
  db.ProgressUpdate = [&](TQDB&, int percent, TProgressOrigin kind) {
    progress.emplace_back(static_cast<int>(kind), percent);
  };
  db.ProcessMessages = [&] { ++pumped; };
  db.GetKeys();
  // 25 items: step 3, reports at 3, 6, ... 24, then 0 at the end.
  std::vector<std::pair<int, int>> want;
  // Kind 4 for GetKeys; percent is a*10/3 in integers: 3 gives 10, 24 gives 80.
  for (int a = 3; a <= 24; a += 3) want.emplace_back(4, a * 10 / 3);
  want.emplace_back(4, 0);
  EXPECT_EQ(progress, want);
  // Messages are processed once per report, 8 times, but not for the final 0.
  EXPECT_EQ(pumped, 8);
  progress.clear();
  db.SetFileName("");
  // Closing counts from 0: 0, 3, ... 24, then 0.
  ASSERT_EQ(progress.size(), 10u);
  // Closing reports kind 1, starting at 0; progress[8] is the report at item 24, which is 80.
  EXPECT_EQ(progress.front(), std::make_pair(1, 0));
  EXPECT_EQ(progress[8], std::make_pair(1, 80));
  progress.clear();
  db.SetFileName(Path());
  ASSERT_FALSE(progress.empty());
  // Opening reports kind 0, from 10 down to a final 0.
  EXPECT_EQ(progress.front(), std::make_pair(0, 10));
  EXPECT_EQ(progress.back(), std::make_pair(0, 0));
  progress.clear();
  db.Pack();
  // Pack reports kind 3 and Compress kind 5.
  EXPECT_EQ(progress.back(), std::make_pair(3, 0));
  progress.clear();
  db.Compress();
  EXPECT_EQ(progress.front().first, 5);
  // Close while the handlers' vectors still live.
  db.SetFileName("");
}

TEST_F(TqdbTest, NavigatorMovesKeepTheEndFlags) {
  TQDB db;
  Fill(db, {{"1", "a"}, {"2", "b"}});
  db.First();
  EXPECT_TRUE(db.Bof());
  db.Next();
  EXPECT_EQ(db.Key(), "2");
  EXPECT_TRUE(db.Eof());
  db.Next();
  // Next at the last item stays there.
  EXPECT_EQ(db.Key(), "2");
  db.Prior();
  db.Prior();
  EXPECT_EQ(db.Key(), "1");
  // Prior at the first item stays there, with Bof set.
  EXPECT_TRUE(db.Bof());
  db.Last();
  EXPECT_EQ(db.ItemIndex(), 1);
}

TEST_F(TqdbTest, EnginesOnTwoThreadsDoNotInterfere) {
  auto work = [this](const std::string& name, char fill) {
    TQDB db;
    db.SetFileName(Path(name));
    // Bodies are 500 to 799 bytes of one fill character, so any byte from the other thread's file
    // would show up.
    for (int i = 0; i < 300; ++i) db.Add(std::string(500 + i, fill), std::to_string(i));
    db.Compress();
    db.SetFileName("");
    db.SetFileName(Path(name));
    for (int i = 0; i < db.Count(); ++i) {
      db.GoTo(i);
      std::string body = db.Get();
      if (body.find_first_not_of(fill) != std::string::npos) return false;
    }
    return db.Count() == 300;
  };
  bool a = false, b = false;
  std::thread ta([&] { a = work("a.zqf", 'a'); });
  std::thread tb([&] { b = work("b.zqf", 'b'); });
  ta.join();
  tb.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}

TEST(TqdbErrors, ErrnoValuesMapOntoReasonCodes) {
  struct Case {
    int err;
    std::string message;
  } cases[] = {
      {ENOENT, "Could not find the file F"},
      {EMFILE, "No more file handles are available"},
      {ENFILE, "No more file handles are available"},
      {EBUSY, "The file F seems to be in use by another program"},
      {ETXTBSY, "The file F seems to be in use by another program"},
      {EACCES, "The file F seems to be in use by another program"},
      {ENOSPC, "The drive is full"},
      {EIO, "Unidentified problem -  " + std::to_string(EIO)},
  };
  // Every errno in the table maps to its message with the file name put in place of F.
  for (const auto& c : cases) EXPECT_EQ(QdbFileErrorFromErrno(c.err, "F").what(), c.message) << c.err;
  EXPECT_EQ(QdbReasonFromErrno(ENOENT), -2);
  EXPECT_EQ(QdbReasonFromErrno(EMFILE), -4);
  EXPECT_EQ(QdbReasonFromErrno(EBUSY), -5);
  EXPECT_EQ(QdbReasonFromErrno(ENOSPC), -101);
}

}  // namespace
}  // namespace qm
