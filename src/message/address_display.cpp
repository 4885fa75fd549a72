/*
 * Makes an address header readable by splitting it at top-level commas and decoding encoded words
 * one mailbox at a time. The split tracks quotes and the nesting of angle brackets and comments,
 * so a comma inside a quoted name or comment never splits. Text without "=?" comes back unchanged,
 * both for the whole header and for each mailbox.
 */
#include "message/address_display.h"

#include <string_view>

#include "message/parse_message.h"

namespace qm {

namespace {

// These characters carry meaning in an address list; a decoded name holding any of them gets
// quoted.
bool NeedsQuotes(std::string_view name) { return name.find_first_of(",;<>@\"\\()[]:") != std::string_view::npos; }

// Escapes quotes and backslashes: a"b becomes "a\"b".
std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// One mailbox: the name before "<" decoded (and quoted when it must be),
// the address as it stands; a comment of a bare address decoded.
std::string DecodeMailbox(std::string_view box) {
  if (box.find("=?") == std::string_view::npos) return std::string(box);
  size_t lead = 0;
  while (lead < box.size() && (box[lead] == ' ' || box[lead] == '\t')) ++lead;
  std::string out(box.substr(0, lead));
  box.remove_prefix(lead);
  bool quoted = false;
  size_t angle = std::string_view::npos;
  // Finds the first "<" outside quotes; a backslash skips a character only inside quotes.
  for (size_t i = 0; i < box.size() && angle == std::string_view::npos; ++i) {
    if (box[i] == '\\' && quoted) ++i;
    else if (box[i] == '"') quoted = !quoted;
    else if (box[i] == '<' && !quoted) angle = i;
  }
  // Without an angle address the whole mailbox, comment included, is decoded as it stands, with no
  // quoting added.
  if (angle == std::string_view::npos) return out + DecodeEncodedWords(std::string(box));
  std::string phrase(box.substr(0, angle));
  while (!phrase.empty() && (phrase.back() == ' ' || phrase.back() == '\t')) phrase.pop_back();
  bool was_quoted = phrase.size() >= 2 && phrase.front() == '"' && phrase.back() == '"';
  std::string name;
  // A phrase that was already quoted stays quoted and its decoded content is not escaped again.
  if (was_quoted) name = "\"" + DecodeEncodedWords(phrase.substr(1, phrase.size() - 2)) + "\"";
  else if (name = DecodeEncodedWords(phrase); NeedsQuotes(name)) name = Quoted(name);
  // An empty name gives just the angle part, with no space before it.
  return out + name + (name.empty() ? "" : " ") + std::string(box.substr(angle));
}

}  // namespace

std::string DecodeAddressesForDisplay(const std::string& raw) {
  if (raw.find("=?") == std::string::npos) return raw;
  std::string out;
  size_t start = 0;
  bool quoted = false;
  int depth = 0;  // inside <...> or (...)
  // The loop runs one past the end with a virtual comma, so the last mailbox is decoded like the
  // others.
  for (size_t i = 0; i <= raw.size(); ++i) {
    char c = i < raw.size() ? raw[i] : ',';
    if (i < raw.size() && c == '\\' && (quoted || depth > 0)) {
      ++i;
      continue;
    }
    // One depth counter covers both "<" and "(", and quotes count only outside them.
    if (c == '"' && depth == 0) quoted = !quoted;
    else if (!quoted && (c == '<' || c == '(')) ++depth;
    else if (!quoted && (c == '>' || c == ')') && depth > 0) --depth;
    else if (c == ',' && !quoted && depth == 0) {
      out += DecodeMailbox(std::string_view(raw).substr(start, i - start));
      // The virtual comma at the end is not written out.
      if (i < raw.size()) out.push_back(',');
      start = i + 1;
    }
  }
  // An unclosed quote or bracket: whatever was not split yet stays as it is.
  if (start < raw.size()) out += raw.substr(start);
  return out;
}

}  // namespace qm
