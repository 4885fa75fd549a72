/*
 * Scans the header block of a stored message for the state headers that mbox clients and Mozilla
 * write, and sets read, answered and deleted on the message. Each physical line is checked on its
 * own, with no joining of folded lines. Flags are only ever set, never cleared, so a Status
 * without R leaves an earlier read mark in place.
 */
#include "exchange/source_message.h"

#include <cstdlib>
#include <string>

#include "shell/text_utils.h"

namespace qm {

namespace {

// Trims spaces and tabs at both ends and also a trailing CR.
std::string_view Trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

}  // namespace

void ReadStateFromHeaders(std::string_view text, cSourceMessage& msg) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first empty line, after a CR is dropped, ends the scan, so body lines that look like
    // these headers are ignored.
    if (line.empty()) break;  // end of the header block
    at = end + 1;
    if (StartsWithText(line, "Status:")) {
      std::string_view v = Trim(line.substr(7));
      if (v.find('R') != std::string_view::npos) msg.read = true;
    } else if (StartsWithText(line, "X-Status:")) {
      std::string_view v = Trim(line.substr(9));
      if (v.find('A') != std::string_view::npos) msg.answered = true;
    } else if (StartsWithText(line, "X-Mozilla-Status:")) {
      std::string v(Trim(line.substr(17)));
      char* stop = nullptr;
      unsigned long bits = std::strtoul(v.c_str(), &stop, 16);
      // The value must be hex to its end: "8001" sets read, "12 ab" is skipped; `at` is already
      // advanced, so continue moves to the next line.
      if (v.empty() || (stop && *stop)) continue;
      if (bits & 0x0001) msg.read = true;
      if (bits & 0x0002) msg.answered = true;
      if (bits & 0x0008) msg.deleted = true;
    }
  }
}

}  // namespace qm
