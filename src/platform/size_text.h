#pragma once
// The size text of the message list, the attachment lists and the preview
// window: "n bytes" below 1,024, kilobytes below 1,048,576, else megabytes,
// with two decimals and thousands separators.
#include <cstdint>
#include <string>

namespace qm {

struct NumberSeparators {
  std::string decimal = ".";
  std::string group = ",";
};

// A locale's separators; one without a thousands separator, as C, groups
// with "," (or "." where "," is the decimal separator).
NumberSeparators MakeNumberSeparators(const std::string& decimal, const std::string& group);

// The separators of the user's numeric locale (LC_ALL, LC_NUMERIC, LANG).
NumberSeparators UserNumberSeparators();

// Groups of three digits in the integer part, always.
std::string FormatSizeText(int64_t bytes, const NumberSeparators& separators);

}  // namespace qm
