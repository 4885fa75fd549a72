#pragma once
// Text handed to Qt's text layout, kept within what it lays out in a moment.
// Qt wraps a line with no place to break in time that grows with the square of
// its length (one line of a megabyte takes minutes), and lays out about a
// megabyte of ordinary text a second.
#include <QString>
#include <string>
#include <string_view>

#include "platform/text_lines.h"

namespace qm {

// Runs of characters without a blank longer than this get an invisible
// break opportunity (U+200B) after every this many characters.
constexpr size_t kLongestUnbrokenRun = 1000;
// Body text past this many bytes is not shown; a note says so.
constexpr size_t kMostShownTextBytes = 1'000'000;

// Plain text with a break opportunity in every long run.
std::string BreakLongRuns(std::string_view text, size_t run = kLongestUnbrokenRun);
// The same for the text between the tags of HTML; tags, character
// references and the content of style elements stay whole.
std::string BreakLongRunsInHtml(std::string_view html, size_t run = kLongestUnbrokenRun);
// Body lines as a display shows them: cut after max_bytes with the note
// that says so, and long runs broken.
StringList LinesForDisplay(const StringList& lines, size_t max_bytes = kMostShownTextBytes);
// The same for an editor that quotes them: its text is sent, so long runs
// are split onto lines of their own instead.
StringList LinesForQuoting(const StringList& lines, size_t max_bytes = kMostShownTextBytes);
// Text copied out of a display, without the breaks added for it.
QString WithoutAddedBreaks(QString text);

}  // namespace qm
