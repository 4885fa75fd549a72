// The mailbox journal: records as written, a torn or corrupt tail dropped,
// a foreign journal refused, and every append surviving a power cut.
#include <gtest/gtest.h>

#include <thread>

#include "platform/file_system.h"
#include "store/crc32c.h"
#include "store/power_cut_file_system.h"
#include "store/qdb_errors.h"
#include "store/qdb_journal.h"
#include "store/tqdb.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

const std::vector<JournalRecord> kRecords = {
    {JournalOp::Add, "17", "first body"},
    {JournalOp::Add, std::string(255, 'k'), ""},
    {JournalOp::Change, "17", std::string(100000, 'x') + '\0' + "tail"},
    {JournalOp::Delete, "17", ""},
};

bool Same(const std::vector<JournalRecord>& a, const std::vector<JournalRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].op != b[i].op || a[i].key != b[i].key || a[i].body != b[i].body) return false;
  return true;
}

TEST(Crc32cTest, KnownValues) {
  EXPECT_EQ(Crc32c("123456789", 9), 0xE3069283u);
  EXPECT_EQ(Crc32c("", 0), 0u);
  // Continuing over pieces gives the checksum of the whole.
  EXPECT_EQ(Crc32c("6789", 4, Crc32c("12345", 5)), 0xE3069283u);
}

class JournalTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.path() + "box.zqf.journal"; }
  // The records' bytes (the zeros written ahead of them left out).
  std::string Write(const std::vector<JournalRecord>& records, uint64_t tag = 42) {
    auto w = JournalWriter::Create(fs_, Path(), tag);
    for (const auto& r : records) w->Append(r);
    const std::string bytes = ReadFileBytes(Path());
    EXPECT_EQ(bytes.find_first_not_of('\0', static_cast<size_t>(w->Size())), std::string::npos);
    return bytes.substr(0, static_cast<size_t>(w->Size()));
  }
  StoreFileSystem& fs_ = RealStoreFileSystem();
  TempDir dir_;
};

TEST_F(JournalTest, RecordsReadBackAsWritten) {
  EXPECT_EQ(ReadJournal(fs_, Path(), 42).status, JournalContents::kMissing);
  const std::string bytes = Write(kRecords);
  JournalContents c = ReadJournal(fs_, Path(), 42);
  ASSERT_EQ(c.status, JournalContents::kOk);
  EXPECT_TRUE(Same(c.records, kRecords));
  EXPECT_EQ(c.valid_length, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(c.valid_length + c.dropped_bytes, FileSizeOf(Path())) << "zeros ahead";
  EXPECT_FALSE(FileExists(Path() + ".new"));
  // An empty journal holds only its header.
  Write({});
  c = ReadJournal(fs_, Path(), 42);
  EXPECT_EQ(c.status, JournalContents::kOk);
  EXPECT_TRUE(c.records.empty());
}

// Records of every size, synced one by one or not, read back as written,
// large ones crossing the zeros written ahead included. Zeros go ahead of
// synced records only: unsynced ones (a fetch) write just themselves.
TEST_F(JournalTest, SyncedAndUnsyncedRecordsOfAnySizeReadBack) {
  std::vector<JournalRecord> records;
  auto w = JournalWriter::Create(fs_, Path(), 42);
  for (int i = 0; i < 12; ++i) {
    const size_t size = i % 4 == 0 ? 300000 + i : (i % 4 == 1 ? 40 : 70000);
    records.push_back(JournalRecord{JournalOp::Add, "k" + std::to_string(i), std::string(size, static_cast<char>('a' + i))});
    const bool sync = i >= 6;
    w->Append(records.back(), sync);
    if (!sync) EXPECT_EQ(FileSizeOf(Path()), w->Size()) << i;
    else EXPECT_GE(FileSizeOf(Path()), w->Size() + 8) << i;
  }
  w->Append(JournalOp::Delete, "k3", "");
  records.push_back(JournalRecord{JournalOp::Delete, "k3", ""});
  const std::string bytes = ReadFileBytes(Path());
  EXPECT_EQ(bytes.find_first_not_of('\0', static_cast<size_t>(w->Size())), std::string::npos);
  JournalContents c = ReadJournal(fs_, Path(), 42);
  ASSERT_EQ(c.status, JournalContents::kOk);
  EXPECT_TRUE(Same(c.records, records));
  EXPECT_EQ(c.valid_length, w->Size());
}

// Cut anywhere, the journal gives back exactly the records that were whole;
// appending afterwards continues after them.
TEST_F(JournalTest, ATornTailIsDroppedAtEveryCut) {
  const std::string whole = Write(kRecords);
  std::vector<size_t> ends;
  for (size_t i = 0; i <= kRecords.size(); ++i) {
    ends.push_back(
        Write(std::vector<JournalRecord>(kRecords.begin(), kRecords.begin() + static_cast<long>(i))).size());
  }
  for (size_t cut = 0; cut <= whole.size(); cut += (cut > 200 && cut < whole.size() - 200) ? 997 : 1) {
    WriteFileAtomically(Path(), whole.substr(0, cut));
    JournalContents c = ReadJournal(fs_, Path(), 42);
    if (cut < ends[0]) {
      EXPECT_EQ(c.status, JournalContents::kBadHeader) << cut;
      continue;
    }
    size_t whole_records = 0;
    while (whole_records + 1 < ends.size() && ends[whole_records + 1] <= cut) ++whole_records;
    ASSERT_EQ(c.status, JournalContents::kOk) << cut;
    ASSERT_EQ(c.records.size(), whole_records) << cut;
    EXPECT_TRUE(Same(c.records, std::vector<JournalRecord>(kRecords.begin(),
                                                           kRecords.begin() + static_cast<long>(whole_records))));
    EXPECT_EQ(c.valid_length + c.dropped_bytes, static_cast<int64_t>(cut));
  }
  WriteFileAtomically(Path(), whole.substr(0, whole.size() - 3));
  JournalContents c = ReadJournal(fs_, Path(), 42);
  auto w = JournalWriter::Continue(fs_, Path(), c.valid_length);
  w->Append({JournalOp::Delete, "9", ""});
  c = ReadJournal(fs_, Path(), 42);
  ASSERT_EQ(c.records.size(), kRecords.size());
  EXPECT_EQ(c.records.back().key, "9");
}

TEST_F(JournalTest, ACorruptRecordEndsTheJournalThere) {
  std::string bytes = Write(kRecords);
  // A byte of the third record's body.
  const size_t at = ReadFileBytes(Path()).find(std::string(50, 'x')) + 10;
  bytes[at] ^= 0x20;
  WriteFileAtomically(Path(), bytes);
  JournalContents c = ReadJournal(fs_, Path(), 42);
  ASSERT_EQ(c.status, JournalContents::kOk);
  EXPECT_EQ(c.records.size(), 2u);
  EXPECT_GT(c.dropped_bytes, 100000);
}

TEST_F(JournalTest, AJournalOfAnotherMailboxFileIsSetAside) {
  Write(kRecords, 42);
  JournalContents c = ReadJournal(fs_, Path(), 43);
  EXPECT_EQ(c.status, JournalContents::kForeign);
  EXPECT_EQ(c.records.size(), kRecords.size()) << "read, to look for a checkpoint";
  EXPECT_EQ(CheckpointTag(c.records[0]), 0u);
  EXPECT_EQ(CheckpointTag(CheckpointRecord(43)), 43u);
  const std::string aside = SetJournalAside(fs_, Path());
  EXPECT_EQ(aside, Path() + ".set-aside-1");
  EXPECT_FALSE(FileExists(Path()));
  EXPECT_EQ(ReadJournal(fs_, aside, 42).records.size(), kRecords.size());
  Write(kRecords, 42);
  EXPECT_EQ(SetJournalAside(fs_, Path()), Path() + ".set-aside-2");
}

// Every record that Append returned survives a power cut; writes that were
// never synced do not, which is what makes the check mean something.
TEST(JournalPowerCutTest, WhatAppendReturnedSurvives) {
  PowerCutFileSystem fs;
  const std::string path = "/box/a.zqf.journal";
  auto w = JournalWriter::Create(fs, path, 7);
  w->Append(kRecords[0]);
  w->Append(kRecords[1]);
  auto raw = fs.Open(path, false);
  const std::string junk = "not synced";
  raw->WriteAt(raw->Size(), junk.data(), junk.size());
  auto lost = fs.Open("/box/other", true);
  lost->WriteAt(0, "x", 1);
  lost->Sync();
  fs.PowerCut();
  EXPECT_FALSE(fs.Exists("/box/other")) << "its name was never synced";
  JournalContents c = ReadJournal(fs, path, 7);
  ASSERT_EQ(c.status, JournalContents::kOk);
  EXPECT_TRUE(Same(c.records, {kRecords[0], kRecords[1]}));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A record appended without a sync may go with a power cut, but never takes
// a synced one with it, and the next synced append makes it durable too.
TEST(JournalPowerCutTest, UnsyncedRecordsBecomeDurableWithTheNextSyncedOne) {
  PowerCutFileSystem fs;
  const std::string path = "/box/a.zqf.journal";
  auto w = JournalWriter::Create(fs, path, 7);
  w->Append(kRecords[0]);
  w->Append(kRecords[1], false);
  fs.PowerCut();
  JournalContents c = ReadJournal(fs, path, 7);
  ASSERT_EQ(c.status, JournalContents::kOk);
  EXPECT_TRUE(Same(c.records, {kRecords[0]}));

  auto again = JournalWriter::Continue(fs, path, c.valid_length);
  again->Append(kRecords[1], false);
  again->Append(kRecords[2]);
  fs.PowerCut();
  c = ReadJournal(fs, path, 7);
  ASSERT_EQ(c.status, JournalContents::kOk);
  EXPECT_TRUE(Same(c.records, {kRecords[0], kRecords[1], kRecords[2]}));
}

// The deferral holds only on the thread that made it, and only while it lives.
TEST(JournalSyncDeferralTest, HoldsOnItsOwnThreadForItsLifetime) {
  EXPECT_FALSE(JournalSyncDeferral::Active());
  {
    JournalSyncDeferral outer;
    EXPECT_TRUE(JournalSyncDeferral::Active());
    bool other_thread = true;
    std::thread([&] { other_thread = JournalSyncDeferral::Active(); }).join();
    EXPECT_FALSE(other_thread);
    {
      JournalSyncDeferral inner;
    }
    EXPECT_TRUE(JournalSyncDeferral::Active());
  }
  EXPECT_FALSE(JournalSyncDeferral::Active());
}

}  // namespace
}  // namespace qm
