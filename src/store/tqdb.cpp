#include "store/tqdb.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/file_error.h"
#include "platform/file_system.h"
#include "shell/report_error.h"
#include "store/qdb_cipher.h"
#include "store/qdb_codec.h"
#include "store/store_files.h"

namespace qm {

namespace {

constexpr const char* kCaseSensitiveItem = "QDBCaseSensitive";
constexpr size_t kIndexWriteBuffer = 32768;
constexpr size_t kMinEntrySize = 13;  // zero byte of an empty key + three int32
constexpr size_t kMaxKeyLength = 255;

void PutInt32(std::string& s, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(u >> (8 * i)));
}

int32_t GetInt32(const char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(static_cast<uint8_t>(p[i])) << (8 * i);
  return static_cast<int32_t>(u);
}

// The body as stored: compressed into `buffer`, or the data itself.
std::string_view StoredForm(std::string_view data, bool compress, std::string& buffer) {
  if (!compress) return data;
  try {
    buffer = CompressItem(data);
    return buffer;
  } catch (const std::bad_alloc&) {
    throw EQDBNoCompress(qdb_msg::kNoCompress);
  }
}

std::string AbsolutePath(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return name;
  return IncludeTrailingSlash(buf) + name;
}

// Creates the pair of working files: "QDB..." and the same name with "QIX".
void CreateWorkingFiles(StoreFileSystem& fs, std::string& data_path, std::string& index_path) {
  const std::string dir = fs.WorkingDir();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string data;
    if (!fs.CreateUnique(dir, "QDB", data)) break;
    const std::string index = dir + "QIX" + ExtractFileName(data).substr(3);
    if (fs.CreateNew(index)) {
      data_path = data;
      index_path = index;
      return;
    }
    fs.Remove(data);
  }
  throw EQDBIndexError(qdb_msg::kNoTempFile);
}

void Encipher(std::string& body, const TPassword& password) {
  if (!password.empty()) ApplyKeystreamToSection(body.data(), body.size(), PasswordKey(password));
}

std::unique_ptr<StoreFile> OpenOrThrow(StoreFileSystem& fs, const std::string& path, bool write,
                                       const std::string& shown) {
  std::unique_ptr<StoreFile> file = write ? fs.Open(path, false) : fs.OpenForReading(path);
  if (!file) throw QdbFileErrorFromErrno(errno, shown);
  return file;
}

}  // namespace

// Reports progress over n items: every step-th item, and 0 at the end.
class TQDB::Progress {
 public:
  Progress(TQDB& db, TProgressOrigin kind, size_t n) : db_(db), kind_(kind), step_(n / 10 + 1) {}
  void Item(size_t a) {
    if (a % step_ != 0) return;
    if (db_.ProcessMessages) db_.ProcessMessages();
    if (db_.ProgressUpdate) db_.ProgressUpdate(db_, static_cast<int>(a * 10 / step_), kind_);
  }
  void End() {
    if (db_.ProgressUpdate) db_.ProgressUpdate(db_, 0, kind_);
  }

 private:
  TQDB& db_;
  TProgressOrigin kind_;
  size_t step_;
};

TQDB::TQDB() = default;

TQDB::~TQDB() { CloseNoThrow(); }

void TQDB::CloseNoThrow() {
  try {
    Close();
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured while closing " + file_name_);
  }
}

// --- Properties ------------------------------------------------------------

void TQDB::SetFileName(const std::string& name) {
  std::string n = name;
  if (expanded_file_names_ && !n.empty()) n = AbsolutePath(n);
  if (n == file_name_) return;
  try {
    if (file_assigned_) Close();
    file_name_ = n;
    if (!file_name_.empty() && ExtractFileExt(file_name_).empty()) file_name_ += ".QDB";
    if (!file_name_.empty()) Open();
    if (OnFileAssigned) OnFileAssigned(*this);
  } catch (...) {
    DeleteWorkingFiles();
    ResetState();
    file_name_.clear();
    throw;
  }
}

void TQDB::SetCacheSize(int bytes) { cache_.SetLimit(bytes); }

void TQDB::SetPassword(const TPassword& password) {
  TPassword cut = password.size() > 255 ? password.substr(0, 255) : password;
  // A new password on an open mailbox re-enciphers the whole file at close,
  // or at once when each change is to be on disk when it returns.
  if (file_assigned_ && cut != password_) container_stale_ = true;
  if (file_assigned_ && journaled_ && !read_only_ && cut != password_) {
    const TPassword old = password_;
    password_ = cut;
    try {
      WriteContainerNow();
    } catch (...) {
      password_ = old;
      throw;
    }
    return;
  }
  password_ = cut;
}

TIndex TQDB::IndexEntry(int index) const {
  RequireFile();
  if (index < 0 || index >= Count()) throw EQDBOutOfBounds(qdb_msg::kOutOfBounds);
  return ordinary_.Index(static_cast<size_t>(index));
}

// --- Open and close --------------------------------------------------------

void TQDB::RemoveUnfinishedCopies() {
  // A process killed while writing the mailbox file leaves its copy beside
  // it, as large as the mailbox. Nobody else writes one while we hold the
  // lock, so any there is such a leftover.
  const std::string dir = ExtractFilePath(file_name_);
  const std::string prefix = UnfinishedCopyPrefix(file_name_);
  for (const std::string& name : fs_->NamesStartingWith(dir, prefix))
    if (name.size() == prefix.size() + 6) fs_->Remove(dir + name);
}

void TQDB::Open() {
  StoreFileSystem& fs = *fs_;
  if (!fs.Exists(file_name_) && !WriteWholeFile(fs, file_name_, EmptyQdbContainer()))
    throw QdbFileErrorFromErrno(errno, file_name_);
  read_only_ = !fs.Writable(file_name_);

  // Hold the mailbox file locked while it is open, so that a second engine
  // (here or in another process) cannot write back an older copy over ours.
  container_ = OpenOrThrow(fs, file_name_, !read_only_, file_name_);
  if (!container_->Lock(!read_only_)) throw QdbFileErrorFromErrno(errno, file_name_);
  if (!read_only_) RemoveUnfinishedCopies();

  CreateWorkingFiles(fs, data_path_, index_path_);
  data_file_ = OpenOrThrow(fs, data_path_, true, data_path_);
  bool asked = false;
  QdbPasswordSource ask = [this, &asked]() {
    TPassword pw;
    if (!asked && OnDemandPassword) OnDemandPassword(*this, pw);
    asked = true;
    return pw.size() > 255 ? pw.substr(0, 255) : pw;
  };
  // The index is read into memory; its working file is written when the
  // mailbox file is.
  QdbSections s = ReadQdbContainer(*container_, file_name_, password_, ask, *data_file_, nullptr, true);
  data_end_ = s.data_length;
  journal_password_ = s.data_copied ? password_ : TPassword();
  // Protecting a plain file: it is written at the next close.
  rewrite_due_ = journal_password_ != password_;
  in_place_.clear();
  if (!s.data_copied) MapInPlace(0, s.data_length, container_.get(), s.data_at);
  container_size_ = container_->Size();
  LoadIndex(s.index);

  item_index_ = 0;
  key_ = ordinary_.Count() > 0 ? ordinary_.Key(0) : std::string();
  bof_ = true;
  eof_ = ordinary_.Count() == 0;
  dirty_ = false;
  container_stale_ = false;
  file_assigned_ = true;
  // A journal left beside the file is part of the mailbox, whether or not
  // this engine journals its own changes.
  container_tag_ = container_->Identity();
  if (read_only_) {
    try {
      ReplayJournal();
    } catch (const std::exception&) {
      // Shown as the mailbox file holds it.
    }
  } else {
    ReplayJournal();
  }
}

void TQDB::ReplayJournal() {
  StoreFileSystem& fs = *fs_;
  const std::string path = JournalPathFor(file_name_);
  journal_on_disk_ = -1;
  if (!read_only_) fs.Remove(path + ".new");
  // Bodies of an unprotected mailbox are read where they lie in the journal;
  // a protected one's are enciphered there and go to the working file.
  std::unique_ptr<StoreFile> in_place = journal_password_.empty() ? fs.Open(path, false) : nullptr;
  // Records are applied as they are read; of a journal that is not this
  // file's, only the last one is kept (it may be a checkpoint).
  JournalContents c;
  JournalRecord last;
  size_t skipped = 0;
  std::string first_error;
  // Patches (marks, mostly) change no key nor any item's place, so a run of
  // them is gathered and applied at once (in pieces that keep the buffers
  // small).
  constexpr size_t kPatchRun = 16384;
  PatchRun run;
  // A patch record takes at least 16 bytes.
  const int64_t journal_size = in_place ? in_place->Size() : 0;
  run.patches.reserve(static_cast<size_t>(std::clamp<int64_t>(journal_size / 16, 0, kPatchRun)));
  auto apply_run = [&] {
    if (run.patches.empty()) return;
    std::string error;
    const size_t failed = ApplyPatchRun(run, in_place.get(), error);
    if (failed > 0 && skipped == 0) first_error = error;
    skipped += failed;
    run.patches.clear();
    run.keys.clear();
  };
  journal_paused_ = true;
  ++update_count_;
  try {
    ScanJournal(fs, path, container_tag_, !in_place, c, [&](JournalRecord&& r) {
      if (c.status != JournalContents::kOk) {
        last = std::move(r);
        return;
      }
      if (in_place && r.op == JournalOp::Patch) {
        run.patches.push_back(PatchRun::Patch{static_cast<uint32_t>(run.keys.size()),
                                              static_cast<uint32_t>(r.key.size()), PatchPosition(r),
                                              r.body_size - kPatchHeader, r.body_at + kPatchHeader});
        run.keys += r.key;
        if (run.patches.size() == kPatchRun) apply_run();
        return;
      }
      apply_run();
      try {
        ApplyJournalRecord(r, in_place.get());
      } catch (const std::exception& e) {
        // One record that cannot be applied must not cost the others, nor
        // the mailbox.
        if (skipped++ == 0) first_error = e.what();
      }
    });
    apply_run();
  } catch (...) {
    journal_paused_ = false;
    --update_count_;
    throw;
  }
  journal_paused_ = false;
  --update_count_;
  if (c.status == JournalContents::kMissing) return;
  if (c.status == JournalContents::kOk) {
    if (skipped > 0)
      ReportError(std::to_string(skipped) + " change(s) in the journal of the mailbox " + file_name_ +
                  " could not be applied and were left out: " + first_error);
    journal_on_disk_ = c.valid_length;
    journal_read_ = std::move(in_place);
    dirty_ = false;
    item_index_ = 0;
    key_ = ordinary_.Count() > 0 ? ordinary_.Key(0) : std::string();
    bof_ = true;
    eof_ = ordinary_.Count() <= 1;
    return;
  }
  in_place.reset();
  if (read_only_) return;
  // Written into the mailbox file just before the process ended.
  if (c.status == JournalContents::kForeign && CheckpointTag(last) == container_tag_) {
    fs.Remove(path);
    return;
  }
  const std::string aside = SetJournalAside(fs, path);
  ReportError("The journal " + path + " does not belong to the mailbox " + file_name_ +
              "; it was not applied and has been kept as " + aside);
}

void TQDB::ApplyJournalRecord(const JournalRecord& record, StoreFile* journal) {
  size_t pos;
  const bool exists = ordinary_.Find(record.key, pos);
  switch (record.op) {
    case JournalOp::Add:
    case JournalOp::Change: {
      if (journal) {
        if (record.key.size() > kMaxKeyLength || record.key.find('\0') != std::string::npos)
          throw EQDBIndexError(FormatQdbMessage(qdb_msg::kInvalidKey, record.key));
        if (data_end_ + record.body_size > INT32_MAX)
          throw EQDBFileError(FormatQdbMessage(qdb_msg::kCannotExtend, file_name_));
        TIndex idx;
        idx.offset = static_cast<int32_t>(data_end_);
        idx.length = static_cast<int32_t>(record.body_size);
        MapInPlace(data_end_, data_end_ + record.body_size, journal, record.body_at);
        data_end_ += record.body_size;
        if (exists) {
          cache_.Remove(record.key);
          ordinary_.Index(pos) = idx;
        } else {
          ordinary_.Add(record.key, idx);
        }
        dirty_ = true;
        container_stale_ = true;
        break;
      }
      std::string body = record.body;
      Encipher(body, journal_password_);
      // A record may repeat what the mailbox file holds already.
      if (!exists) {
        Add(body, record.key);
      } else {
        item_index_ = static_cast<int>(pos);
        key_ = record.key;
        Change(body);
      }
      break;
    }
    case JournalOp::Patch: {
      if (!exists) throw EQDBBadKey(FormatQdbMessage(qdb_msg::kBadKey, record.key));
      const TIndex& idx = ordinary_.Index(pos);
      const int64_t at = PatchPosition(record);
      const int64_t n = record.body_size - kPatchHeader;
      if (n < 0 || (idx.flags & kQdbFlagCompressed) || at + n > idx.length)
        throw EQDBIndexError(FormatQdbMessage(qdb_msg::kNotValid, file_name_));
      const int64_t from = int64_t(idx.offset) + at;
      if (journal) {
        MapInPlace(from, from + n, journal, record.body_at + kPatchHeader);
      } else {
        std::string bytes = record.body.substr(kPatchHeader);
        Encipher(bytes, journal_password_);
        if (!data_file_->WriteAt(from, bytes.data(), bytes.size()))
          throw QdbFileErrorFromErrno(errno, file_name_);
        UnmapInPlace(from, from + n);
      }
      cache_.Remove(record.key);
      dirty_ = true;
      container_stale_ = true;
      break;
    }
    case JournalOp::Delete:
      if (exists) {
        item_index_ = static_cast<int>(pos);
        key_ = record.key;
        RemoveCurrent();
      }
      break;
    case JournalOp::Checkpoint: break;
  }
}

namespace {

// Sorts (prefix, n) pairs by prefix, keeping the order of equal ones: a byte
// at a time from the last, skipping bytes that are the same in all.
void SortByPrefix(std::vector<std::pair<uint64_t, uint32_t>>& v) {
  std::vector<size_t> count(8 * 256, 0);  // one table per byte, all counted in one pass
  for (const auto& e : v)
    for (int b = 0; b < 8; ++b) ++count[b * 256 + ((e.first >> (8 * b)) & 0xFF)];
  std::vector<std::pair<uint64_t, uint32_t>> tmp(v.size());
  for (int b = 0; b < 8; ++b) {
    size_t* c = count.data() + b * 256;
    if (std::any_of(c, c + 256, [&](size_t n) { return n == v.size(); })) continue;
    for (size_t i = 0, sum = 0; i < 256; ++i) sum += std::exchange(c[i], sum);
    for (const auto& e : v) tmp[c[(e.first >> (8 * b)) & 0xFF]++] = e;
    v.swap(tmp);
  }
}

}  // namespace

size_t TQDB::ApplyPatchRun(const PatchRun& run, StoreFile* journal, std::string& first_error) {
  const size_t n = run.patches.size();
  // Keys in list order, by their prefixes first: a key of up to 8 bytes
  // (and no zero byte) is all in its prefix, so equal prefixes of such keys
  // of one length are the same key; other ties are sorted by the whole key.
  std::vector<std::pair<uint64_t, uint32_t>> order;
  order.reserve(n);
  for (size_t i = 0; i < n; ++i) order.emplace_back(ordinary_.OrderPrefix(run.Key(i)), static_cast<uint32_t>(i));
  SortByPrefix(order);
  auto whole = [](std::string_view k) { return k.size() <= 8 && k.find('\0') == std::string_view::npos; };
  // same[k]: order[k] names the same key as order[k - 1].
  std::vector<char> same(n, 0);
  for (size_t k = 0; k < n;) {
    size_t end = k + 1;
    const std::string_view key = run.Key(order[k].second);
    bool plain = whole(key);
    for (; end < n && order[end].first == order[k].first; ++end) {
      const std::string_view other = run.Key(order[end].second);
      plain = plain && whole(other) && other.size() == key.size();
    }
    if (!plain)
      std::stable_sort(order.begin() + k, order.begin() + end, [&](const auto& x, const auto& y) {
        return ordinary_.Compare(run.Key(x.second), run.Key(y.second)) < 0;
      });
    for (size_t j = k + 1; j < end; ++j)
      same[j] = plain || ordinary_.Compare(run.Key(order[j - 1].second), run.Key(order[j].second)) == 0;
    k = end;
  }
  // Each patch's place in the data section (-1 when it cannot be applied,
  // -2 when a later one covers it), and the patches to map, by the offset of
  // their item.
  std::vector<int64_t> from(n, -1);
  std::vector<std::pair<int64_t, uint32_t>> targets;
  targets.reserve(n);
  size_t cursor = 0;
  bool found = false;
  for (size_t k = 0; k < n;) {
    const size_t first = k;
    const PatchRun::Patch& p0 = run.patches[order[k].second];
    if (!same[k]) found = ordinary_.FindFrom(run.Key(order[k].second), cursor, cursor);
    // Patches of one item, in journal order; when each covers the same bytes
    // the last one is all that counts.
    bool one_range = true;
    for (++k; k < n && same[k]; ++k) {
      const PatchRun::Patch& p = run.patches[order[k].second];
      one_range = one_range && p.at == p0.at && p.size == p0.size;
    }
    if (!found) continue;
    const TIndex& idx = ordinary_.Index(cursor);
    for (size_t j = one_range ? k - 1 : first; j < k; ++j) {
      const PatchRun::Patch& p = run.patches[order[j].second];
      if (p.size < 0 || (idx.flags & kQdbFlagCompressed) || p.at + p.size > idx.length) continue;
      from[order[j].second] = int64_t(idx.offset) + p.at;
      targets.emplace_back(idx.offset, order[j].second);
    }
    if (one_range && from[order[k - 1].second] >= 0)
      for (size_t j = first; j + 1 < k; ++j) from[order[j].second] = -2;
  }
  // Items do not overlap: patches of different items can go in any order;
  // one item's stay in journal order. In the order of their places the map
  // is walked, not searched.
  std::sort(targets.begin(), targets.end());
  for (const auto& [item, i] : targets) {
    const PatchRun::Patch& p = run.patches[i];
    MapInPlace(from[i], from[i] + p.size, journal, p.body_at);
  }
  size_t failed = 0;
  std::string failed_key;
  for (size_t i = 0; i < n; ++i) {
    if (from[i] == -1) {
      if (failed++ == 0) failed_key = run.Key(i);
    } else if (cache_.Entries() > 0) {
      cache_.Remove(std::string(run.Key(i)));
    }
  }
  if (failed > 0) {
    size_t pos;
    first_error = ordinary_.Find(failed_key, pos) ? FormatQdbMessage(qdb_msg::kNotValid, file_name_)
                                                  : FormatQdbMessage(qdb_msg::kBadKey, failed_key);
  }
  if (!targets.empty()) {
    dirty_ = true;
    container_stale_ = true;
  }
  return failed;
}

namespace {
thread_local int journal_sync_deferrals = 0;
}  // namespace

JournalSyncDeferral::JournalSyncDeferral() { ++journal_sync_deferrals; }
JournalSyncDeferral::~JournalSyncDeferral() { --journal_sync_deferrals; }
bool JournalSyncDeferral::Active() { return journal_sync_deferrals > 0; }

int64_t TQDB::JournalChange(JournalOp op, const TKey& key, std::string_view data) {
  if (!Journaling()) return -1;
  if (journal_password_.empty()) return Journal(op, key, data);
  std::string body(data);
  Encipher(body, journal_password_);
  Journal(op, key, body);
  return -1;
}

void TQDB::Journal(const JournalRecord& record) { Journal(record.op, record.key, record.body); }

int64_t TQDB::Journal(JournalOp op, std::string_view key, std::string_view body) {
  if (!journal_) {
    StoreFileSystem& fs = *fs_;
    const std::string path = JournalPathFor(file_name_);
    journal_ = journal_on_disk_ >= 0 ? JournalWriter::Continue(fs, path, journal_on_disk_)
                                     : JournalWriter::Create(fs, path, container_tag_);
  }
  return journal_->Append(op, key, body, !JournalSyncDeferral::Active());
}

int64_t TQDB::JournalSize() const {
  if (journal_) return journal_->Size();
  return journal_on_disk_ > 0 ? journal_on_disk_ : 0;
}

int64_t TQDB::JournalLimit() const {
  return std::min(journal_ceiling_, std::max(journal_floor_, container_size_ / 4));
}

bool TQDB::JournalHoldsChanges() const {
  return journaled_ && !rewrite_due_ && JournalSize() <= JournalLimit();
}

void TQDB::FoldJournalIfDue() {
  // Work that defers its syncs flushes when it is done, and the flush folds
  // the journal once: folding as it grows would rewrite the mailbox file
  // again and again while a fetch adds to it.
  if (!Journaling() || JournalSize() <= JournalLimit() || JournalSyncDeferral::Active()) return;
  try {
    WriteContainerNow();
  } catch (const std::exception& e) {
    // The change itself is in the journal; the next close tries again.
    ReportError(QuotedStr(e.what()) + " has occured while writing " + file_name_);
  }
}

int64_t TQDB::WriteContainer() {
  std::unique_ptr<StoreFile> index = OpenOrThrow(*fs_, index_path_, false, index_path_);
  const int64_t index_length = index->Size();
  if (index_length < 0) throw QdbFileErrorFromErrno(errno, index_path_);
  const bool journal_exists = journal_ || journal_on_disk_ >= 0;
  uint64_t new_tag = 0;
  const int64_t data_at = WriteQdbContainer(
      *fs_, file_name_, DataSegments(), *index, index_length, password_, [&](StoreFile& file) {
        new_tag = file.Identity();
        // Should the process end between the rename and the removal below,
        // this tells the next open that the journal is in the new file.
        if (journal_exists) {
          if (!journal_)
            journal_ = JournalWriter::Continue(*fs_, JournalPathFor(file_name_), journal_on_disk_);
          journal_->Append(CheckpointRecord(new_tag));
        }
      });
  container_tag_ = new_tag;
  journal_password_ = password_;
  if (journal_exists) {
    journal_retired_.push_back(std::move(journal_));
    journal_on_disk_ = -1;
    fs_->Remove(JournalPathFor(file_name_));
  }
  return data_at;
}

void TQDB::NotValid() const { throw EQDBIndexError(FormatQdbMessage(qdb_msg::kNotValid, file_name_)); }

void TQDB::LoadIndex(const std::string& section) {
  try {
    const size_t x = section.size();
    if (x < 4) NotValid();
    const char* p = section.data();
    int32_t count = GetInt32(p);
    // The count must fit the section: it never sizes anything by itself.
    if (count < 0 || static_cast<size_t>(count) > (x - 4) / kMinEntrySize) NotValid();
    ordinary_.SetSorted(false);
    ordinary_.Reserve(static_cast<size_t>(count));
    Progress progress(*this, TProgressOrigin::poLoading, static_cast<size_t>(count));
    size_t pos = 4;
    for (int32_t i = 0; i < count; ++i) {
      size_t limit = std::min(x, pos + kMaxKeyLength + 1);
      const void* z = std::memchr(p + pos, 0, limit - pos);
      if (!z) NotValid();
      size_t key_len = static_cast<const char*>(z) - (p + pos);
      if (x - (pos + key_len + 1) < 12) NotValid();
      std::string key(p + pos, key_len);
      pos += key_len + 1;
      TIndex idx;
      idx.offset = GetInt32(p + pos);
      idx.length = GetInt32(p + pos + 4);
      idx.flags = static_cast<uint32_t>(GetInt32(p + pos + 8)) & (kQdbFlagAdmin | kQdbFlagCompressed);
      pos += 12;
      if (idx.offset < 0 || idx.length < 0 || int64_t(idx.offset) + idx.length > data_end_) NotValid();
      if (idx.flags & kQdbFlagAdmin) admin_.Add(std::move(key), idx);
      else ordinary_.Add(std::move(key), idx);
      progress.Item(static_cast<size_t>(i) + 1);
    }
    ordinary_.Reverse();
    ordinary_.SetSorted(true);
    size_t at;
    if (admin_.Find(kCaseSensitiveItem, at)) {
      const TIndex& ci = admin_.Index(at);
      if (ci.length == 1 && !(ci.flags & kQdbFlagCompressed)) {
        char b = 0;
        ReadData(ci.offset, &b, 1);
        ordinary_.SetCaseSensitive(b == 1);
      }
    }
    // Another writer may have collated differently; put the keys in our order
    // rather than let the binary search miss them. Equal keys are refused.
    if (!ordinary_.InStrictOrder()) ordinary_.SortUnique();
    // Bodies must not overlap: an in-place change would overwrite another item.
    std::vector<std::pair<int64_t, int64_t>> spans;
    spans.reserve(ordinary_.Count() + admin_.Count());
    for (TQDBStringList* list : {&ordinary_, &admin_})
      for (size_t i = 0; i < list->Count(); ++i) {
        const TIndex& e = list->Index(i);
        if (e.length > 0) spans.emplace_back(e.offset, int64_t(e.offset) + e.length);
      }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
      if (spans[i].first < spans[i - 1].second) NotValid();
    progress.End();
  } catch (const EQDBListError&) {
    NotValid();
  } catch (const std::bad_alloc&) {
    NotValid();
  } catch (const std::length_error&) {
    NotValid();
  }
}

std::string TQDB::BuildIndexSection(bool free_entries, TProgressOrigin kind) {
  const size_t n = ordinary_.Count() + admin_.Count();
  std::string s;
  s.reserve(4 + n * 20);
  PutInt32(s, static_cast<int32_t>(n));
  Progress progress(*this, kind, n);
  size_t a = 0;
  for (TQDBStringList* list : {&admin_, &ordinary_}) {
    for (size_t i = list->Count(); i-- > 0;) {
      progress.Item(a++);
      s.append(list->Key(i));
      s.push_back('\0');
      const TIndex& e = list->Index(i);
      PutInt32(s, e.offset);
      PutInt32(s, e.length);
      PutInt32(s, static_cast<int32_t>(e.flags));
      if (free_entries) list->Delete(i);
    }
  }
  progress.End();
  return s;
}

void TQDB::ReplaceIndexWorkingFile(const std::string& section) {
  std::string tmp;
  std::unique_ptr<StoreFile> file = fs_->CreateUnique(ExtractFilePath(index_path_), "QDT", tmp);
  if (!file) throw EQDBIndexError(qdb_msg::kNoTempFile);
  try {
    for (size_t done = 0; done < section.size(); done += kIndexWriteBuffer) {
      size_t len = std::min(kIndexWriteBuffer, section.size() - done);
      if (!file->WriteAt(static_cast<int64_t>(done), section.data() + done, len))
        throw QdbFileErrorFromErrno(errno, index_path_);
    }
    file.reset();
    if (!fs_->Rename(tmp, index_path_)) throw QdbFileErrorFromErrno(errno, index_path_);
  } catch (...) {
    file.reset();
    fs_->Remove(tmp);
    throw;
  }
}

void TQDB::WriteIndexWorkingFile(bool free_entries, TProgressOrigin kind) {
  ReplaceIndexWorkingFile(BuildIndexSection(free_entries, kind));
}

void TQDB::ReopenDataFile() {
  data_file_.reset();
  data_file_ = OpenOrThrow(*fs_, data_path_, true, data_path_);
}

void TQDB::Close() {
  if (!file_assigned_) {
    DeleteWorkingFiles();
    ResetState();
    return;
  }
  bool keep_working_files = false;
  // With the journal holding the changes, the mailbox file stays as it is;
  // without SaveOnClose nothing is written back.
  const bool write_container = !read_only_ && save_on_close_ && container_stale_ && !JournalHoldsChanges();
  try {
    if (!write_container) {
      Progress progress(*this, TProgressOrigin::poClosing, 0);
      progress.Item(0);
      ordinary_.Clear();
      admin_.Clear();
      progress.End();
    } else {
      WriteIndexWorkingFile(true, TProgressOrigin::poClosing);
    }
    cache_.Clear();
    dirty_ = false;
    // A mailbox only read keeps its file as it is.
    if (write_container) {
      // Should the mailbox file not be written, the working files are all
      // that holds the changes: leave them for recovery.
      keep_working_files = true;
      WriteContainer();
      keep_working_files = false;
    } else if (journal_) {
      journal_->Sync();
    }
  } catch (...) {
    if (!keep_working_files) DeleteWorkingFiles();
    else {
      data_path_.clear();
      index_path_.clear();
    }
    ResetState();
    throw;
  }
  DeleteWorkingFiles();
  ResetState();
}

void TQDB::DeleteWorkingFiles() {
  data_file_.reset();
  if (!data_path_.empty()) fs_->Remove(data_path_);
  if (!index_path_.empty()) fs_->Remove(index_path_);
  data_path_.clear();
  index_path_.clear();
}

void TQDB::ResetState() {
  in_place_.clear();
  data_file_.reset();
  container_.reset();
  ordinary_.Clear();
  ordinary_.SetCaseSensitive(false);
  ordinary_.SetSorted(true);
  admin_.Clear();
  cache_.Clear();
  item_index_ = 0;
  key_.clear();
  password_.clear();
  file_assigned_ = false;
  dirty_ = false;
  container_stale_ = false;
  read_only_ = false;
  compression_ = false;
  data_end_ = 0;
  DropInPlace();
  rewrite_due_ = false;
  container_size_ = 0;
  bof_ = eof_ = true;
  journal_.reset();
  journal_on_disk_ = -1;
  journal_paused_ = false;
  journal_password_.clear();
  container_tag_ = 0;
}

void TQDB::Abandon() {
  DeleteWorkingFiles();
  ResetState();
  file_name_.clear();
}

// --- Checks ----------------------------------------------------------------

void TQDB::RequireFile() const {
  if (!file_assigned_) throw EQDBNoFile(qdb_msg::kNoFile);
}

bool TQDB::CheckNoData() {
  if (ordinary_.Count() > 0) return true;
  if (WarnNoData) {
    WarnNoData(*this);
    return false;
  }
  throw EQDBNoData(FormatQdbMessage(qdb_msg::kNoData, file_name_));
}

bool TQDB::CheckReadOnly() {
  if (!read_only_) return true;
  if (WarnReadOnly) {
    WarnReadOnly(*this);
    return false;
  }
  throw EQDBReadOnly(FormatQdbMessage(qdb_msg::kReadOnly, file_name_));
}

void TQDB::Navigate() {
  if (update_count_ == 0 && OnNavigate) OnNavigate(*this);
}

// --- Items -----------------------------------------------------------------

int64_t TQDB::AppendBody(std::string_view body) {
  int64_t at = data_end_;
  if (!data_file_->WriteAt(at, body.data(), body.size())) {
    int e = errno;
    // Leave no partial tail behind: the next append starts at data_end_.
    data_file_->Truncate(data_end_);
    throw QdbFileErrorFromErrno(e, file_name_);
  }
  data_end_ += static_cast<int64_t>(body.size());
  return at;
}

void TQDB::Add(std::string_view data, const TKey& key) {
  RequireFile();
  if (!CheckReadOnly()) return;
  if (key.size() > kMaxKeyLength || key.find('\0') != std::string::npos)
    throw EQDBIndexError(FormatQdbMessage(qdb_msg::kInvalidKey, key));
  size_t pos;
  if (ordinary_.Find(key, pos)) throw EQDBIndexError(qdb_msg::kDuplicate);
  std::string compressed;
  const std::string_view body = StoredForm(data, compression_, compressed);
  if (data_end_ + static_cast<int64_t>(body.size()) > INT32_MAX)
    throw EQDBFileError(FormatQdbMessage(qdb_msg::kNotValid, file_name_));
  const int64_t in_journal = JournalChange(JournalOp::Add, key, data);
  TIndex idx;
  idx.length = static_cast<int32_t>(body.size());
  idx.flags = compression_ ? kQdbFlagCompressed : 0;
  if (in_journal >= 0 && !compression_) {
    // The body is read where the journal holds it, not written twice.
    idx.offset = static_cast<int32_t>(data_end_);
    MapInPlace(data_end_, data_end_ + idx.length, &journal_->File(), in_journal);
    data_end_ += idx.length;
  } else {
    idx.offset = static_cast<int32_t>(AppendBody(body));
  }
  try {
    pos = ordinary_.Add(key, idx);
  } catch (const std::bad_alloc&) {
    throw EQDBIndexError(FormatQdbMessage(qdb_msg::kNoMemoryIndex, std::to_string(ordinary_.Count() + 1)));
  }
  item_index_ = static_cast<int>(pos);
  key_ = key;
  cache_.Offer(key, data);
  dirty_ = true;
  container_stale_ = true;
  FoldJournalIfDue();
  if (OnAdded) OnAdded(*this);
  Navigate();
}

void TQDB::Change(std::string_view data) {
  RequireFile();
  if (!CheckNoData() || !CheckReadOnly()) return;
  const size_t i = static_cast<size_t>(item_index_);
  const std::string key = ordinary_.Key(i);
  TIndex& idx = ordinary_.Index(i);
  // A change that keeps the length and touches one short run (a mark) is
  // journaled and written as that run only.
  if (Journaling() && !compression_ && !(idx.flags & kQdbFlagCompressed) &&
      static_cast<int64_t>(data.size()) == idx.length && data.size() >= 64) {
    const std::string* cached = cache_.Peek(key);
    const std::string old = cached ? *cached : ReadBody(idx);
    size_t first = 0, last = data.size();
    while (first < last && old[first] == data[first]) ++first;
    while (last > first && old[last - 1] == data[last - 1]) --last;
    if ((last - first) * 4 <= data.size()) {
      if (last > first) {
        std::string bytes(data.substr(first, last - first));
        Encipher(bytes, journal_password_);
        Journal(PatchRecord(key, static_cast<uint32_t>(first), bytes));
        const int64_t from = int64_t(idx.offset) + static_cast<int64_t>(first);
        if (!data_file_->WriteAt(from, data.data() + first, last - first))
          throw QdbFileErrorFromErrno(errno, file_name_);
        UnmapInPlace(from, from + static_cast<int64_t>(last - first));
        cache_.Remove(key);
        cache_.Offer(key, data);
        dirty_ = true;
        container_stale_ = true;
        FoldJournalIfDue();
      }
      if (OnChanged) OnChanged(*this);
      return;
    }
  }
  JournalChange(JournalOp::Change, key, data);
  cache_.Remove(key);
  std::string compressed;
  const std::string_view body = StoredForm(data, compression_, compressed);
  if (static_cast<int64_t>(body.size()) > idx.length) {
    // A longer body goes to the end; nothing already written moves.
    if (data_end_ + static_cast<int64_t>(body.size()) > INT32_MAX)
      throw EQDBFileError(FormatQdbMessage(qdb_msg::kCannotExtend, file_name_));
    idx.offset = static_cast<int32_t>(AppendBody(body));
  } else {
    if (!data_file_->WriteAt(idx.offset, body.data(), body.size()))
      throw QdbFileErrorFromErrno(errno, file_name_);
    UnmapInPlace(idx.offset, int64_t(idx.offset) + static_cast<int64_t>(body.size()));
  }
  idx.length = static_cast<int32_t>(body.size());
  idx.flags = (idx.flags & ~kQdbFlagCompressed) | (compression_ ? kQdbFlagCompressed : 0);
  cache_.Offer(key, data);
  dirty_ = true;
  container_stale_ = true;
  FoldJournalIfDue();
  if (OnChanged) OnChanged(*this);
}

void TQDB::MapInPlace(int64_t from, int64_t end, StoreFile* file, int64_t at) {
  if (end <= from) return;
  // Replaying many marks: a run inside one run (or the same run again) is
  // split or taken over where it lies, without a search per piece.
  auto it = in_place_.upper_bound(from);
  if (it != in_place_.begin()) {
    auto hit = std::prev(it);
    const int64_t start = hit->first;
    const InPlace run = hit->second;
    if (run.end >= end) {
      if (start == from && run.end == end) {
        hit->second = InPlace{end, file, at};
        return;
      }
      if (start < from) hit->second.end = from;
      else in_place_.erase(hit);
      auto placed = in_place_.emplace_hint(it, from, InPlace{end, file, at});
      if (run.end > end) in_place_.emplace_hint(std::next(placed), end, InPlace{run.end, run.file, run.at + (end - start)});
      return;
    }
  }
  UnmapInPlace(from, end);
  in_place_[from] = InPlace{end, file, at};
}

void TQDB::DropInPlace() {
  in_place_.clear();
  journal_read_.reset();
  journal_retired_.clear();
}

void TQDB::UnmapInPlace(int64_t from, int64_t end) {
  if (end <= from || in_place_.empty()) return;
  auto it = in_place_.upper_bound(from);
  if (it != in_place_.begin()) --it;
  while (it != in_place_.end() && it->first < end) {
    const int64_t start = it->first;
    const InPlace run = it->second;
    if (run.end <= from) {
      ++it;
      continue;
    }
    it = in_place_.erase(it);
    if (start < from) in_place_[start] = InPlace{from, run.file, run.at};
    if (run.end > end) in_place_[end] = InPlace{run.end, run.file, run.at + (end - start)};
  }
}

void TQDB::ReadData(int64_t offset, char* buf, size_t n) {
  auto it = in_place_.upper_bound(offset);
  while (n > 0) {
    StoreFile* file = data_file_.get();
    int64_t at = offset;
    int64_t run = static_cast<int64_t>(n);
    if (it != in_place_.begin() && std::prev(it)->second.end > offset) {
      const auto& [start, place] = *std::prev(it);
      file = place.file;
      at = place.at + (offset - start);
      run = std::min(run, place.end - offset);
    } else if (it != in_place_.end()) {
      run = std::min(run, it->first - offset);
    }
    if (!file->ReadAt(at, buf, static_cast<size_t>(run))) NotValid();
    buf += run;
    offset += run;
    n -= static_cast<size_t>(run);
    if (it != in_place_.end() && offset >= it->first) ++it;
  }
}

std::vector<QdbSegment> TQDB::DataSegments() const {
  std::vector<QdbSegment> segs;
  int64_t pos = 0;
  for (const auto& [from, place] : in_place_) {
    if (from >= data_end_) break;
    if (from > pos) segs.push_back({data_file_.get(), pos, from - pos});
    const int64_t end = std::min(place.end, data_end_);
    segs.push_back({place.file, place.at, end - from});
    pos = end;
  }
  if (data_end_ > pos) segs.push_back({data_file_.get(), pos, data_end_ - pos});
  return segs;
}

void TQDB::CopyInPlaceToWorkingFile() {
  std::vector<char> buf;
  for (const auto& [from, place] : in_place_) {
    for (int64_t done = 0; done < place.end - from;) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(place.end - from - done, 524288));
      buf.resize(n);
      if (!place.file->ReadAt(place.at + done, buf.data(), n)) NotValid();
      if (!data_file_->WriteAt(from + done, buf.data(), n)) throw QdbFileErrorFromErrno(errno, file_name_);
      done += static_cast<int64_t>(n);
    }
  }
  DropInPlace();
}

std::string TQDB::ReadBody(const TIndex& index) {
  std::string body;
  try {
    body.resize(static_cast<size_t>(index.length));
  } catch (const std::bad_alloc&) {
    throw EQDBNoCompress(qdb_msg::kNoCompress);
  }
  ReadData(index.offset, body.data(), body.size());
  if (!(index.flags & kQdbFlagCompressed)) return body;
  try {
    return ExpandItem(body.data(), body.size());
  } catch (const QdbCorruptItem&) {
    NotValid();
  } catch (const std::bad_alloc&) {
    throw EQDBNoCompress(qdb_msg::kNoCompress);
  }
}

void TQDB::Get(std::string& out) {
  out.clear();
  RequireFile();
  if (!CheckNoData()) return;
  const size_t i = static_cast<size_t>(item_index_);
  const std::string& key = ordinary_.Key(i);
  if (cache_.Lookup(key, out)) return;
  out = ReadBody(ordinary_.Index(i));
  cache_.Offer(key, out);
}

void TQDB::GetHead(std::string& out, size_t max_bytes) {
  out.clear();
  RequireFile();
  if (!CheckNoData()) return;
  const size_t i = static_cast<size_t>(item_index_);
  const TIndex& index = ordinary_.Index(i);
  if (cache_.Lookup(ordinary_.Key(i), out) || (index.flags & kQdbFlagCompressed)) {
    if (out.empty()) out = ReadBody(index);
    if (out.size() > max_bytes) out.resize(max_bytes);
    return;
  }
  out.resize(std::min(max_bytes, static_cast<size_t>(index.length)));
  ReadData(index.offset, out.data(), out.size());
}

std::string TQDB::Get() {
  std::string s;
  Get(s);
  return s;
}

void TQDB::RemoveCurrent() {
  if (!CheckReadOnly() || !CheckNoData()) return;
  const size_t i = static_cast<size_t>(item_index_);
  JournalChange(JournalOp::Delete, ordinary_.Key(i), {});
  cache_.Remove(ordinary_.Key(i));
  ordinary_.Delete(i);
  dirty_ = true;
  container_stale_ = true;
  if (item_index_ > 0) {
    GoTo(item_index_ - 1);
  } else {
    key_.clear();
    item_index_ = 0;
  }
  FoldJournalIfDue();
  if (OnDeleted) OnDeleted(*this);
}

void TQDB::Delete() {
  RequireFile();
  if (BeforeDelete) BeforeDelete(*this);
  RemoveCurrent();
  if (AfterDelete) AfterDelete(*this);
}

bool TQDB::FindKey(const TKey& key) {
  RequireFile();
  size_t pos;
  if (!ordinary_.Find(key, pos)) return false;
  GoTo(static_cast<int>(pos));
  if (OnFound) OnFound(*this);
  return true;
}

bool TQDB::KeyExists(const TKey& key) const {
  RequireFile();
  size_t pos;
  return ordinary_.Find(key, pos);
}

void TQDB::GoTo(int index) {
  RequireFile();
  if (!CheckNoData()) return;
  if (index < 0 || index >= Count()) {
    if (WarnOutOfBounds) {
      WarnOutOfBounds(*this);
      return;
    }
    throw EQDBOutOfBounds(qdb_msg::kOutOfBounds);
  }
  item_index_ = index;
  key_ = ordinary_.Key(static_cast<size_t>(index));
  bof_ = index == 0;
  eof_ = index == Count() - 1;
  Navigate();
}

void TQDB::GetKeys(StringList& keys) {
  RequireFile();
  keys.clear();
  const size_t n = ordinary_.Count();
  keys.reserve(n);
  Progress progress(*this, TProgressOrigin::poListing, n);
  for (size_t i = 0; i < n; ++i) {
    keys.push_back(ordinary_.Key(i));
    progress.Item(i + 1);
  }
  progress.End();
}

StringList TQDB::GetKeys() {
  StringList keys;
  GetKeys(keys);
  return keys;
}

bool TQDB::AdminKeyExists(const TKey& key) const {
  RequireFile();
  size_t pos;
  return admin_.Find(key, pos);
}

std::string TQDB::GetAdminItem(const TKey& key) {
  RequireFile();
  size_t pos;
  if (!admin_.Find(key, pos)) throw EQDBBadKey(FormatQdbMessage(qdb_msg::kBadKey, key));
  return ReadBody(admin_.Index(pos));
}

void TQDB::First() {
  RequireFile();
  if (Count() == 0) {
    bof_ = eof_ = true;
    return;
  }
  GoTo(0);
}

void TQDB::Last() {
  RequireFile();
  if (Count() == 0) {
    bof_ = eof_ = true;
    return;
  }
  GoTo(Count() - 1);
}

void TQDB::Next() {
  RequireFile();
  if (item_index_ + 1 >= Count()) {
    eof_ = true;
    return;
  }
  GoTo(item_index_ + 1);
}

void TQDB::Prior() {
  RequireFile();
  if (item_index_ <= 0) {
    bof_ = true;
    return;
  }
  GoTo(item_index_ - 1);
}

void TQDB::EndUpdate() {
  if (update_count_ > 0 && --update_count_ == 0) Navigate();
}

// --- Whole-file operations -------------------------------------------------

void TQDB::Pack() {
  RequireFile();
  if (!CheckReadOnly()) return;
  const int remembered = item_index_;
  std::string tmp;
  std::unique_ptr<StoreFile> out = fs_->CreateUnique(ExtractFilePath(data_path_), "QDB", tmp);
  if (!out) throw EQDBIndexError(qdb_msg::kNoTempFile);
  const size_t n = admin_.Count() + ordinary_.Count();
  // Offsets change only once the new file is complete.
  std::vector<int32_t> offsets;
  int64_t end = 0;
  try {
    offsets.reserve(n);
    Progress progress(*this, TProgressOrigin::poPacking, n);
    std::vector<char> buf;
    size_t a = 0;
    for (TQDBStringList* list : {&admin_, &ordinary_}) {
      for (size_t i = 0; i < list->Count(); ++i) {
        const TIndex& e = list->Index(i);
        buf.resize(static_cast<size_t>(e.length));
        ReadData(e.offset, buf.data(), buf.size());
        if (!out->WriteAt(end, buf.data(), buf.size())) throw QdbFileErrorFromErrno(errno, file_name_);
        offsets.push_back(static_cast<int32_t>(end));
        end += e.length;
        progress.Item(++a);
      }
    }
    out.reset();
    data_file_.reset();
    if (!fs_->Rename(tmp, data_path_)) {
      int e = errno;
      ReopenDataFile();
      throw QdbFileErrorFromErrno(e, file_name_);
    }
    progress.End();
  } catch (...) {
    out.reset();
    fs_->Remove(tmp);
    throw;
  }
  size_t k = 0;
  for (TQDBStringList* list : {&admin_, &ordinary_})
    for (size_t i = 0; i < list->Count(); ++i) list->Index(i).offset = offsets[k++];
  data_end_ = end;
  DropInPlace();
  container_stale_ = true;
  // Packing is asked for to give the space back: the mailbox file follows
  // at the next close even when the journal could hold the changes.
  rewrite_due_ = true;
  ReopenDataFile();
  if (remembered > 0 && remembered < Count()) GoTo(remembered);
}

void TQDB::Compress() {
  RequireFile();
  if (!CheckReadOnly()) return;
  compression_ = true;
  BeginUpdate();
  // The bodies stay what they were: nothing for the journal; the mailbox
  // file is written at the end instead.
  journal_paused_ = true;
  try {
    const size_t n = ordinary_.Count();
    Progress progress(*this, TProgressOrigin::poCompressing, n);
    std::string plain;
    for (size_t i = 0; i < n; ++i) {
      if (!(ordinary_.Index(i).flags & kQdbFlagCompressed)) {
        item_index_ = static_cast<int>(i);
        key_ = ordinary_.Key(i);
        Get(plain);
        Change(plain);
      }
      progress.Item(i + 1);
    }
    progress.End();
    Pack();
    journal_paused_ = false;
    if (journaled_) WriteContainerNow();
  } catch (...) {
    journal_paused_ = false;
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TQDB::Save() {
  RequireFile();
  if (read_only_ || !dirty_) return;
  WriteIndexWorkingFile(false, TProgressOrigin::poSaving);
  ReopenDataFile();
  dirty_ = false;
}

void TQDB::Flush() {
  RequireFile();
  if (!CheckReadOnly()) return;
  if (JournalHoldsChanges()) {
    if (journal_) journal_->Sync();
    return;
  }
  WriteContainerNow();
}

void TQDB::SyncJournal() {
  RequireFile();
  if (!CheckReadOnly()) return;
  if (!journaled_ || rewrite_due_) {
    Flush();
    return;
  }
  if (journal_) journal_->Sync();
}

void TQDB::WriteContainerNow() {
  WriteIndexWorkingFile(false, TProgressOrigin::poSaving);
  const int64_t data_at = WriteContainer();
  dirty_ = false;
  container_stale_ = false;
  rewrite_due_ = false;
  // The rename gave the path a new file; hold the lock on that one now, and
  // read the unprotected data section from it in place. Until then the old
  // file and the old journal, still open, keep serving reads.
  std::unique_ptr<StoreFile> file = fs_->Open(file_name_, false);
  if (!file || !file->Lock(true)) return;
  container_size_ = file->Size();
  // The new file is enciphered: what was read in place from the old one must
  // move to the working file before the old one goes.
  if (!password_.empty()) CopyInPlaceToWorkingFile();
  DropInPlace();
  container_ = std::move(file);
  if (password_.empty()) MapInPlace(0, data_end_, container_.get(), data_at);
}

}  // namespace qm
