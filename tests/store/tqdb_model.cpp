/*
 * Runs a sequence of operations on a TQDB engine and on a plain map model side by side, and stops
 * at the first step where they differ. RandomOps and DecodeOps build the steps, RunOps feeds them
 * one at a time to a Runner, and Runner::Step applies each to both sides before Check compares
 * every key, body and head. The model keeps a second, durable copy that Flush, Reopen and
 * FreshEngine update, and that every step updates when the journal is on; a Crash rolls the
 * expected contents back to it. Shrink cuts a failing sequence down by rerunning shorter ones, and
 * ReadItems reads a mailbox back with the journal replayed.
 */
#include "store/tqdb_model.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <map>
#include <memory>

#include "platform/file_system.h"
#include "store/qdb_journal.h"
#include "store/tqdb.h"
#include "test_support/recording_error_sink.h"

namespace qm::tqdb_model {

namespace {

// Keys are op.key % kKeys, so all ops share the eight keys "0".."7" and Adds of existing keys,
// changes and deletes hit items often.
constexpr int kKeys = 8;

const char* Name(OpKind k) {
  static const char* names[] = {"Add",   "ChangeLonger", "ChangeShorter", "ChangeSame",    "ChangeEmpty",
                                "Delete", "Flush",       "Save",          "Pack",          "Compress",
                                "SetPassword", "ClearPassword", "Reopen", "FreshEngine", "CacheOff", "Crash",
                                "SmallJournal", "ChangeBytes"};
  // Indexed by the enum's value, so the table's order must match the OpKind declaration; Count_
  // has no entry.
  return names[static_cast<int>(k)];
}

// Bytes that compress well, bytes that do not, or a mix, by the seed.
std::string Bytes(uint32_t seed, size_t n) {
  // Seeded from the op, so a replayed sequence rebuilds the same bytes. With style 0 each letter
  // runs for 7 bytes ('a' at 0..6, 'b' at 7..13) and repeats every 35; with style 2 the first 48
  // of every 64 bytes are 'x'.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  const int style = static_cast<int>(seed % 3);
  for (size_t i = 0; i < n; ++i) {
    if (style == 0) s[i] = static_cast<char>('a' + (i / 7) % 5);
    else if (style == 1) s[i] = static_cast<char>(rng());
    else s[i] = (i % 64 < 48) ? static_cast<char>('x') : static_cast<char>(rng());
  }
  return s;
}

// Examples by size % 8: 16 gives an empty body, 9 gives 1 + 9 = 10 bytes, 1234 gives 1234 % 600 =
// 34 bytes, and 15 gives 70000 bytes.
size_t BodySize(uint16_t size) {
  // Mostly small bodies; now and then an empty one or one above the cache.
  switch (size % 8) {
    case 0: return 0;
    case 1: return 1 + size % 16;
    case 7: return size % 4 == 3 ? 70000 : 3000 + size % 2000;
    default: return size % 600;
  }
}

// items and password are what the engine should show now; cache_off is kept so that a new engine
// gets the same setting.
struct Model {
  std::map<std::string, std::string> items;
  std::string password;
  bool cache_off = false;
  // What the files on disk hold: what a crash leaves.
  std::map<std::string, std::string> durable_items;
  std::string durable_password;
  // Called wherever the engine's files should hold everything done so far.
  void Persist() {
    durable_items = items;
    durable_password = password;
  }
};

class Runner {
 public:
  // The directory is reused across runs, so any mailbox and journal left behind are removed and
  // each run starts from no file.
  Runner(const std::string& dir, bool journaled) : path_(ModelFile(dir)), journaled_(journaled) {
    RemoveFile(path_);
    RemoveFile(JournalPathFor(path_));
    db_ = NewEngine();
  }
  // Closing writes the mailbox back; exceptions are swallowed because a destructor must not throw.
  ~Runner() {
    try {
      if (db_) db_->SetFileName("");
    } catch (...) {
    }
  }

  // present is taken from the model before the step, so it says whether the key existed in the
  // state the engine should have at that moment.
  std::optional<std::string> Step(const Op& op) {
    const std::string key = std::to_string(op.key % kKeys);
    const bool present = model_.items.count(key) > 0;
    TQDB& db = *db_;
    switch (op.kind) {
      case OpKind::Add: {
        std::string body = Bytes(op.seed, BodySize(op.size));
        // An Add of an existing key must throw EQDBIndexError and leave both sides unchanged.
        if (present) {
          try {
            db.Add(body, key);
            return "Add of an existing key was accepted";
          } catch (const EQDBIndexError&) {
          }
        } else {
          db.Add(body, key);
          model_.items[key] = body;
          // The engine must leave the new item current.
          if (db.Key() != key) return "Add did not make the key current";
        }
        break;
      }
      case OpKind::ChangeLonger:
      case OpKind::ChangeShorter:
      case OpKind::ChangeSame:
      case OpKind::ChangeEmpty:
      case OpKind::ChangeBytes: {
        // FindKey also makes the item current, which the Change below relies on.
        if (db.FindKey(key) != present) return "FindKey disagrees before a change";
        // A change of an absent key is a no-op on both sides.
        if (!present) break;
        std::string& body = model_.items[key];
        std::string next;
        // ChangeShorter keeps the first half (a 5-byte body becomes 2 bytes, an empty one stays
        // empty); ChangeEmpty leaves next empty.
        if (op.kind == OpKind::ChangeLonger) next = body + Bytes(op.seed, 1 + op.size % 3000);
        else if (op.kind == OpKind::ChangeShorter) next = body.substr(0, body.size() / 2);
        else if (op.kind == OpKind::ChangeSame) next = Bytes(op.seed, body.size());
        else if (op.kind == OpKind::ChangeBytes) {
          next = body;
          // Flips seed % 3 + 1 bytes at positions 7919 apart. Seed 10 on a 100-byte body: 10 % 3 =
          // 1, so n = 0 XORs byte 3 with 1 and n = 1 XORs byte (3 + 7919) % 100 = 22 with 2.
          for (uint32_t n = 0; n <= op.seed % 3 && !next.empty(); ++n)
            next[(op.seed / 3 + n * 7919) % next.size()] ^= static_cast<char>(1 + n);
        }
        // The model is updated only after the engine returns, so a throwing Change leaves the
        // model at the previous body.
        db.Change(next);
        body = next;
        break;
      }
      case OpKind::Delete:
        if (db.FindKey(key) != present) return "FindKey disagrees before a delete";
        if (present) {
          // Deletes the item FindKey just made current.
          db.Delete();
          model_.items.erase(key);
        }
        break;
      // A flush writes the mailbox file, so the current state becomes what a crash keeps.
      case OpKind::Flush:
        db.Flush();
        model_.Persist();
        break;
      // These rewrite storage but change neither the items nor the model's durable state.
      case OpKind::Save: db.Save(); break;
      case OpKind::Pack: db.Pack(); break;
      case OpKind::Compress: db.Compress(); break;
      case OpKind::SetPassword:
        // Seed 12345 gives "pw345"; the kill test sets every seed to 7 so each protection uses
        // "pw7".
        model_.password = "pw" + std::to_string(op.seed % 1000);
        db.SetPassword(model_.password);
        break;
      case OpKind::ClearPassword:
        model_.password.clear();
        db.SetPassword("");
        break;
      // Closing writes the mailbox back before the same engine opens it again.
      case OpKind::Reopen:
        db.SetFileName("");
        model_.Persist();
        Open(db);
        break;
      // The old engine is closed before NewEngine replaces it; the replaced engine is destroyed
      // with no file assigned.
      case OpKind::FreshEngine:
        db.SetFileName("");
        model_.Persist();
        db_ = NewEngine();
        break;
      // Abandon drops the engine's state without writing back, so the model rolls back to its
      // durable copy and the file is opened again.
      case OpKind::Crash:
        db.Abandon();
        model_.items = model_.durable_items;
        model_.password = model_.durable_password;
        Open(db);
        break;
      // Remembered in the model so that NewEngine turns the cache off on later engines too.
      case OpKind::CacheOff:
        model_.cache_off = true;
        db.SetCacheSize(0);
        break;
      case OpKind::SmallJournal:
        // Gives a limit of 1 to 8192; kept in journal_limit_ so NewEngine applies it to later
        // engines.
        journal_limit_ = 1 + op.seed % 8192;
        db.SetJournalLimits(journal_limit_, journal_limit_);
        break;
      // RandomOps never yields Count_ and DecodeOps reduces the kind modulo Count_, so this case
      // is never hit.
      case OpKind::Count_: break;
    }
    // With the journal, every change is on disk once it returns.
    if (journaled_) model_.Persist();
    // Any error the engine reported to the recorder fails the step even when the contents agree.
    if (!errors_.messages().empty()) return "reported: " + errors_.messages()[0];
    return Check();
  }

 private:
  // Journaling, limits and the cache size are set before Open assigns the file. The password
  // callback reads model_.password when asked, so it follows later SetPassword and ClearPassword
  // steps.
  std::unique_ptr<TQDB> NewEngine() {
    auto db = std::make_unique<TQDB>();
    db->SetJournaled(journaled_);
    if (journal_limit_ > 0) db->SetJournalLimits(journal_limit_, journal_limit_);
    db->OnDemandPassword = [this](TQDB&, TPassword& pw) { pw = model_.password; };
    if (model_.cache_off) db->SetCacheSize(0);
    Open(*db);
    return db;
  }
  void Open(TQDB& db) { db.SetFileName(path_); }

  // Key order is compared against the model's std::map order; with single-digit keys that order
  // does not depend on how the engine compares case.
  std::optional<std::string> Check() {
    TQDB& db = *db_;
    StringList keys = db.GetKeys();
    StringList want;
    for (const auto& [k, v] : model_.items) want.push_back(k);
    if (keys != want) {
      std::string text = "keys differ: engine has";
      for (const auto& k : keys) text += " " + k;
      text += ", model has";
      for (const auto& k : want) text += " " + k;
      return text;
    }
    for (const auto& [k, v] : model_.items) {
      if (!db.FindKey(k)) return "key " + k + " not found";
      std::string got = db.Get();
      if (got != v)
        return "body of " + k + " differs: " + std::to_string(got.size()) + " bytes, model " +
               std::to_string(v.size());
      std::string head;
      db.GetHead(head, 10);
      // substr covers bodies under 10 bytes, where the head is the whole body.
      if (head != v.substr(0, 10)) return "head of " + k + " differs";
    }
    return std::nullopt;
  }

  std::string path_;
  bool journaled_;
  int64_t journal_limit_ = 0;
  Model model_;
  // Declared before db_, so members are destroyed in reverse order and the engine closes while the
  // recorder still exists.
  ScopedErrorRecorder errors_;
  std::unique_ptr<TQDB> db_;
};

}  // namespace

// Four bytes per op; 1 to 3 trailing bytes are ignored. Bytes {20, 3, 0x10, 0x02} give kind 20 %
// 18 = 2 (ChangeShorter), key 3, size 0x0210 = 528, and seed 3*65599 + 16*257 + 2 = 200911.
std::vector<Op> DecodeOps(const uint8_t* data, size_t size) {
  std::vector<Op> ops;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    Op op;
    op.kind = static_cast<OpKind>(data[i] % static_cast<uint8_t>(OpKind::Count_));
    op.key = data[i + 1];
    op.size = static_cast<uint16_t>(data[i + 2] | (data[i + 3] << 8));
    op.seed = static_cast<uint32_t>(data[i + 1]) * 65599u + data[i + 2] * 257u + data[i + 3];
    ops.push_back(op);
  }
  return ops;
}

// Add appears 4 times in the 25 entries, so about 4 ops in 25 are adds.
std::vector<Op> RandomOps(std::mt19937& rng, size_t count) {
  // Adds and changes more often than whole-file operations.
  static const OpKind weighted[] = {
      OpKind::Add,         OpKind::Add,           OpKind::Add,         OpKind::ChangeLonger, OpKind::ChangeShorter,
      OpKind::ChangeSame,  OpKind::ChangeEmpty,   OpKind::Delete,      OpKind::Delete,       OpKind::Flush,
      OpKind::Save,        OpKind::Pack,          OpKind::Compress,    OpKind::SetPassword,  OpKind::ClearPassword,
      OpKind::Reopen,      OpKind::Reopen,        OpKind::FreshEngine, OpKind::CacheOff,     OpKind::Add,
      OpKind::Crash,       OpKind::Crash,         OpKind::SmallJournal, OpKind::ChangeBytes,  OpKind::ChangeBytes};
  std::vector<Op> ops(count);
  for (Op& op : ops) {
    // Each op draws four numbers in a fixed order, so one seed always yields the same sequence.
    op.kind = weighted[rng() % (sizeof weighted / sizeof weighted[0])];
    op.key = static_cast<uint8_t>(rng());
    op.size = static_cast<uint16_t>(rng());
    op.seed = static_cast<uint32_t>(rng());
  }
  return ops;
}

std::string Describe(const std::vector<Op>& ops) {
  std::string text;
  for (size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    // The key is printed reduced modulo kKeys, so it is the key the step actually used.
    text += std::to_string(i) + ": " + Name(op.kind) + " key " + std::to_string(op.key % kKeys) + " size " +
            std::to_string(op.size) + " seed " + std::to_string(op.seed) + "\n";
  }
  return text;
}

std::optional<std::string> RunOps(const std::vector<Op>& ops, const std::string& dir, bool journaled,
                                  int report_fd) {
  // Declared outside the try so the catch can name the step that threw.
  size_t step = 0;
  auto report = [report_fd](char c) {
    // One byte per finished step; a failed write aborts the process rather than under-reporting.
    if (report_fd >= 0 && ::write(report_fd, &c, 1) != 1) std::abort();
  };
  try {
    Runner runner(dir, journaled);
    for (; step < ops.size(); ++step) {
      if (auto failure = runner.Step(ops[step])) {
        report('F');
        return "step " + std::to_string(step) + ": " + *failure;
      }
      // Written only after the step and its check succeed, so the count of '.' bytes is the number
      // of steps that returned.
      report('.');
    }
  } catch (const std::exception& e) {
    report('F');
    return "step " + std::to_string(step) + ": exception: " + e.what();
  }
  return std::nullopt;
}

// Plain concatenation: dir must end in a separator.
std::string ModelFile(const std::string& dir) { return dir + "model.zqf"; }

// The old value, or its absence, is recorded so the destructor can restore or unset it; TMPDIR
// changes only when /dev/shm is writable.
MemoryTmpDir::MemoryTmpDir() {
  const char* old = std::getenv("TMPDIR");
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (::access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
}

MemoryTmpDir::~MemoryTmpDir() {
  if (had_) setenv("TMPDIR", old_.c_str(), 1);
  else unsetenv("TMPDIR");
}

// A fresh journaled engine replays any journal on open; items are read by position, and the file
// is closed before returning.
std::map<std::string, std::string> ReadItems(const std::string& path, const std::string& password) {
  std::map<std::string, std::string> items;
  TQDB db;
  db.SetJournaled(true);
  db.OnDemandPassword = [&](TQDB&, TPassword& pw) { pw = password; };
  db.SetFileName(path);
  for (int i = 0; i < db.Count(); ++i) {
    db.GoTo(i);
    items[db.Key()] = db.Get();
  }
  db.SetFileName("");
  return items;
}

// Returned unchanged when it has fewer than 2 ops, since chunk starts at 0. After a removal, at is
// not advanced because the following ops have moved into the window. With a Compress at 10 and a
// Pack at 40 among 62 ops, as in the shrinker test, only those two remain.
std::vector<Op> Shrink(std::vector<Op> ops, const std::function<bool(const std::vector<Op>&)>& fails) {
  // Remove ever smaller runs of steps while the sequence still fails.
  for (size_t chunk = ops.size() / 2; chunk >= 1; chunk /= 2) {
    bool removed = true;
    while (removed) {
      removed = false;
      for (size_t at = 0; at + chunk <= ops.size();) {
        std::vector<Op> shorter(ops.begin(), ops.begin() + static_cast<long>(at));
        shorter.insert(shorter.end(), ops.begin() + static_cast<long>(at + chunk), ops.end());
        if (fails(shorter)) {
          ops = std::move(shorter);
          removed = true;
        } else {
          at += chunk;
        }
      }
    }
  }
  return ops;
}

}  // namespace qm::tqdb_model
