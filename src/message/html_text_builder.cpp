/*
 * Collects the text of HTML in one buffer: white space outside preformatted text only marks a
 * pending blank, written just before the next character, BreakLines tops up the trailing line
 * feeds, and Finish strips trailing blanks and feeds before moving the buffer out.
 */
#include "message/html_text_builder.h"

namespace qm {

void HtmlTextBuilder::AddText(std::string_view text, bool preformatted) {
  for (char c : text) {
    if (preformatted) {
      out_ += c == '\r' ? '\n' : c;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      Separate();
      continue;
    }
    if (space_pending_) out_ += ' ';
    space_pending_ = false;
    out_ += c;
  }
}

void HtmlTextBuilder::BreakLines(int count) {
  space_pending_ = false;
  while (!out_.empty() && out_.back() == ' ') out_.pop_back();
  if (out_.empty()) return;
  int have = 0;
  for (auto it = out_.rbegin(); it != out_.rend() && *it == '\n'; ++it) ++have;
  // Tops up rather than adds, so BreakLines(1) then BreakLines(2) leaves two feeds, not three.
  for (; have < count; ++have) out_ += '\n';
}

void HtmlTextBuilder::Separate() { space_pending_ = !out_.empty() && out_.back() != '\n'; }

std::string HtmlTextBuilder::Finish() {
  while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
  space_pending_ = false;
  return std::move(out_);
}

}  // namespace qm
