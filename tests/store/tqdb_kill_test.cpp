// A child process runs random mailbox operations with the journal on and
// reports each as it returns; it is killed with SIGKILL at a random moment.
// Everything reported as returned must be in the mailbox afterwards (the
// operation under way may or may not be), and the mailbox must open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "store/tqdb_model.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

using namespace tqdb_model;

constexpr const char* kPassword = "pw7";

TEST(TqdbKillTest, EveryReturnedChangeOutlivesAKill) {
  const char* seed_env = std::getenv("QUILL_KILL_SEED");
  const uint32_t seed = seed_env ? static_cast<uint32_t>(std::strtoul(seed_env, nullptr, 10))
                                 : static_cast<uint32_t>(std::random_device{}());
  std::mt19937 rng(seed);
  MemoryTmpDir memory;
  // Killed children leave their working files behind: in here, removed at the end.
  TempDir work;
  setenv("TMPDIR", work.path().c_str(), 1);
  int kills = 0;
  for (int round = 0; round < 50; ++round) {
    TempDir dir;
    std::vector<Op> ops = RandomOps(rng, 1500);
    // One password for every protection, so the file opens whatever happened.
    for (Op& op : ops)
      if (op.kind == OpKind::SetPassword) op.seed = 7;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      RunOps(ops, dir.path(), true, fds[1]);
      ::_exit(0);
    }
    ::close(fds[1]);
    ::usleep(1000 + rng() % 60000);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++kills;
    std::string reported;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) reported.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ASSERT_EQ(reported.find('F'), std::string::npos) << "seed " << seed << ": the child disagreed with the model";
    const size_t done = reported.size();
    if (done == ops.size()) continue;

    std::map<std::string, std::string> got;
    ASSERT_NO_THROW(got = ReadItems(ModelFile(dir.path()), kPassword)) << "seed " << seed << " round " << round;
    // The state after the returned operations, or after the one under way too.
    bool matched = false;
    for (size_t n : {done, done + 1}) {
      TempDir scratch;
      std::vector<Op> prefix(ops.begin(), ops.begin() + static_cast<long>(n));
      ASSERT_FALSE(RunOps(prefix, scratch.path(), true).has_value());
      if (ReadItems(ModelFile(scratch.path()), kPassword) == got) matched = true;
    }
    EXPECT_TRUE(matched) << "seed " << seed << " round " << round << ", killed after " << done << " steps\n"
                         << Describe(std::vector<Op>(ops.begin(), ops.begin() + static_cast<long>(done + 1)));
  }
  std::printf("%d kills (seed %u)\n", kills, seed);
}

}  // namespace
}  // namespace qm
