/*
 * Writes, reads and clears the move record kept beside a source mailbox, and uses it in MoveItems
 * and HealMoves. The record is the magic line, then four length-prefixed fields per pair (source
 * key, target key, checksum as 8 hex digits, target path), then 8 hex digits of CRC-32C over
 * everything before them. MoveItems works in chunks of kChunk messages: it picks fresh target
 * keys, writes the record, adds the target copies, deletes the source copies and clears the
 * record. HealMoves reads a leftover record, deletes only the source copies whose bytes match both
 * the stored checksum and the target copy, and rewrites the record with the pairs it could not
 * settle.
 */
#include "store/durable_move.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <set>

#include "platform/file_system.h"
#include "shell/report_error.h"
#include "store/crc32c.h"
#include "store/folder_tree.h"
#include "store/mailbox_stats.h"
#include "store/message_store.h"
#include "store/qdb_errors.h"
#include "store/ref_list.h"
#include "store/store_files.h"
#include "store/store_lock.h"

namespace qm {

namespace {

constexpr const char kMagic[] = "QMMOVE1\n";
// Messages per record: bounds what a move holds in memory at once.
constexpr size_t kChunk = 64;

std::string Hex8(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// Writes the decimal length, a colon and then the bytes, so "abc" becomes "3:abc" and a field may
// itself hold colons or line breaks.
void PutField(std::string& out, const std::string& field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

// Reads one length-prefixed field at `at`; false when it does not fit.
bool TakeField(const std::string& in, size_t& at, std::string& field) {
  size_t colon = in.find(':', at);
  // Rejects a missing colon, an empty length and lengths of more than 9 digits, which keeps n far
  // from overflowing before the bounds check below.
  if (colon == std::string::npos || colon == at || colon - at > 9) return false;
  size_t n = 0;
  for (size_t i = at; i < colon; ++i) {
    if (in[i] < '0' || in[i] > '9') return false;
    n = n * 10 + static_cast<size_t>(in[i] - '0');
  }
  // The field must end inside the text; `at` then points just past it, at the next field's length.
  if (colon + 1 + n > in.size()) return false;
  field = in.substr(colon + 1, n);
  at = colon + 1 + n;
  return true;
}

uint32_t ItemCrc(const std::string& item) { return Crc32c(item.data(), item.size()); }

// Keeps the trailing slash, so "a/b" gives "a/"; a bare name gives the current directory.
std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

[[noreturn]] void ThrowFileError(const std::string& path) { throw QdbFileErrorFromErrno(errno, path); }

void ReportHeal(const std::string& text) { ReportError(QuotedStr(text) + " has occured while finishing a move"); }

// A fresh key in the target that none of this move's messages has taken.
TKey FreshKey(TQDB& target, const std::set<TKey>& taken) {
  // Keys handed out earlier in this chunk are not in the target yet, so NewMessageKey could return
  // one of them again; `taken` filters those out. An empty key, or 1000 collisions in a row, means
  // no key is free.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    TKey key = NewMessageKey(target);
    if (key.empty()) break;
    if (!taken.count(key)) return key;
  }
  throw EQDBError("The mailbox is full: " + target.FileName());
}

// Recounts a target mailbox's node from its file; nothing happens when the path has no node or no
// engine can be got for it.
void RecountNodeOf(const std::string& path) {
  cFolderNode* node = FolderTree().FindNodeByPath(path);
  if (!node) return;
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return;
  RecountMailbox(*db, node);
  ReleaseQDB(db);
  UpdateMailboxNode(node);
}

}  // namespace

std::string MoveIntentPathFor(const std::string& mailbox_path) { return mailbox_path + ".moving"; }

// The whole text is built and checksummed first, then written to ".tmp", synced, renamed over the
// record, and the directory is synced. A record on disk is therefore either the earlier one or
// this one, complete.
void WriteMoveIntent(const std::string& source_path, const std::vector<cMovePair>& pairs) {
  std::string text = kMagic;
  for (const cMovePair& p : pairs) {
    PutField(text, p.source_key);
    PutField(text, p.target_key);
    PutField(text, Hex8(p.crc));
    PutField(text, p.target_path);
  }
  text += Hex8(Crc32c(text.data(), text.size()));
  StoreFileSystem& fs = RealStoreFileSystem();
  const std::string path = MoveIntentPathFor(source_path);
  const std::string tmp = path + ".tmp";
  {
    std::unique_ptr<StoreFile> file = fs.Open(tmp, true);
    if (!file || !file->Truncate(0) || !file->WriteAt(0, text.data(), text.size()) || !file->Sync())
      ThrowFileError(tmp);
  }
  if (!fs.Rename(tmp, path) || !fs.SyncDirectory(DirOf(path))) ThrowFileError(path);
}

std::vector<cMovePair> ReadMoveIntent(const std::string& source_path, bool& ok) {
  ok = true;
  std::vector<cMovePair> pairs;
  StoreFileSystem& fs = RealStoreFileSystem();
  const std::string path = MoveIntentPathFor(source_path);
  // Having no record is a normal state: `ok` stays true and no pairs are returned. From here on,
  // every early return leaves `ok` false.
  if (!fs.Exists(path)) return pairs;
  ok = false;
  std::unique_ptr<StoreFile> file = fs.Open(path, false);
  if (!file) return pairs;
  const int64_t size = file->Size();
  // The file must hold at least the magic line plus the 8-digit checksum; anything over 64 MiB is
  // refused before allocating.
  if (size < static_cast<int64_t>(sizeof kMagic - 1 + 8) || size > (64 << 20)) return pairs;
  std::string text(static_cast<size_t>(size), '\0');
  if (!file->ReadAt(0, text.data(), text.size())) return pairs;
  const size_t body = text.size() - 8;
  if (text.compare(0, sizeof kMagic - 1, kMagic) != 0 || text.substr(body) != Hex8(Crc32c(text.data(), body)))
    return pairs;
  // Each pass must consume exactly four fields ending at or before the checksum; one partial or
  // malformed pair discards the whole record with `ok` false.
  for (size_t at = sizeof kMagic - 1; at < body;) {
    cMovePair p;
    std::string crc;
    if (!TakeField(text, at, p.source_key) || !TakeField(text, at, p.target_key) || !TakeField(text, at, crc) ||
        !TakeField(text, at, p.target_path) || at > body || crc.size() != 8)
      return {};
    p.crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
    pairs.push_back(std::move(p));
  }
  ok = true;
  return pairs;
}

void ClearMoveIntent(const std::string& source_path) {
  StoreFileSystem& fs = RealStoreFileSystem();
  const std::string path = MoveIntentPathFor(source_path);
  if (!fs.Exists(path)) return;
  if (!fs.Remove(path) || !fs.SyncDirectory(DirOf(path))) ThrowFileError(path);
}

void MoveItems(TQDB& source, TQDB& target, const StringList& keys, bool move, std::vector<cMovedItem>& done) {
  StoreLock lock;
  done.clear();
  if (move && &source == &target) return;  // already where it is going
  const std::string source_path = source.FileName();
  // A leftover record is settled first, because WriteMoveIntent replaces it and its unfinished
  // pairs would otherwise be forgotten.
  if (move && RealStoreFileSystem().Exists(MoveIntentPathFor(source_path))) HealMoves(source);
  std::set<TKey> taken;
  for (size_t first = 0; first < keys.size(); first += kChunk) {
    std::vector<cMovePair> pairs;
    std::vector<std::string> items;
    std::vector<cMovedItem> chunk;
    for (size_t i = first; i < keys.size() && i < first + kChunk; ++i) {
      // Keys no longer in the source are skipped, so a chunk can end up short or empty.
      if (!source.FindKey(keys[i])) continue;
      std::string item;
      source.Get(item);
      cMovedItem moved;
      moved.source_key = keys[i];
      DecodeMessage(item, false, moved.head);
      const TKey key = FreshKey(target, taken);
      taken.insert(key);
      pairs.push_back(cMovePair{keys[i], target.FileName(), key, ItemCrc(item)});
      items.push_back(std::move(item));
      chunk.push_back(std::move(moved));
    }
    if (pairs.empty()) continue;
    // The record is on disk before the first target copy: whatever happens
    // after, the next open of the source can tell what is where.
    if (move) WriteMoveIntent(source_path, pairs);
    const size_t base = done.size();
    for (size_t i = 0; i < pairs.size(); ++i) {
      target.Add(items[i], pairs[i].target_key);
      chunk[i].target_key = pairs[i].target_key;
      done.push_back(chunk[i]);
    }
    if (!move) continue;
    for (size_t i = 0; i < pairs.size(); ++i) {
      // A key already gone from the source is still marked as removed.
      if (source.FindKey(pairs[i].source_key)) source.Delete();
      done[base + i].removed = true;
    }
    // The record is cleared after every chunk, so at most one chunk's pairs are ever pending.
    ClearMoveIntent(source_path);
  }
}

int HealMoves(TQDB& source) {
  StoreLock lock;
  const std::string path = source.FileName();
  bool ok = true;
  std::vector<cMovePair> pairs;
  try {
    // A throw while reading counts the same as an unreadable record.
    pairs = ReadMoveIntent(path, ok);
  } catch (const std::exception& e) {
    ok = false;
  }
  if (!ok) {
    // Without a record to trust both copies stay.
    ReportHeal("The record of an unfinished move from " + path + " cannot be read; it was removed");
    try {
      ClearMoveIntent(path);
    } catch (const std::exception&) {
    }
    return 0;
  }
  if (pairs.empty()) return 0;
  int healed = 0;
  std::vector<cMovePair> left;
  std::set<std::string> touched;
  for (const cMovePair& p : pairs) {
    try {
      if (!source.FindKey(p.source_key)) continue;
      std::string item;
      source.Get(item);
      // Another message under the key, or a target that is gone: the source
      // copy is the only one to trust.
      if (ItemCrc(item) != p.crc || p.target_path == path || !FileExists(p.target_path)) continue;
      TQDB* target = nullptr;
      // Failing to get an engine says nothing about the copy, so the pair is kept for later.
      if (!GetQDBForFile(p.target_path, target)) {
        left.push_back(p);  // try again at the next open
        continue;
      }
      bool there = false;
      try {
        std::string copy;
        if (target->FindKey(p.target_key)) {
          target->Get(copy);
          // Only a byte-for-byte match with the source copy lets the source copy go; a read error
          // leaves `there` false.
          there = copy == item;
        }
      } catch (const std::exception& e) {
        ReportHeal(e.what());
      }
      ReleaseQDB(target);
      if (!there || !source.FindKey(p.source_key)) continue;
      source.Delete();
      ++healed;
      touched.insert(p.target_path);
    } catch (const std::exception& e) {
      ReportHeal(e.what());
      left.push_back(p);
    }
  }
  // The pairs still pending replace the record; with none left, the record is removed.
  try {
    if (left.empty()) ClearMoveIntent(path);
    else WriteMoveIntent(path, left);
  } catch (const std::exception& e) {
    ReportHeal(e.what());
  }
  if (healed > 0) {
    // The cached counters cannot say which side counted the message.
    if (cFolderNode* node = FolderTree().FindNodeByPath(path)) {
      RecountMailbox(source, node);
      UpdateMailboxNode(node);
    }
    for (const std::string& t : touched) RecountNodeOf(t);
  }
  return healed;
}

}  // namespace qm
