// What the client creates is the user's alone, whatever the umask allows, and
// its instance socket lives where no other user can reach.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/file_system.h"
#include "platform/private_runtime_dir.h"
#include "test_support/leftover_socket.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

// Numeric id used as the other owner in chown; the tests that use it run only as root.
constexpr uid_t kOtherUser = 65534;

// Returns permission bits plus setuid, setgid and sticky; lstat makes a symlink report its own
// mode, not its target's. A failed lstat is a test failure and yields 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the process umask for a scope and restores the earlier one on destruction; umask is
// process-wide, so it applies to every file the test creates meanwhile.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Sets, or with a null value removes, an environment variable for a scope, and restores the
// earlier value or its absence on destruction. Only the name pointer is kept, so it must outlive
// the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(FileModes, NewFilesAre0600AndDirectories0700WhateverTheUmask) {
  // A permissive 022 or 0 must not widen the modes and 077 must not change them: each time files
  // come out 0600 and directories 0700.
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    ScopedUmask umask(mask);
    class TempDir dir;
    WriteFileAtomically(dir.path() + "Options.ini", "[Options]\r\n");
    EXPECT_EQ(ModeOf(dir.path() + "Options.ini"), 0600u);
    ASSERT_TRUE(CreateDir(dir.path() + "Mail"));
    EXPECT_EQ(ModeOf(dir.path() + "Mail"), 0700u);
    // Every created level, not only the last, gets 0700, and the trailing slash is accepted.
    ASSERT_TRUE(ForceDirectories(dir.path() + "a/b/c/"));
    EXPECT_EQ(ModeOf(dir.path() + "a"), 0700u);
    EXPECT_EQ(ModeOf(dir.path() + "a/b/c"), 0700u);
  }
  // A tighter umask still wins.
  ScopedUmask umask(0277);
  class TempDir dir;
  ASSERT_TRUE(CreateDir(dir.path() + "Mail"));
  // 0277 takes owner write from 0700, giving 0500, so the umask still narrows the mode rather than
  // being overridden.
  EXPECT_EQ(ModeOf(dir.path() + "Mail"), 0500u);
}

TEST(PrivateRuntimeDir, UsesTheUsersRuntimeDirOnlyWhenItIsClosedToOthers) {
  class TempDir dir;
  std::string runtime = dir.path() + "run";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  ScopedEnv tmp("TMPDIR", dir.path().c_str());
  ScopedEnv run("XDG_RUNTIME_DIR", runtime.c_str());
  std::string error;
  // A runtime directory closed to others is used as is; returned paths end in a slash.
  EXPECT_EQ(PrivateRuntimeDir("quill-test", error), runtime + "/");

  // Open to others: our own directory in the temporary directory instead.
  ::chmod(runtime.c_str(), 0755);
  // The fallback is TMPDIR plus the given name, a dash and the numeric user id.
  std::string own = dir.path() + "quill-test-" + std::to_string(::getuid());
  EXPECT_EQ(PrivateRuntimeDir("quill-test", error), own + "/") << error;
  EXPECT_EQ(ModeOf(own), 0700u);
  // With XDG_RUNTIME_DIR unset the same fallback, now existing with mode 0700, is reused.
  ScopedEnv none("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(PrivateRuntimeDir("quill-test", error), own + "/") << error;
}

TEST(PrivateRuntimeDir, RefusesWhatAnotherUserCouldHavePutInPlace) {
  class TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.path().c_str());
  ScopedEnv run("XDG_RUNTIME_DIR", nullptr);
  std::string own = dir.path() + "quill-test-" + std::to_string(::getuid());
  std::string error;

  // A link to somewhere else.
  ASSERT_EQ(::mkdir((dir.path() + "elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir.path() + "elsewhere").c_str(), own.c_str()), 0);
  // A symlink where the fallback directory belongs yields an empty path, with that path named in
  // the error.
  EXPECT_EQ(PrivateRuntimeDir("quill-test", error), "");
  EXPECT_NE(error.find(own), std::string::npos) << error;
  ::unlink(own.c_str());

  // A directory others may enter.
  ASSERT_EQ(::mkdir(own.c_str(), 0777), 0);
  ::chmod(own.c_str(), 0777);
  error.clear();
  EXPECT_EQ(PrivateRuntimeDir("quill-test", error), "");
  EXPECT_FALSE(error.empty());
  ::chmod(own.c_str(), 0700);

  // The rest needs root, since only root can give a directory to another uid.
  if (::getuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  // A directory of another user.
  ASSERT_EQ(::chown(own.c_str(), kOtherUser, kOtherUser), 0);
  error.clear();
  EXPECT_EQ(PrivateRuntimeDir("quill-test", error), "");
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST(PrivateRuntimeDir, ForeignSockets) {
  class TempDir dir;
  std::string mine = dir.path() + "mine";
  ASSERT_TRUE(MakeLeftoverSocket(mine));
  // IsForeignSocket is false for our own socket and for a path with nothing there, and true for a
  // plain file, a symlink even to our own socket, or a socket owned by another user.
  EXPECT_FALSE(IsForeignSocket(mine));
  EXPECT_FALSE(IsForeignSocket(dir.path() + "missing"));
  WriteFileAtomically(dir.path() + "file", "x");
  EXPECT_TRUE(IsForeignSocket(dir.path() + "file"));
  ASSERT_EQ(::symlink(mine.c_str(), (dir.path() + "link").c_str()), 0);
  EXPECT_TRUE(IsForeignSocket(dir.path() + "link"));
  if (::getuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  ASSERT_EQ(::lchown(mine.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_TRUE(IsForeignSocket(mine));
}

}  // namespace
}  // namespace qm
