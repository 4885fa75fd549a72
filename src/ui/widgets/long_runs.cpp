/*
 * Inserts zero-width spaces into runs of non-blank characters longer than a limit, so the layout
 * can wrap them. BreakLongRuns counts UTF-8 characters in plain text; BreakLongRunsInHtml counts
 * only text between tags, copies tags and style contents whole and counts a character reference as
 * one. LinesForDisplay and LinesForQuoting also cut a list of lines at a byte total, breaking long
 * lines invisibly or into separate lines. WithoutAddedBreaks takes every U+200B out again.
 */
#include "ui/widgets/long_runs.h"

#include "message/html_sanitize.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

constexpr std::string_view kBreak = "\xE2\x80\x8B";  // U+200B zero width space

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Counts the characters of one run of text and adds a break before the one
// that would make it too long.
class RunBreaker {
 public:
  // out is appended to through the reference, so it must outlive the breaker.
  RunBreaker(std::string& out, size_t run) : out_(out), run_(run) {}
  void Character(std::string_view bytes) {
    // A blank ends the run. With run 3, abcdef becomes abc, a break, then def: the fourth
    // character gets a break before it and starts a new count of one.
    if (bytes.size() == 1 && IsBlank(bytes[0])) {
      count_ = 0;
    } else if (++count_ > run_) {
      out_ += kBreak;
      count_ = 1;
    }
    out_ += bytes;
  }
  // Tags are not characters of a run, so the text on each side of one is counted afresh.
  void Reset() { count_ = 0; }

 private:
  std::string& out_;
  size_t run_;
  size_t count_ = 0;
};

bool IsStyleStart(std::string_view tag) {
  // Needs a character after "<style", so "<styles" and a bare "<style" at the end of the input do
  // not count.
  return tag.size() > 6 && StartsWithText(tag, "<style") && (tag[6] == '>' || tag[6] == '/' || IsBlank(tag[6]));
}

// The length of the UTF-8 character (or stray byte) at `pos`.
size_t CharacterLength(std::string_view text, size_t pos) {
  // A lead byte and the continuation bytes after it; a stray continuation byte at pos still moves
  // on by at least one.
  size_t end = pos + 1;
  while (end < text.size() && !StartsCharacter(text[end])) ++end;
  return end - pos;
}

}  // namespace

std::string BreakLongRuns(std::string_view text, size_t run) {
  std::string out;
  // Room for one break per run characters, as an estimate in bytes.
  out.reserve(text.size() + text.size() / (run ? run : 1) * kBreak.size());
  RunBreaker breaker(out, run);
  for (size_t pos = 0; pos < text.size();) {
    const size_t len = CharacterLength(text, pos);
    breaker.Character(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::string BreakLongRunsInHtml(std::string_view html, size_t run) {
  std::string out;
  out.reserve(html.size() + html.size() / (run ? run : 1) * kBreak.size());
  RunBreaker breaker(out, run);
  size_t pos = 0;
  while (pos < html.size()) {
    const char c = html[pos];
    if (c == '<') {
      // A tag, with quoted values that may hold ">".
      size_t end = pos + 1;
      char quote = 0;
      // Inside quotes ">" does not end the tag; an unclosed tag runs to the end of the input.
      while (end < html.size() && (quote || html[end] != '>')) {
        if (quote && html[end] == quote) quote = 0;
        else if (!quote && (html[end] == '"' || html[end] == '\'')) quote = html[end];
        ++end;
      }
      end = std::min(end + 1, html.size());
      const std::string_view tag = html.substr(pos, end - pos);
      out += tag;
      pos = end;
      breaker.Reset();
      // Style contents pass through unbroken up to "</style", so no break lands inside CSS.
      if (IsStyleStart(tag)) {
        size_t close = FindTextAscii(html, "</style", pos);
        if (close == std::string::npos) close = html.size();
        out += html.substr(pos, close - pos);
        pos = close;
      }
    } else if (c == '&') {
      // A character reference counts as one character.
      size_t end = pos + 1;
      // Scans at most 32 bytes; a reference cut short by a blank, "<", "&" or the end still counts
      // as one character, without a semicolon.
      while (end < html.size() && end - pos < 32 && html[end] != ';' && html[end] != '&' && html[end] != '<' &&
             !IsBlank(html[end])) {
        ++end;
      }
      if (end < html.size() && html[end] == ';') ++end;
      breaker.Character(html.substr(pos, end - pos));
      pos = end;
    } else {
      const size_t len = CharacterLength(html, pos);
      breaker.Character(html.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

namespace {

// Lines of a long run split where it has no blank; the other lines whole.
void AddSplitLine(StringList& out, std::string_view line, size_t run) {
  std::string broken = BreakLongRuns(line, run);
  size_t start = 0;
  // Each added break becomes a line end, so the line is split into pieces of at most run
  // characters.
  for (size_t at; (at = broken.find(kBreak, start)) != std::string::npos; start = at + kBreak.size()) {
    out.push_back(broken.substr(start, at - start));
  }
  out.push_back(broken.substr(start));
}

enum class Breaks { kInvisible, kLines };

StringList CutAndBreak(const StringList& lines, size_t max_bytes, Breaks breaks) {
  StringList shown;
  auto add = [&](std::string_view line) {
    // Lines up to kLongestUnbrokenRun bytes are kept as they are, without being scanned.
    if (line.size() <= kLongestUnbrokenRun) shown.emplace_back(line);
    else if (breaks == Breaks::kInvisible) shown.push_back(BreakLongRuns(line));
    else AddSplitLine(shown, line, kLongestUnbrokenRun);
  };
  size_t bytes = 0;
  for (const std::string& line : lines) {
    // bytes counts each line kept plus one for its line end. With max_bytes 10, "abcd" brings it
    // to 5; "efghijk" would reach 12, so only "efghi" is kept, then an empty line and the note.
    if (bytes + line.size() > max_bytes) {
      // Not inside a UTF-8 sequence.
      size_t cut = bytes < max_bytes ? max_bytes - bytes : 0;
      while (cut > 0 && !StartsCharacter(line[cut])) --cut;
      add(std::string_view(line).substr(0, cut));
      shown.push_back("");
      shown.push_back(kTextCutShortNote);
      return shown;
    }
    bytes += line.size() + 1;
    add(line);
  }
  return shown;
}

}  // namespace

StringList LinesForDisplay(const StringList& lines, size_t max_bytes) {
  return CutAndBreak(lines, max_bytes, Breaks::kInvisible);
}

StringList LinesForQuoting(const StringList& lines, size_t max_bytes) {
  return CutAndBreak(lines, max_bytes, Breaks::kLines);
}

// Also removes any zero-width space the text held before the breaks were added.
QString WithoutAddedBreaks(QString text) { return text.remove(QChar(0x200B)); }

}  // namespace qm
