#include "transport/message_spill_buffer.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/file_system.h"

namespace qm {
namespace {

class MessageSpillBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = SystemTempDir() + "quill-spill-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "/";
    ForceDirectories(dir_);
  }
  void TearDown() override { RemoveDirectoryTree(dir_); }
  std::string dir_;
};

// Pieces written through an ostream as the unstuffer writes them: a message
// stays in memory up to the limit and moves whole into the file past it;
// the next message starts in memory again.
TEST_F(MessageSpillBufferTest, AMessagePastTheLimitMovesWholeIntoTheFile) {
  int files_made = 0;
  cMessageSpillBuffer buffer(10, [&] {
    ++files_made;
    return dir_ + "spill.tmp";
  });
  struct Case {
    std::vector<std::string> pieces;
    bool spilled;
  };
  const Case cases[] = {
      {{}, false},
      {{"0123456789"}, false},  // exactly the limit
      {{"01234", "56789", "a"}, true},
      {{"short"}, false},
      {{"0123456789abcdef"}, true},  // one piece larger than the limit
      {{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b"}, true},
  };
  for (const Case& c : cases) {
    std::string whole;
    buffer.Reset();
    std::ostream out(&buffer);
    for (const std::string& p : c.pieces) {
      out.write(p.data(), static_cast<std::streamsize>(p.size()));
      whole += p;
    }
    ASSERT_TRUE(buffer.Finish());
    ASSERT_TRUE(out.good());
    EXPECT_EQ(buffer.Spilled(), c.spilled) << whole;
    if (c.spilled) {
      EXPECT_EQ(TryReadFileBytes(buffer.Path()).value_or("?"), whole);
      EXPECT_TRUE(buffer.Text().empty());
    } else {
      EXPECT_EQ(buffer.Text(), whole);
    }
  }
  EXPECT_EQ(files_made, 3);
}

// A file that cannot be created fails the stream, so the retrieval reports
// the write failure instead of storing a cut message.
TEST_F(MessageSpillBufferTest, AFileThatCannotBeMadeFailsTheStream) {
  cMessageSpillBuffer buffer(4, [&] { return dir_ + "no-such-dir/spill.tmp"; });
  buffer.Reset();
  std::ostream out(&buffer);
  out << "small";
  EXPECT_FALSE(out.good());
  EXPECT_FALSE(buffer.Finish());
  // The next message is not hurt by the last one's failure.
  buffer.Reset();
  std::ostream again(&buffer);
  again << "ok";
  EXPECT_TRUE(again.good());
  EXPECT_TRUE(buffer.Finish());
  EXPECT_EQ(buffer.Text(), "ok");
}

}  // namespace
}  // namespace qm
