// Scratch files of a process killed before it could remove them are removed
// by the next process; those of a process still running are left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file_system.h"
#include "platform/process_working_dir.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

TEST(ProcessWorkingDirTest, AKilledProcessesScratchGoesAndALiveOnesStays) {
  TempDir tmp;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);

  // A child makes its directory, leaves a file there and dies without a word.
  const pid_t child = fork();
  if (child == 0) {
    const std::string dir = ProcessWorkingDir("scratch");
    try {
      if (!dir.empty()) WriteFileAtomically(dir + "QDBabc", "left behind");
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string parent = tmp.path() + "scratch-" + std::to_string(getuid()) + "/";
  const std::string dead = parent + std::to_string(child) + "/";
  ASSERT_TRUE(FileExists(dead + "QDBabc"));
  // One of a process that still runs (ours), and names that are no process.
  const std::string live = parent + std::to_string(getppid());
  ASSERT_EQ(mkdir(live.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((parent + "notes").c_str(), 0700), 0);

  const std::string own = ProcessWorkingDir("scratch");
  EXPECT_EQ(own, parent + std::to_string(getpid()) + "/");
  struct stat st {};
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(FileExists(dead + "QDBabc"));
  EXPECT_NE(stat(dead.c_str(), &st), 0);
  EXPECT_EQ(stat(live.c_str(), &st), 0);
  EXPECT_EQ(stat((parent + "notes").c_str(), &st), 0);
  // Asked again, the same directory, and nothing more to remove.
  EXPECT_EQ(ProcessWorkingDir("scratch"), own);
  EXPECT_EQ(RemoveDeadProcessDirs(parent), 0);

  if (saved.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace qm
