#pragma once
// TQDB: the engine behind one mailbox file (.zqf). It keeps the index in
// memory as a sorted key list, appends item bodies to a data working file,
// caches recently read bodies and writes the whole container back at close
// (or at Flush); with the journal on, only once the journal has grown past
// its limit, after Pack and Compress, or at a password change. One engine is
// used by one thread at a time; the caller serialises access. Engines share no state, so separate engines may run on
// separate threads.
//
// Item operations raise EQDBNoFile while no file is open and the other
// exceptions of store/qdb_errors.h; their texts are the ones shown to users.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_lines.h"
#include "store/qdb_cache.h"
#include "store/qdb_container.h"
#include "store/qdb_errors.h"
#include "store/qdb_journal.h"
#include "store/qdb_string_list.h"

namespace qm {

using TKey = std::string;
using TPassword = std::string;

// What a progress report is about (in this order: the numbers are stable).
enum class TProgressOrigin {
  poLoading = 0,
  poClosing = 1,
  poSaving = 2,
  poPacking = 3,
  poListing = 4,
  poCompressing = 5,
};

// While one lives on a thread, journal records that thread writes are not
// synced one by one, and the journal is not folded into the mailbox file
// as it passes its limit (the next Flush or close does that). For work that makes its changes durable itself before
// it relies on them (a fetch flushes its mailboxes before QUIT lets the
// server delete anything); other threads' changes still sync as they return,
// and their sync carries the deferred records along.
class JournalSyncDeferral {
 public:
  JournalSyncDeferral();
  ~JournalSyncDeferral();
  JournalSyncDeferral(const JournalSyncDeferral&) = delete;
  JournalSyncDeferral& operator=(const JournalSyncDeferral&) = delete;
  static bool Active();
};

class TQDB;
using TNotifyEvent = std::function<void(TQDB& sender)>;
// Receives the password by reference (initially empty) and fills it in.
using TPasswordEvent = std::function<void(TQDB& sender, TPassword& password)>;
using TProgressEvent = std::function<void(TQDB& sender, int percent, TProgressOrigin kind)>;

class TQDB {
 public:
  TQDB();
  // Closes the file; a failure is reported through ReportError.
  ~TQDB();
  TQDB(const TQDB&) = delete;
  TQDB& operator=(const TQDB&) = delete;

  // --- Properties --------------------------------------------------------
  const std::string& FileName() const { return file_name_; }
  // Opens the named file (created empty when missing), closing the one open
  // before; an empty name just closes. A name without extension gets ".QDB".
  // On failure FileName is empty, the engine closed, and the error passes on.
  void SetFileName(const std::string& name);

  bool ReadOnly() const { return read_only_; }
  // On after Compress until the file closes: Add and Change then compress.
  bool Compression() const { return compression_; }

  int CacheSize() const { return static_cast<int>(cache_.Limit()); }
  void SetCacheSize(int bytes);  // empties the cache
  // Cache hits per lookup in percent; setting any value resets the counters.
  int CacheFrequency() const { return cache_.HitRate(); }
  void SetCacheFrequency(int) { cache_.ResetCounters(); }
  int64_t CacheLookups() const { return cache_.Lookups(); }
  int64_t CacheHits() const { return cache_.Hits(); }
  int64_t CacheEvictions() const { return cache_.Evictions(); }

  bool SaveOnClose() const { return save_on_close_; }
  void SetSaveOnClose(bool on) { save_on_close_ = on; }
  bool ExpandedFileNames() const { return expanded_file_names_; }
  void SetExpandedFileNames(bool on) { expanded_file_names_ = on; }
  // Carried for callers of the component; this system never sets them and
  // only the empty filter (every key visible) is supported.
  const TKey& Filter() const { return filter_; }
  bool UseGrepMatch() const { return use_grep_match_; }
  bool AggressiveUpdate() const { return aggressive_update_; }
  void SetUseGrepMatch(bool on) { use_grep_match_ = on; }
  void SetAggressiveUpdate(bool on) { aggressive_update_ = on; }

  // --- Public state ------------------------------------------------------
  int Count() const { return static_cast<int>(ordinary_.Count()); }
  int ItemIndex() const { return item_index_; }
  const TKey& Key() const { return key_; }
  const TPassword& Password() const { return password_; }
  // Set before opening a protected file (or before closing, to protect it);
  // longer texts are cut to 255 characters.
  void SetPassword(const TPassword& password);
  bool FileAssigned() const { return file_assigned_; }
  bool Dirty() const { return dirty_; }
  // Ordinary keys compare case-sensitively (the file says so).
  bool CaseSensitive() const { return ordinary_.CaseSensitive(); }
  // First/last flags kept by the moves below.
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }

  // --- Items -------------------------------------------------------------
  // Stores `data` as a new item under `key` and makes it current. Keys hold
  // at most 255 bytes and no zero byte.
  void Add(std::string_view data, const TKey& key);
  // Replaces the current item's body.
  void Change(std::string_view data);
  // The current item's plain bytes.
  void Get(std::string& out);
  std::string Get();
  // At most `max_bytes` of the current item's plain bytes from its start
  // (readers that need only an item's head); nothing enters the cache.
  void GetHead(std::string& out, size_t max_bytes);
  // Removes the current item (BeforeDelete, removal, AfterDelete).
  void Delete();
  // Makes the key current when it exists (fires OnFound).
  bool FindKey(const TKey& key);
  bool KeyExists(const TKey& key) const;
  // Makes the item at `index` (0-based, key order) current.
  void GoTo(int index);
  // All ordinary keys in ascending key order.
  void GetKeys(StringList& keys);
  StringList GetKeys();

  // Administrative items: never visible as ordinary keys, carried unchanged.
  bool AdminKeyExists(const TKey& key) const;
  // Throws EQDBBadKey when missing.
  std::string GetAdminItem(const TKey& key);

  // Moves of a navigator; they keep Bof/Eof.
  void First();
  void Last();
  void Next();
  void Prior();

  // Rewrites the data working file without dead space.
  void Pack();
  // Stores every item compressed from now on, then packs.
  void Compress();
  // Writes the index working file; the mailbox file is left alone.
  void Save();
  // Makes every change durable before the caller relies on it, and keeps the
  // file open: with the journal on, a journal under its limit is synced and
  // the mailbox file left as it is; otherwise the mailbox file is written
  // (atomically).
  void Flush();
  // Makes every change durable through the journal alone, past its limit
  // too, and leaves the mailbox file to a later Flush or close: work that
  // makes its changes durable as it goes (a fetch) would otherwise rewrite
  // the file at every step once the journal is past its limit. Without the
  // journal, or with a rewrite due, this is Flush.
  void SyncJournal();

  // With the journal on (set before opening), every Add, Change and Delete
  // is written to a journal beside the mailbox file and synced before it
  // returns; opening replays it, reading its bodies where they lie (an added
  // plain body is read from the journal as well, not copied). The
  // mailbox file takes the changes (and the journal goes) only when that
  // pays: once the journal passes JournalLimit(), or after Pack. A password
  // change and Compress write the mailbox file at once, so they too are on
  // disk when they return.
  bool Journaled() const { return journaled_; }
  void SetJournaled(bool on) { journaled_ = on; }
  // A quarter of the mailbox file's size, kept between floor and ceiling: a
  // small mailbox is not rewritten at every close, and a large journal
  // neither slows the open nor keeps much on disk twice.
  int64_t JournalLimit() const;
  void SetJournalLimits(int64_t floor, int64_t ceiling) {
    journal_floor_ = floor;
    journal_ceiling_ = ceiling;
  }
  // Bytes in the journal now (0 without one).
  int64_t JournalSize() const;
  // Lets go of the open file as a killed process would: nothing written back.
  void Abandon();
  // The files the engine works on (set before opening; tests put a file
  // system of their own here). The real one by default.
  void SetFileSystem(StoreFileSystem& fs) { fs_ = &fs; }

  void BeginUpdate() { ++update_count_; }
  void EndUpdate();

  // --- Events ------------------------------------------------------------
  TNotifyEvent OnAdded, OnChanged, OnDeleted, OnFound, OnNavigate, OnFileAssigned;
  TNotifyEvent BeforeDelete, AfterDelete;
  TPasswordEvent OnDemandPassword;
  TProgressEvent ProgressUpdate;
  // When assigned they replace EQDBNoData, EQDBOutOfBounds and EQDBReadOnly,
  // and the operation then does nothing.
  TNotifyEvent WarnNoData, WarnOutOfBounds, WarnReadOnly;
  // Called before each progress report so the caller can handle its pending
  // window messages (pump its event loop).
  std::function<void()> ProcessMessages;

  // Working file paths while open (for diagnosis and tests).
  const std::string& DataWorkingFile() const { return data_path_; }
  const std::string& IndexWorkingFile() const { return index_path_; }
  // Bytes in the data working file, dead space included.
  int64_t DataSize() const { return data_end_; }
  // The index entry of the item at `index` (key order).
  TIndex IndexEntry(int index) const;

 private:
  class Progress;

  void Open();
  // Removes copies of the mailbox file that a killed writer left beside it.
  void RemoveUnfinishedCopies();
  void Close();
  void CloseNoThrow();
  void LoadIndex(const std::string& section);
  std::string BuildIndexSection(bool free_entries, TProgressOrigin kind);
  void WriteIndexWorkingFile(bool free_entries, TProgressOrigin kind);
  void ReplaceIndexWorkingFile(const std::string& section);
  void ReopenDataFile();
  void DeleteWorkingFiles();
  void ResetState();

  void RequireFile() const;
  // False when the warning event handled it (the operation then does nothing).
  bool CheckNoData();
  bool CheckReadOnly();
  void Navigate();
  std::string ReadBody(const TIndex& index);
  // Reads bytes of the data section from wherever they are now.
  void ReadData(int64_t offset, char* buf, size_t n);
  // The run [from, end) of the data section is read from `file` at `at`.
  void MapInPlace(int64_t from, int64_t end, StoreFile* file, int64_t at);
  // The run [from, end) was written to the working file.
  void UnmapInPlace(int64_t from, int64_t end);
  std::vector<QdbSegment> DataSegments() const;
  // Copies what is read in place into the working file.
  void CopyInPlaceToWorkingFile();
  void RemoveCurrent();
  void ReplayJournal();
  // With `journal`, bodies are read in place from it.
  void ApplyJournalRecord(const JournalRecord& record, StoreFile* journal);
  // Patch records read in place, waiting for the rest of their run: their
  // keys in one buffer, so gathering them allocates nothing per record.
  struct PatchRun {
    struct Patch {
      uint32_t key_at;
      uint32_t key_size;
      int64_t at;
      int64_t size;
      int64_t body_at;
    };
    std::string keys;
    std::vector<Patch> patches;
    std::string_view Key(size_t i) const { return std::string_view(keys).substr(patches[i].key_at, patches[i].key_size); }
  };
  // Applies a run of patches read in place from `journal`, as one by one:
  // their keys are found in key order (one walk through the list instead of
  // a search each) and their bytes mapped in the order of their places.
  // Returns how many could not be applied, with the first one's error.
  size_t ApplyPatchRun(const PatchRun& run, StoreFile* journal, std::string& first_error);
  bool Journaling() const { return journaled_ && !journal_paused_ && !read_only_; }
  // Writes the change to the journal (when on) before it is made. Returns
  // where its body lies in the journal when it can be read there (written
  // plain), else -1.
  int64_t JournalChange(JournalOp op, const TKey& key, std::string_view data);
  void Journal(const JournalRecord& record);
  int64_t Journal(JournalOp op, std::string_view key, std::string_view body);
  // True when the journal holds every change the mailbox file lacks and is
  // small enough to stay.
  bool JournalHoldsChanges() const;
  // After a change: writes the mailbox file when the journal has passed its
  // limit.
  void FoldJournalIfDue();
  // Writes the mailbox file now and goes on reading from the new one.
  void WriteContainerNow();
  // Writes the mailbox file from the working files; the journal goes once
  // the new file has the name. Returns the data section's position.
  int64_t WriteContainer();
  int64_t AppendBody(std::string_view body);
  [[noreturn]] void NotValid() const;

  std::string file_name_;
  bool read_only_ = false;
  bool compression_ = false;
  bool save_on_close_ = true;
  bool expanded_file_names_ = true;
  TKey filter_;
  bool use_grep_match_ = false;
  bool aggressive_update_ = false;

  int item_index_ = 0;
  TKey key_;
  TPassword password_;
  bool file_assigned_ = false;
  bool dirty_ = false;
  bool container_stale_ = false;  // the file on disk no longer holds what is open
  bool bof_ = true, eof_ = true;
  int update_count_ = 0;

  TQDBStringList ordinary_;
  TQDBStringList admin_;
  TCacheList cache_{65536};

  std::string data_path_, index_path_;
  StoreFileSystem* fs_ = &RealStoreFileSystem();
  std::unique_ptr<StoreFile> data_file_;
  std::unique_ptr<StoreFile> container_;  // the mailbox file, locked while open
  int64_t data_end_ = 0;
  // Runs of the data section read in place, by their start: the data section
  // of an unprotected mailbox file (it does not change while open) and
  // bodies in the journal found at open, so opening copies nothing. All else
  // is in the working file, which holds what was written since.
  struct InPlace {
    int64_t end;
    StoreFile* file;
    int64_t at;
  };
  std::map<int64_t, InPlace> in_place_;
  std::unique_ptr<StoreFile> journal_read_;  // the journal found at open
  // Journals the mailbox file has taken in: their bodies may still be read
  // in place until the runs are mapped anew.
  std::vector<std::unique_ptr<JournalWriter>> journal_retired_;
  // Forgets the runs read in place, and the files only they needed.
  void DropInPlace();

  bool journaled_ = false;
  // The password of the mailbox file on disk, which the journal's bodies are
  // enciphered with; a password set before opening a plain file differs
  // until that file is written.
  TPassword journal_password_;
  bool journal_paused_ = false;  // replaying, or rewriting without a change
  uint64_t container_tag_ = 0;   // identifies the mailbox file the journal follows
  int64_t journal_on_disk_ = -1; // valid length of a journal found at open, else -1
  std::unique_ptr<JournalWriter> journal_;
  // Packed, or a password to be set on a plain file: the mailbox file is
  // written at the next Flush or close whatever the journal holds.
  bool rewrite_due_ = false;
  int64_t container_size_ = 0;
  int64_t journal_floor_ = int64_t(8) << 20;
  int64_t journal_ceiling_ = int64_t(64) << 20;
};

}  // namespace qm
