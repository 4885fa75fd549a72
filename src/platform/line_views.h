#pragma once
// The lines of a text as SplitLines cuts them, seen in place.
#include <string_view>

namespace qm {

// Hands the lines SplitLines would make to `fn` without copying them; stops
// early when `fn` returns false.
template <class Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  const size_t n = text.size();
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    if (!fn(text.substr(start, i - start))) return;
    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) fn(text.substr(start));
}

}  // namespace qm
