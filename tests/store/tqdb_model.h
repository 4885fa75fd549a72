#pragma once
// Runs a sequence of engine operations against a plain in-memory model of
// what the mailbox should hold, checking every item after each step. Used by
// the random test and by a fuzz target; a failing sequence can be shrunk to
// the few steps that still fail.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qm::tqdb_model {

enum class OpKind : uint8_t {
  Add,
  ChangeLonger,
  ChangeShorter,
  ChangeSame,
  ChangeEmpty,
  Delete,
  Flush,
  Save,
  Pack,
  Compress,
  SetPassword,   // set or change
  ClearPassword,
  Reopen,        // close the engine and open the file again
  FreshEngine,   // close and open the file with a new engine
  CacheOff,      // every read from now on goes to the files
  Crash,         // the process ends without closing; then the file is opened again
  SmallJournal,  // the journal's limit drops to a few KB: it folds into the file often
  ChangeBytes,   // a few bytes of the body change, its length stays (a mark)
  Count_,
};

struct Op {
  OpKind kind = OpKind::Add;
  uint8_t key = 0;    // which of a few keys
  uint16_t size = 0;  // body size for Add
  uint32_t seed = 0;  // body bytes and passwords
};

// One op per 4 input bytes (a fuzz input or random bytes).
std::vector<Op> DecodeOps(const uint8_t* data, size_t size);
std::vector<Op> RandomOps(std::mt19937& rng, size_t count);
std::string Describe(const std::vector<Op>& ops);

// Runs the ops on a mailbox file in `dir` (ends in "/"), starting from no
// file, with the engine's journal on or off. Returns a description of the
// first step where the engine and the model disagree (or an error is
// reported), or nothing when they agree throughout.
// With `report_fd`, a byte is written there as each step returns ('F' when
// a step fails).
std::optional<std::string> RunOps(const std::vector<Op>& ops, const std::string& dir, bool journaled = false,
                                  int report_fd = -1);

// The mailbox file RunOps works on, and what it holds (key -> body), read
// with the journal replayed.
std::string ModelFile(const std::string& dir);
std::map<std::string, std::string> ReadItems(const std::string& path, const std::string& password);

// Points TMPDIR at a memory file system for the scope, when there is one:
// the engine syncs every file it writes, which costs nothing there, so many
// more sequences fit in the time.
class MemoryTmpDir {
 public:
  MemoryTmpDir();
  ~MemoryTmpDir();
  MemoryTmpDir(const MemoryTmpDir&) = delete;
  MemoryTmpDir& operator=(const MemoryTmpDir&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// Cuts a failing sequence down while `fails` still holds for it.
std::vector<Op> Shrink(std::vector<Op> ops, const std::function<bool(const std::vector<Op>&)>& fails);

}  // namespace qm::tqdb_model
