/*
 * Keeps an append-only journal beside a mailbox file. It starts with a 16-byte header: magic, a
 * tag that identifies the mailbox file's state, and a checksum. Each record then carries a length
 * and a CRC-32C, followed by op, key length, key and body. ScanJournal stops at the first record
 * that fails a check and reports where the good part ends. JournalWriter::Create or Continue opens
 * the journal for appending at that point. Appends may be synced one by one, and a failed write
 * cuts the file back to the last good record.
 */
#include "store/qdb_journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_system.h"
#include "store/crc32c.h"
#include "store/qdb_errors.h"

namespace qm {

namespace {

constexpr char kMagic[4] = {'Q', 'M', 'J', '\x01'};
constexpr int64_t kHeaderSize = 16;
constexpr uint32_t kMaxPayload = 0x7FFFFFFF;
// How far ahead, 256 KiB, a synced append extends the file with zeros.
constexpr int64_t kZeroAhead = 256 << 10;

void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

void PutU64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

uint64_t GetLE(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(static_cast<uint8_t>(p[i])) << (8 * i);
  return v;
}

// Magic, the tag as 8 little-endian bytes, and the CRC-32C of those 12 bytes.
std::string Header(uint64_t tag) {
  std::string h(kMagic, 4);
  PutU64(h, tag);
  PutU32(h, Crc32c(h.data(), h.size()));
  return h;
}

// A failure that left errno at 0 is still reported, as EIO.
[[noreturn]] void Fail(const std::string& path) { throw QdbFileErrorFromErrno(errno ? errno : EIO, path); }

}  // namespace

std::string JournalPathFor(const std::string& mailbox_path) { return mailbox_path + ".journal"; }

// Hashes device, inode, size and modification time byte by byte with FNV-1a. The tag therefore
// changes whenever any of these does, short of a hash collision.
uint64_t MailboxFileTag(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw QdbFileErrorFromErrno(errno, "");
  const uint64_t parts[] = {uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                            uint64_t(st.st_mtim.tv_sec), uint64_t(st.st_mtim.tv_nsec)};
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (uint64_t v : parts)
    for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  return h;
}

uint64_t CheckpointTag(const JournalRecord& record) {
  // A record that is not a checkpoint, or whose body is not exactly 8 bytes, gives 0.
  if (record.op != JournalOp::Checkpoint || record.body.size() != 8) return 0;
  return GetLE(record.body.data(), 8);
}

JournalRecord CheckpointRecord(uint64_t tag) {
  JournalRecord r;
  r.op = JournalOp::Checkpoint;
  PutU64(r.body, tag);
  return r;
}

// The body is the 4-byte little-endian position followed by the bytes to place there.
JournalRecord PatchRecord(const std::string& key, uint32_t at, std::string_view bytes) {
  JournalRecord r;
  r.op = JournalOp::Patch;
  r.key = key;
  PutU32(r.body, at);
  r.body.append(bytes);
  return r;
}

uint32_t PatchPosition(const JournalRecord& record) {
  return record.body.size() >= kPatchHeader ? static_cast<uint32_t>(GetLE(record.body.data(), 4)) : 0;
}

namespace {

// Reads a file front to back in large blocks, so many small records cost
// few reads.
class BlockReader {
 public:
  BlockReader(StoreFile& file, int64_t size, const std::string& path) : file_(file), size_(size), path_(path) {}
  // The `n` bytes at `at` (valid until the next call); null past the end.
  const char* At(int64_t at, size_t n) {
    if (at < 0 || at + static_cast<int64_t>(n) > size_) return nullptr;
    // A request outside the buffered window reads a new block starting at `at`: 1 MiB, or n when
    // larger, but never past the end. Example: 10 bytes at 2 MiB in a 2.5 MiB file reads 0.5 MiB.
    if (at < start_ || at + static_cast<int64_t>(n) > start_ + static_cast<int64_t>(buf_.size())) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(size_ - at, std::max<int64_t>(n, kBlock)));
      buf_.resize(want);
      if (!file_.ReadAt(at, buf_.data(), want)) Fail(path_);
      start_ = at;
    }
    return buf_.data() + (at - start_);
  }

 private:
  static constexpr int64_t kBlock = 1 << 20;
  StoreFile& file_;
  int64_t size_;
  const std::string& path_;
  std::string buf_;
  int64_t start_ = 0;
};

}  // namespace

JournalContents ReadJournal(StoreFileSystem& fs, const std::string& path, uint64_t tag, bool keep_bodies) {
  JournalContents out;
  ScanJournal(fs, path, tag, keep_bodies, out, [&out](JournalRecord&& r) { out.records.push_back(std::move(r)); });
  return out;
}

void ScanJournal(StoreFileSystem& fs, const std::string& path, uint64_t tag, bool keep_bodies, JournalContents& out,
                 const std::function<void(JournalRecord&&)>& each) {
  // Reset first, so a missing journal reads as a default JournalContents with no records.
  out = JournalContents();
  if (!fs.Exists(path)) return;
  std::unique_ptr<StoreFile> file = fs.Open(path, false);
  if (!file) Fail(path);
  const int64_t size = file->Size();
  if (size < 0) Fail(path);
  char header[kHeaderSize];
  // A header cut short: the journal was being made and holds nothing yet.
  if (size < kHeaderSize || !file->ReadAt(0, header, sizeof header) || std::memcmp(header, kMagic, 4) != 0 ||
      GetLE(header + 12, 4) != Crc32c(header, 12)) {
    // The whole file counts as dropped, and no record is delivered.
    out.status = JournalContents::kBadHeader;
    out.dropped_bytes = size;
    return;
  }
  // A differing tag means the journal was written against another state of the mailbox. Its
  // records are still scanned and delivered, marked kForeign.
  out.status = GetLE(header + 4, 8) == tag ? JournalContents::kOk : JournalContents::kForeign;
  int64_t pos = kHeaderSize;
  BlockReader reader(*file, size, path);
  JournalRecord r;
  // Fewer than 8 bytes left cannot hold a record head, so that tail is dropped.
  while (size - pos >= 8) {
    const char* head = reader.At(pos, 8);
    const uint64_t n = GetLE(head, 4);
    const uint32_t crc = static_cast<uint32_t>(GetLE(head + 4, 4));
    // Stops at a payload too short for op and key length, above the limit, or running past the
    // file. Zeros written ahead read as n = 0, so a scan ends exactly there.
    if (n < 2 || n > kMaxPayload || static_cast<int64_t>(n) > size - pos - 8) break;
    const char* payload = reader.At(pos + 8, n);
    // A checksum mismatch, such as a record torn mid-write, ends the scan; everything from here on
    // is dropped.
    if (Crc32c(payload, n) != crc) break;
    const uint8_t op = static_cast<uint8_t>(payload[0]);
    const size_t key_len = static_cast<uint8_t>(payload[1]);
    // Ops outside 1..5, or a key running past the payload, also end the scan.
    if (op < 1 || op > 5 || 2 + key_len > n) break;
    r.op = static_cast<JournalOp>(op);
    r.key.assign(payload + 2, key_len);
    // body_at and body_size locate the body in the file, so it can be read there when it is not
    // kept.
    r.body_at = pos + 8 + 2 + static_cast<int64_t>(key_len);
    r.body_size = static_cast<int64_t>(n - 2 - key_len);
    // Checkpoint and Patch bodies are kept in every case, because CheckpointTag and PatchPosition
    // read them from body.
    if (keep_bodies || r.op == JournalOp::Checkpoint || r.op == JournalOp::Patch)
      r.body.assign(payload + 2 + key_len, n - 2 - key_len);
    else
      r.body.clear();
    pos += 8 + static_cast<int64_t>(n);
    each(std::move(r));
  }
  // The end of the last good record, where Continue cuts the file. Example: a header and one
  // 30-byte record give 46.
  out.valid_length = pos;
  out.dropped_bytes = size - pos;
}

std::string SetJournalAside(StoreFileSystem& fs, const std::string& path) {
  // Takes the first free numbered name, so an earlier set-aside journal is skipped rather than
  // replaced.
  for (int i = 1;; ++i) {
    std::string aside = path + ".set-aside-" + std::to_string(i);
    if (fs.Exists(aside)) continue;
    if (!fs.Rename(path, aside)) Fail(path);
    fs.SyncDirectory(ExtractFilePath(path));
    return aside;
  }
}

std::unique_ptr<JournalWriter> JournalWriter::Create(StoreFileSystem& fs, const std::string& path, uint64_t tag) {
  // Made under another name and renamed, so a journal is never seen without
  // its whole header.
  const std::string tmp = path + ".new";
  std::unique_ptr<StoreFile> file = fs.Open(tmp, true);
  if (!file) Fail(tmp);
  const std::string h = Header(tag);
  // Truncate(0) clears anything an earlier attempt left in the .new file.
  if (!file->Truncate(0) || !file->WriteAt(0, h.data(), h.size()) || !file->Sync()) Fail(tmp);
  if (!fs.Rename(tmp, path) || !fs.SyncDirectory(ExtractFilePath(path))) Fail(path);
  return std::unique_ptr<JournalWriter>(new JournalWriter(std::move(file), path, kHeaderSize));
}

std::unique_ptr<JournalWriter> JournalWriter::Continue(StoreFileSystem& fs, const std::string& path,
                                                       int64_t valid_length) {
  std::unique_ptr<StoreFile> file = fs.Open(path, false);
  if (!file) Fail(path);
  // What follows the last record goes: a torn record, or records after a
  // corrupt one, must never be read as following a new record.
  if (file->Size() != valid_length && (!file->Truncate(valid_length) || !file->Sync())) Fail(path);
  return std::unique_ptr<JournalWriter>(new JournalWriter(std::move(file), path, valid_length));
}

void JournalWriter::Sync() {
  // Nothing to do when no write has been left unsynced.
  if (!unsynced_) return;
  if (!file_->Sync()) Fail(path_);
  unsynced_ = false;
}

void JournalWriter::Write(int64_t at, const std::string& bytes, bool sync) {
  if (file_->WriteAt(at, bytes.data(), bytes.size()) && (!sync || file_->Sync())) {
    // A synced write clears unsynced_ and an unsynced one sets it, so Sync flushes only when
    // needed.
    unsynced_ = !sync;
    return;
  }
  const int e = errno;
  // Leave nothing after the last record for the next append to follow.
  file_->Truncate(end_);
  // The zeros written ahead went with the cut tail, so the next synced append must write them
  // again.
  zeros_end_ = end_;
  // Restored because Truncate may change errno, and Fail should report the write's own error.
  errno = e;
  Fail(path_);
}

void JournalWriter::Append(const JournalRecord& record, bool sync) { Append(record.op, record.key, record.body, sync); }

int64_t JournalWriter::Append(JournalOp op, std::string_view key, std::string_view body, bool sync) {
  // The key length has to fit in the single length byte.
  if (key.size() > 255) throw EQDBIndexError(FormatQdbMessage(qdb_msg::kInvalidKey, std::string(key)));
  const size_t payload = 2 + key.size() + body.size();
  if (payload > kMaxPayload) throw EQDBFileError(FormatQdbMessage(qdb_msg::kCannotExtend, path_));
  // Example: end_ 16, a 5-byte key and a 20-byte body give payload 27 and record_end 16 + 8 + 27 =
  // 51.
  const int64_t record_end = end_ + 8 + static_cast<int64_t>(payload);
  // Zeros after the record too, so the next read stops right after it; the
  // file is extended ahead with them in the same write. Only for a record
  // synced on its own: without the sync they would just double what is
  // written (the end of the file stops a read as well).
  const int64_t zeros_to =
      sync && record_end + 8 > zeros_end_ ? std::max(record_end + 8, zeros_end_ + kZeroAhead) : 0;
  buffer_.clear();
  // A large buffer is not kept for the small records after it.
  if (buffer_.capacity() > (size_t(4) << 20)) buffer_.shrink_to_fit();
  // Room for the record and any zeros ahead. Example: a synced record ending at 51 with zeros_end_
  // at 16 gives zeros_to = max(59, 16 + 262144) = 262160, so one write extends the file by 256
  // KiB.
  buffer_.reserve(static_cast<size_t>(std::max(zeros_to, record_end) - end_));
  // Eight placeholder bytes for the length and CRC, filled once the payload is in the buffer and
  // its checksum is known.
  buffer_.append(8, '\0');
  buffer_.push_back(static_cast<char>(op));
  buffer_.push_back(static_cast<char>(key.size()));
  buffer_.append(key);
  buffer_.append(body);
  uint32_t head[2] = {static_cast<uint32_t>(payload), Crc32c(buffer_.data() + 8, payload)};
  // Writes the length and then the CRC over the placeholders, each little-endian.
  for (int i = 0; i < 8; ++i) buffer_[i] = static_cast<char>(head[i / 4] >> (8 * (i % 4)));
  if (zeros_to > 0) buffer_.append(static_cast<size_t>(zeros_to - record_end), '\0');
  Write(end_, buffer_, sync);
  // Past the 8-byte head, the op and key-length bytes, and the key.
  const int64_t body_at = end_ + 10 + static_cast<int64_t>(key.size());
  // end_ moves only after Write returned; a failed write throws first and leaves end_ at the
  // previous record.
  end_ = record_end;
  zeros_end_ = std::max({zeros_end_, zeros_to, record_end});
  return body_at;
}

}  // namespace qm
