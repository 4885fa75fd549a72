// A new mailbox file is the user's alone, whatever the umask allows; a
// mailbox written back keeps the mode it had.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/tqdb.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(TqdbFileMode, NewMailboxIs0600AndAWrittenBackOneKeepsItsMode) {
  TempDir dir;
  const std::string path = dir.path() + "Inbox.zqf";
  const mode_t old = ::umask(022);
  {
    TQDB db;
    db.SetFileName(path);
    db.Add("body", "1");
  }
  EXPECT_EQ(ModeOf(path), 0600u);
  ::chmod(path.c_str(), 0640);
  {
    TQDB db;
    db.SetFileName(path);
    db.Add("more", "2");
  }
  ::umask(old);
  EXPECT_EQ(ModeOf(path), 0640u);
}

}  // namespace
}  // namespace qm
