// Random operation sequences against an in-memory model of the mailbox.
// QUILL_MODEL_SECONDS runs it longer (a sanitizer build, say); QUILL_MODEL_SEED
// repeats one run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "test_support/temp_dir.h"
#include "store/tqdb_model.h"

namespace qm {
namespace {

using namespace tqdb_model;

TEST(TqdbModelTest, RandomSequencesAgreeWithTheModel) {
  MemoryTmpDir memory;
  TempDir dir;
  const char* seconds_env = std::getenv("QUILL_MODEL_SECONDS");
  const char* seed_env = std::getenv("QUILL_MODEL_SEED");
  const double seconds = seconds_env ? std::atof(seconds_env) : 5.0;
  const size_t max_runs = seconds_env ? SIZE_MAX : 3000;
  const uint32_t seed = seed_env ? static_cast<uint32_t>(std::strtoul(seed_env, nullptr, 10))
                                 : static_cast<uint32_t>(std::random_device{}());
  std::mt19937 rng(seed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  size_t runs = 0;
  while (runs < max_runs && std::chrono::steady_clock::now() < end) {
    std::vector<Op> ops = RandomOps(rng, 1 + rng() % 40);
    // Every other run with the journal on.
    const bool journaled = runs++ % 2 == 1;
    if (!RunOps(ops, dir.path(), journaled)) continue;
    std::vector<Op> small =
        Shrink(ops, [&](const std::vector<Op>& v) { return RunOps(v, dir.path(), journaled).has_value(); });
    FAIL() << "seed " << seed << ", run " << runs << (journaled ? " (journal)" : "") << ": "
           << RunOps(small, dir.path(), journaled).value_or("(no longer fails)") << "\n"
           << Describe(small);
  }
  std::printf("%zu sequences agreed with the model (seed %u)\n", runs, seed);
}

// With the working files on another file system than the mailbox (a memory
// /tmp), writing the mailbox copied its first pieces inside the kernel and
// then failed on the first piece from a working file.
TEST(TqdbModelTest, WorkingFilesOnAnotherFileSystemThanTheMailbox) {
  TempDir dir;  // where TMPDIR points now
  struct stat mailbox_fs {}, memory_fs {};
  if (::access("/dev/shm", W_OK) != 0 || ::stat(dir.path().c_str(), &mailbox_fs) != 0 ||
      ::stat("/dev/shm", &memory_fs) != 0 || mailbox_fs.st_dev == memory_fs.st_dev) {
    GTEST_SKIP() << "no second file system for the working files";
  }
  MemoryTmpDir memory;
  std::mt19937 rng(20261213);
  for (int run = 0; run < 60; ++run) {
    std::vector<Op> ops = RandomOps(rng, 1 + rng() % 40);
    const bool journaled = run % 2 == 1;
    const std::optional<std::string> failure = RunOps(ops, dir.path(), journaled);
    ASSERT_FALSE(failure) << "run " << run << ": " << *failure << "\n" << Describe(ops);
  }
}

// The shrinker cuts a long failing run down to the steps that matter.
TEST(TqdbModelTest, ShrinkerCutsAFailingRunToItsSteps) {
  std::mt19937 rng(7);
  std::vector<Op> ops = RandomOps(rng, 60);
  for (Op& op : ops)
    if (op.kind == OpKind::Compress || op.kind == OpKind::Pack) op.kind = OpKind::Save;
  ops.insert(ops.begin() + 10, Op{OpKind::Compress, 0, 0, 0});
  ops.insert(ops.begin() + 40, Op{OpKind::Pack, 0, 0, 0});
  // Stands for a fault that needs a compress and a later pack.
  auto fails = [](const std::vector<Op>& v) {
    bool compressed = false;
    for (const Op& op : v) {
      if (op.kind == OpKind::Compress) compressed = true;
      if (op.kind == OpKind::Pack && compressed) return true;
    }
    return false;
  };
  std::vector<Op> small = Shrink(ops, fails);
  ASSERT_EQ(small.size(), 2u) << Describe(small);
  EXPECT_EQ(small[0].kind, OpKind::Compress);
  EXPECT_EQ(small[1].kind, OpKind::Pack);
}

}  // namespace
}  // namespace qm
