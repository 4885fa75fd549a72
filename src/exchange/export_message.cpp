/*
 * Rebuilds a message's text for export. Its stored header lines, or lines built from the record
 * when it has none, are filtered by IsReplacedField. Optional Status lines are added, and
 * BuildMimeLines supplies the MIME headers and body that follow.
 */
#include "exchange/export_message.h"

#include "message/outgoing_message.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

// Header fields the rebuilt body replaces, or that carry another store's state.
bool IsReplacedField(const std::string& line) {
  static const char* kFields[] = {"Content-Type:", "Content-Transfer-Encoding:", "MIME-Version:",
                                  "Content-Disposition:", "Content-Length:", "Lines:", "Status:",
                                  "X-Status:", "X-Mozilla-Status:", "X-Mozilla-Status2:", "X-Mozilla-Keys:"};
  for (const char* f : kFields)
    if (StartsWithText(line, f)) return true;
  return false;
}

}  // namespace

StringList BuildExportLines(const cMailMessage& msg, bool with_status) {
  StringList lines;
  StringList stored;
  if (msg.Headers && !msg.Headers->empty()) {
    // This is a copy, because its lines are moved out below.
    stored = *msg.Headers;
  } else {
    BuildHeaderLines(msg, stored);  // a record without header lines of its own
  }
  bool skipping = false;
  for (std::string& line : stored) {
    const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    // A folded continuation line keeps the decision of the field it continues, so a dropped
    // Content-Type takes its parameter lines with it; empty lines are dropped as well.
    if (!continuation) skipping = IsReplacedField(line);
    if (!skipping && !line.empty()) lines.push_back(std::move(line));
  }
  if (with_status) {
    lines.push_back(msg.Read ? "Status: RO" : "Status: O");
    if (msg.Answered) lines.push_back("X-Status: A");
  }
  StringList mime = BuildMimeLines(msg);
  lines.insert(lines.end(), std::make_move_iterator(mime.begin()), std::make_move_iterator(mime.end()));
  return lines;
}

}  // namespace qm
