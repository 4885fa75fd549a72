/*
 * Converts between text and lines: SplitLines copies the pieces ForEachLine yields, and JoinLines
 * ends every line, the last one included, with CR LF.
 */
#include "platform/text_lines.h"

#include "platform/line_views.h"

namespace qm {

StringList SplitLines(std::string_view text) {
  StringList lines;
  ForEachLine(text, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

std::string JoinLines(const StringList& lines) {
  size_t total = 0;
  // Two bytes per line for CR LF, so the output is allocated once.
  for (const auto& l : lines) total += l.size() + 2;
  std::string out;
  out.reserve(total);
  for (const auto& l : lines) AppendLine(out, l);
  return out;
}

void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

}  // namespace qm
