#include "shell/remote_content_senders.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "shell/ini_file.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

TEST(RemoteContentSenders, AddressesSurviveAReopenWhateverTheyHoldAndCompareWithoutCase) {
  class TempDir dir;
  const std::string file = dir.path() + "RemoteContent.ini";
  // Characters a settings key could not hold, and blanks at the edges.
  const StringList odd = {"bounce=ann@list.example", ";news@shop.example", "[x]@y.example", "Ann@Example.ORG"};
  {
    RemoteContentSenders senders(file);
    EXPECT_FALSE(senders.Contains("ann@example.org"));
    EXPECT_FALSE(FileExists(file)) << "nothing is written until someone is added";
    for (const std::string& address : odd) senders.Add(address);
    senders.Add(" ann@example.org ");  // already there
    senders.Add("");
  }
  RemoteContentSenders again(file);
  EXPECT_EQ(again.Addresses(),
            (StringList{"bounce=ann@list.example", ";news@shop.example", "[x]@y.example", "ann@example.org"}));
  for (const std::string& address : odd) EXPECT_TRUE(again.Contains(address)) << address;
  // The leading ";" is part of that address.
  EXPECT_FALSE(again.Contains("news@shop.example"));
  EXPECT_FALSE(again.Contains(""));
  EXPECT_FALSE(again.Contains("bounce"));

  // A key someone removed by hand leaves a gap; the next address does not
  // overwrite the one after it.
  IniFile(file).DeleteKey("Senders", "Sender1");
  again.Add("new@example.org");
  EXPECT_TRUE(again.Contains(";news@shop.example"));
  EXPECT_TRUE(again.Contains("[x]@y.example"));
  EXPECT_TRUE(again.Contains("ann@example.org"));
  EXPECT_TRUE(again.Contains("new@example.org"));
}

}  // namespace
}  // namespace qm
