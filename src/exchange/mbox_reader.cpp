#include "exchange/mbox_reader.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "shell/text_utils.h"

namespace qm {

namespace {

bool IsFromLine(const std::string& line) { return line.compare(0, 5, "From ") == 0; }

// A time of day "hh:mm" somewhere in the line: the mark of a real envelope
// line, as opposed to a sentence that happens to begin with "From ".
bool HasTimeOfDay(const std::string& line) {
  for (size_t i = 5; i + 4 < line.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(line[i])) && std::isdigit(static_cast<unsigned char>(line[i + 1])) &&
        line[i + 2] == ':' && std::isdigit(static_cast<unsigned char>(line[i + 3])) &&
        std::isdigit(static_cast<unsigned char>(line[i + 4])))
      return true;
  return false;
}

// ">From ", ">>From ", ...: the number of ">" before "From ", or 0.
size_t QuoteDepth(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && line[n] == '>') ++n;
  if (n == 0 || line.compare(n, 5, "From ") != 0) return 0;
  return n;
}

int64_t ContentLengthOf(const std::string& headers) {
  size_t at = 0;
  while (at < headers.size()) {
    size_t end = headers.find('\n', at);
    if (end == std::string::npos) end = headers.size();
    std::string_view line(headers.data() + at, end - at);
    if (StartsWithText(line, "Content-Length:")) {
      std::string v = TrimBlanks(line.substr(15));
      if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 15) return -1;
      return std::strtoll(v.c_str(), nullptr, 10);
    }
    at = end + 1;
  }
  return -1;
}

// The date of an envelope line "From sender Tue Mar  1 10:00:00 2022"; 0
// when it has none.
TDateTime EnvelopeDate(const std::string& line) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<std::string> tok;
  size_t at = 5;
  while (at < line.size()) {
    size_t end = line.find_first_of(" \t", at);
    if (end == std::string::npos) end = line.size();
    if (end > at) tok.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  for (size_t i = 1; i + 2 < tok.size(); ++i) {
    int month = 0;
    for (int m = 0; m < 12; ++m)
      if (SameTextAscii(tok[i], kMonths[m])) month = m + 1;
    if (!month) continue;
    int day = std::atoi(tok[i + 1].c_str()), h = 0, mi = 0, sec = 0, year = 0;
    if (std::sscanf(tok[i + 2].c_str(), "%d:%d:%d", &h, &mi, &sec) < 2) return 0;
    for (size_t j = i + 3; j < tok.size() && !year; ++j)
      if (tok[j].size() == 4 && tok[j].find_first_not_of("0123456789") == std::string::npos)
        year = std::atoi(tok[j].c_str());
    TDateTime date = 0;
    if (!year || h > 23 || mi > 59 || sec > 60 || !TryEncodeDate(year, month, day, date)) return 0;
    return date + EncodeTime(h, mi, sec > 59 ? 59 : sec, 0);
  }
  return 0;
}

}  // namespace

bool ParseMboxVariant(const std::string& name, TMboxVariant& variant) {
  static const std::pair<const char*, TMboxVariant> kNames[] = {
      {"auto", TMboxVariant::Auto},     {"mboxo", TMboxVariant::Mboxo},   {"mboxrd", TMboxVariant::Mboxrd},
      {"mboxcl", TMboxVariant::Mboxcl}, {"mboxcl2", TMboxVariant::Mboxcl2}};
  for (const auto& [n, v] : kNames)
    if (name == n) {
      variant = v;
      return true;
    }
  return false;
}

cMboxReader::cMboxReader(const std::string& path, TMboxVariant variant)
    : path_(path), variant_(variant), in_(path) {}

bool cMboxReader::LooksLikeMbox(const std::string& path) {
  try {
    cChunkReader in(path);
    std::string line;
    while (in.ReadLine(line)) {
      if (line.empty()) continue;
      return IsFromLine(line);
    }
    return true;  // empty: an mbox without messages
  } catch (const std::exception&) {
    return false;
  }
}

void cMboxReader::AppendBodyLine(const std::string& line, std::string& text, bool keep_quotes) {
  size_t depth = QuoteDepth(line);
  bool unquote = false;
  switch (variant_) {
    case TMboxVariant::Auto:
      unquote = depth > 0 && !keep_quotes;
      break;
    case TMboxVariant::Mboxrd:
      unquote = depth > 0;
      break;
    case TMboxVariant::Mboxo:
    case TMboxVariant::Mboxcl:
      unquote = depth == 1;
      break;
    case TMboxVariant::Mboxcl2:
      break;
  }
  if (unquote) text.append(line, 1, std::string::npos);
  else text += line;
  text += '\n';
}

bool cMboxReader::Next(cSourceMessage& out) {
  out = cSourceMessage{};
  if (!started_) {
    started_ = true;
    while (in_.ReadLine(line_)) {
      if (line_.empty()) continue;
      if (!IsFromLine(line_)) throw std::runtime_error("The file " + path_ + " is not an mbox file");
      have_from_ = true;
      break;
    }
  }
  if (!have_from_) return false;
  have_from_ = false;
  out.received = EnvelopeDate(line_);
  out.origin = path_ + " at byte " + std::to_string(in_.Position());

  // The header block, up to and including its empty line.
  std::string& text = out.text;
  bool ended = false;
  while (in_.ReadLine(line_)) {
    if (line_.empty()) {
      text += '\n';
      ended = true;
      break;
    }
    if (IsFromLine(line_) && text.empty()) continue;  // a doubled envelope line
    text += line_;
    text += '\n';
  }
  if (!ended) {
    ReadStateFromHeaders(text, out);
    return true;
  }

  int64_t length = variant_ == TMboxVariant::Mboxo || variant_ == TMboxVariant::Mboxrd ? -1 : ContentLengthOf(text);
  bool done = false;
  if (length >= 0) {
    std::string body;
    bool bare_from = false;
    if (ReadByLength(length, body, bare_from)) {
      // A body with a bare "From " line was not quoted (mboxcl2).
      const bool keep_quotes = variant_ == TMboxVariant::Auto && bare_from;
      size_t at = 0;
      while (at < body.size()) {
        size_t end = body.find('\n', at);
        size_t stop = end == std::string::npos ? body.size() : end;
        std::string l = body.substr(at, stop - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        AppendBodyLine(l, text, keep_quotes);
        if (end == std::string::npos) break;
        at = end + 1;
      }
      done = true;
    }
  }
  if (!done) ReadByLines(text);
  ReadStateFromHeaders(text, out);
  return true;
}

// Reads exactly `length` body bytes when what follows them is the end of
// the file or the next From line (after blank lines); otherwise puts the
// bytes back and returns false. `bare_from` tells whether the body holds an
// unquoted "From " line.
bool cMboxReader::ReadByLength(int64_t length, std::string& text, bool& bare_from) {
  std::string body;
  size_t got = in_.ReadBytes(static_cast<size_t>(length), body);
  bool ok = got == static_cast<size_t>(length);
  std::string skipped;
  if (ok) {
    // Blank lines between this message and the next envelope.
    for (;;) {
      if (in_.PeekStartsWith("\r\n")) {
        in_.ReadBytes(2, skipped);
      } else if (in_.PeekStartsWith("\n")) {
        in_.ReadBytes(1, skipped);
      } else {
        break;
      }
    }
    ok = in_.AtEnd() || in_.PeekStartsWith("From ");
  }
  if (!ok) {
    in_.Unread(body + skipped);
    return false;
  }
  bare_from = body.compare(0, 5, "From ") == 0 || body.find("\nFrom ") != std::string::npos;
  if (!in_.AtEnd()) {
    in_.ReadLine(line_);
    have_from_ = true;
  }
  text = std::move(body);
  return true;
}

void cMboxReader::ReadByLines(std::string& text) {
  bool previous_empty = true;  // the header block ended with an empty line
  while (in_.ReadLine(line_)) {
    if (IsFromLine(line_) && (previous_empty || HasTimeOfDay(line_))) {
      have_from_ = true;
      break;
    }
    previous_empty = line_.empty();
    AppendBodyLine(line_, text, false);
  }
  // The empty line before the next envelope (or the end of the file)
  // belongs to the mbox, not to the message.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) text.pop_back();
}

}  // namespace qm
