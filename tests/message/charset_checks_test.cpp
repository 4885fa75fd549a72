// The ASCII and UTF-8 checks read eight bytes at a time; what they say must
// not depend on where in a word a byte falls. Each case is placed at every
// offset of a run of ASCII, and the checks are compared with a plain reading
// of the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "message/charset_conversion.h"

namespace qm {
namespace {

bool AsciiByBytes(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

TEST(CharsetChecks, AnswerAlikeAtEveryOffset) {
  struct Case {
    std::string bytes;
    bool valid_utf8;
  };
  const Case cases[] = {
      {"", true},
      {"\xC3\xA9", true},                  // é
      {"\xE2\x82\xAC", true},              // €
      {"\xF0\x9F\x98\x80", true},          // an emoji
      {"\xC3", false},                     // cut short
      {"\xE2\x82", false},
      {"\x80", false},                     // a continuation byte alone
      {"\xC0\xAF", false},                 // overlong
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // past U+10FFFF
      {"\xFF", false},
      {"abc\xC3\xA9xyz\xE2\x82\xAC", true},
  };
  for (const Case& c : cases) {
    for (size_t before = 0; before < 17; ++before) {
      for (size_t after : {0, 1, 7, 8, 9}) {
        const std::string text = std::string(before, 'a') + c.bytes + std::string(after, 'z');
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(IsAscii(text), AsciiByBytes(text));
        EXPECT_EQ(IsValidUtf8(text), c.valid_utf8);
        // Cut one byte short, a sequence at the end is no longer whole.
        if (!c.bytes.empty() && after == 0 && c.valid_utf8 && !AsciiByBytes(c.bytes))
          EXPECT_FALSE(IsValidUtf8(std::string_view(text).substr(0, text.size() - 1)));
      }
    }
  }
}

}  // namespace
}  // namespace qm
