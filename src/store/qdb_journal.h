#pragma once
// The write-ahead journal of a mailbox: an append-only file beside the
// mailbox file that takes each change as one record, synced before the
// change returns. Layout (little-endian):
//
//   header  "QMJ\x01", u64 tag of the mailbox file it belongs to,
//           u32 CRC-32C of those 12 bytes
//   record  u32 length n of the payload, u32 CRC-32C of the payload,
//           payload: u8 op, u8 key length, key, body (the rest)
//
// A patch's body is u32 position in the item, then the bytes written there
// (the item keeps its length): a mark costs a few bytes, not the message.
//
// The file is extended ahead of records synced one by one with zeros (a sync
// of a file whose size does not change is much cheaper); reading stops at
// them or at the end of the file, as it
// does at the first record that is cut short or whose checksum fails: that
// tail is dropped, never half-applied. A journal whose tag is not
// the mailbox file's own is foreign: it is set aside, never applied (its
// records are read all the same, to look for a checkpoint).
// File errors raise EQDBFileError.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_files.h"

namespace qm {

// Checkpoint: the mailbox file with the tag in its body (8 bytes) was about to
// replace the old one; when that file is there, the journal is all in it.
enum class JournalOp : uint8_t { Add = 1, Change = 2, Delete = 3, Checkpoint = 4, Patch = 5 };

struct JournalRecord {
  JournalOp op = JournalOp::Add;
  std::string key;   // at most 255 bytes
  std::string body;  // empty for Delete
  // Where the body lies in the journal file and how long it is (set when
  // read); the body itself may be left there to be read in place.
  int64_t body_at = -1;
  int64_t body_size = 0;
};

// A patch record: `bytes` written at `at` in the item `key`.
JournalRecord PatchRecord(const std::string& key, uint32_t at, std::string_view bytes);
// The position a patch record's body names; its bytes follow the first 4.
uint32_t PatchPosition(const JournalRecord& record);
constexpr int64_t kPatchHeader = 4;

struct JournalContents {
  enum Status { kMissing, kOk, kForeign, kBadHeader };
  Status status = kMissing;
  std::vector<JournalRecord> records;
  int64_t valid_length = 0;   // up to the end of the last whole record
  int64_t dropped_bytes = 0;  // zeros ahead, or a torn or corrupt tail
};

// The journal's name beside a mailbox file.
std::string JournalPathFor(const std::string& mailbox_path);

// Which file a mailbox path names, for the journal's header: a rewrite gives
// a new file (inode, size, time), and so does another program's copy.
// Throws EQDBFileError.
uint64_t MailboxFileTag(int fd);

// The tag of a checkpoint record's body; 0 for any other record.
uint64_t CheckpointTag(const JournalRecord& record);
JournalRecord CheckpointRecord(uint64_t tag);

// Without `keep_bodies` only small bodies (patches, checkpoints) are read
// into the records; the others are checked and left in the file.
JournalContents ReadJournal(StoreFileSystem& fs, const std::string& path, uint64_t tag,
                            bool keep_bodies = true);

// The same, handing each record on as it is read (the contents keep none);
// the status is set before the first one.
void ScanJournal(StoreFileSystem& fs, const std::string& path, uint64_t tag, bool keep_bodies, JournalContents& out,
                 const std::function<void(JournalRecord&&)>& each);

// Renames a journal that must not be applied out of the way; returns its new
// name (for the report).
std::string SetJournalAside(StoreFileSystem& fs, const std::string& path);

class JournalWriter {
 public:
  // A new, empty journal for the mailbox file `tag`, replacing any other;
  // durable (file and name) when it returns.
  static std::unique_ptr<JournalWriter> Create(StoreFileSystem& fs, const std::string& path, uint64_t tag);
  // Appends to a journal read with ReadJournal, cutting a dropped tail off.
  static std::unique_ptr<JournalWriter> Continue(StoreFileSystem& fs, const std::string& path,
                                                 int64_t valid_length);

  // Writes one record and syncs it: once this returns, it survives a crash.
  // Without `sync` the record is written only; the next synced append (or a
  // container written over the journal) makes it durable with the rest.
  void Append(const JournalRecord& record, bool sync = true);
  // The same without a record to build: the bytes go to the file in one
  // write, the body copied once. Returns where the body lies in the file.
  int64_t Append(JournalOp op, std::string_view key, std::string_view body, bool sync = true);
  // The journal file, to read records' bodies where they lie.
  StoreFile& File() { return *file_; }
  // Makes records appended without a sync durable.
  void Sync();
  // The end of the last record.
  int64_t Size() const { return end_; }

 private:
  JournalWriter(std::unique_ptr<StoreFile> file, std::string path, int64_t end)
      : file_(std::move(file)), path_(std::move(path)), end_(end), zeros_end_(end) {}
  // Writes (and syncs); on failure cuts the file back to the last record.
  void Write(int64_t at, const std::string& bytes, bool sync);
  std::unique_ptr<StoreFile> file_;
  std::string path_;
  int64_t end_;
  int64_t zeros_end_;
  bool unsynced_ = false;
  std::string buffer_;  // the record being written, kept for the next
};

}  // namespace qm
