/*
 * Builds the one-line summary of an iCalendar text. UnfoldedLines joins continued lines, Split
 * cuts each line into name, parameters and value, and CalendarSummary walks the lines in order. It
 * keeps the METHOD found outside events and the first SUMMARY, DTSTART and LOCATION inside the
 * first VEVENT. Unescape and StartText turn those values into display text; the parts are then
 * joined and control characters become spaces.
 */
#include "message/calendar_summary.h"

#include <vector>

#include "platform/date_time.h"
#include "platform/locale_format.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

// Content lines with folding undone (a line end followed by a blank or tab
// continues the line).
std::vector<std::string> UnfoldedLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  size_t i = 0;
  // The loop runs once past the last line end, so a text ending in a line end yields a final empty
  // line, and an empty text yields one empty line.
  while (i <= text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(i, end - i);
    // Only the first blank or tab of a continuation is dropped. A continuation before any line is
    // kept as a line of its own.
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) lines.back().append(line.substr(1));
    else lines.emplace_back(line);
    // CR LF counts as one line end; a lone CR or LF also ends a line, so "A\n\nB" gives "A", ""
    // and "B".
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    i = end + 1;
  }
  return lines;
}

std::string Unescape(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char c = v[++i];
      // An escaped n becomes a space so the summary stays on one line; any other escaped
      // character, such as "\," or "\\", stays as that character.
      out.push_back(c == 'n' || c == 'N' ? ' ' : c);
    } else {
      out.push_back(v[i]);
    }
  }
  return TrimBlanks(out);
}

struct Property {
  std::string name;    // upper case
  std::string params;  // ";TZID=...", as given
  std::string value;
};

Property Split(const std::string& line) {
  Property p;
  size_t colon = std::string::npos;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // Colons inside quoted parameter values, as in TZID="a:b", do not end the name.
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  // A line without an unquoted colon gives an empty name, which matches no property below.
  if (colon == std::string::npos) return p;
  std::string head = line.substr(0, colon);
  size_t semi = head.find(';');
  p.name = UpperCaseAscii(head.substr(0, semi));
  if (semi != std::string::npos) p.params = head.substr(semi);
  p.value = line.substr(colon + 1);
  return p;
}

bool Digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// "20240312" (a whole day), "20240312T100000" (as written, in the zone the
// event names) or "...Z" (UTC, shown in local time).
std::string StartText(const std::string& v) {
  if (v.size() < 8 || !Digits(std::string_view(v).substr(0, 8))) return v;
  TDateTime day;
  if (!TryEncodeDate(std::stoi(v.substr(0, 4)), std::stoi(v.substr(4, 2)), std::stoi(v.substr(6, 2)), day)) return v;
  if (v.size() < 15 || v[8] != 'T' || !Digits(std::string_view(v).substr(9, 6))) return FormatShortDate(day);
  int h = std::stoi(v.substr(9, 2)), m = std::stoi(v.substr(11, 2)), s = std::stoi(v.substr(13, 2));
  // A seconds value of 60 (a leap second) is accepted and shown as 59.
  if (h > 23 || m > 59 || s > 60) return v;
  TDateTime t = day + EncodeTime(h, m, s == 60 ? 59 : s, 0);
  if (v.size() > 15 && v[15] == 'Z') {
    // The bias is divided by 1440, the minutes of a day. It is first taken at the UTC time, then
    // again at the local time that first estimate gives, so a time near a daylight-saving change
    // uses the bias in force at that local moment.
    TDateTime local = t - LocalTimeZoneBias(t) / 1440.0;
    t = t - LocalTimeZoneBias(local) / 1440.0;
  }
  return FormatShortDate(t) + " " + FormatShortTime(t);
}

}  // namespace

std::string CalendarSummary(std::string_view ics) {
  std::string method, title, start, place;
  bool in_event = false, seen_event = false;
  for (const std::string& line : UnfoldedLines(ics)) {
    Property p = Split(line);
    // Upper-cased only to compare BEGIN, END and METHOD values; the title and place are taken from
    // the raw value.
    std::string value = UpperCaseAscii(TrimBlanks(p.value));
    if (p.name == "BEGIN" && value == "VEVENT") {
      if (seen_event) break;  // the first event only
      in_event = seen_event = true;
    } else if (p.name == "END" && value == "VEVENT") {
      in_event = false;
    } else if (p.name == "METHOD" && !in_event) {
      method = value;
    } else if (in_event && p.name == "SUMMARY" && title.empty()) {
      title = Unescape(p.value);
    } else if (in_event && p.name == "DTSTART" && start.empty()) {
      start = StartText(TrimBlanks(p.value));
    } else if (in_event && p.name == "LOCATION" && place.empty()) {
      place = Unescape(p.value);
    }
  }
  if (!seen_event) return "";
  std::string line = method == "CANCEL" ? "Cancelled:" : method == "REQUEST" ? "Invitation:" : "Event:";
  std::string rest;
  // Example: title "Lunch", no start, place "Room 1" gives " Lunch - Room 1".
  for (const std::string* part : {&title, &start, &place}) {
    if (part->empty()) continue;
    rest += (rest.empty() ? " " : " - ") + *part;
  }
  // Example: only a start "12.03.2024" turns " 12.03.2024" into " (no title) - 12.03.2024"; with
  // no parts at all the text is " (no title)".
  if (title.empty()) rest = " (no title)" + (rest.empty() ? "" : " -" + rest);
  line += rest;
  // Unescaped values may still hold tabs or other control bytes; the line must stay a single line.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return line;
}

}  // namespace qm
