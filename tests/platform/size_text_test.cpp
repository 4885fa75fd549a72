/*
 * Tests FormatSizeText, which shows a byte count as bytes below 1024, as KB with two decimals from
 * 1024 and as MB with two decimals from 1048576, using the decimal and group separators given. It
 * also tests how MakeNumberSeparators fills in missing or clashing locale separators and that
 * UserNumberSeparators still groups under the C locale.
 */
#include "platform/size_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm {
namespace {

// 1536 bytes is 1536/1024 = 1.5, shown as 1.50 KB. 1048575 is 1023.999 KB, which rounds to
// 1,024.00 KB yet stays KB because the unit follows the byte count; 1048576 starts MB. Byte counts
// are not grouped, so 1023 bytes reads the same in every locale, and MB is the largest unit
// reached.
TEST(SizeText, ThresholdsDecimalsAndThousandsSeparators) {
  const NumberSeparators english{".", ","}, german{",", "."}, french{",", "\u202f"};
  struct Case {
    int64_t bytes;
    NumberSeparators separators;
    const char* text;
  } cases[] = {
      {0, english, "0 bytes"},
      {1023, english, "1023 bytes"},
      {1023, german, "1023 bytes"},
      {1024, english, "1.00 KB"},
      {1536, english, "1.50 KB"},
      {1024000, english, "1,000.00 KB"},
      {1024000, german, "1.000,00 KB"},
      {1024000, french, "1\u202f000,00 KB"},
      {1048575, english, "1,024.00 KB"},
      {1048576, english, "1.00 MB"},
      {5767168, german, "5,50 MB"},
      {3221225472LL, english, "3,072.00 MB"},
      {1099511627776LL, english, "1,048,576.00 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSizeText(c.bytes, c.separators), c.text) << c.bytes;
}

// An empty group separator, or one equal to the decimal, becomes whichever of '.' and ',' the
// decimal is not; an empty decimal becomes '.'.
TEST(SizeText, ALocaleWithoutThousandsSeparatorStillGroups) {
  struct Case {
    const char* decimal;
    const char* group;
    const char* want_decimal;
    const char* want_group;
  } cases[] = {
      {".", "", ".", ","},
      {",", "", ",", "."},
      {",", ",", ",", "."},
      {"", "", ".", ","},
      {",", ".", ",", "."},
  };
  for (const Case& c : cases) {
    NumberSeparators s = MakeNumberSeparators(c.decimal, c.group);
    EXPECT_EQ(s.decimal, c.want_decimal) << c.decimal << "|" << c.group;
    EXPECT_EQ(s.group, c.want_group) << c.decimal << "|" << c.group;
  }
  // The C locale has no thousands separator; its sizes are grouped all the same.
  const char* old = std::getenv("LC_ALL");
  std::string saved = old ? old : "";
  // LC_ALL overrides every other locale variable, so the C locale is in force for
  // UserNumberSeparators.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(FormatSizeText(1024000, UserNumberSeparators()), "1,000.00 KB");
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace qm
