#pragma once
// Received HTML reduced to what the viewer's display can lay out in bounded
// time. The display's layout grows steeply with nesting (each level of nested
// tables more than doubles it) and with the number of elements, so a small
// hostile mail could freeze the window; ordinary mail also needs a few mends
// the display does not do itself (commented style sheets, hidden preheaders,
// nowrap, font stacks).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

struct HtmlDisplayLimits {
  // Markup nested deeper or with more tags than this is not even parsed: the
  // parser itself would take seconds. Its text is shown instead.
  int max_parse_depth = 160;
  int max_parse_tags = 60000;
  int max_depth = 32;          // elements deeper than this are unwrapped; their text stays
  int max_table_depth = 8;     // tables nested deeper become plain blocks
  int max_list_depth = 10;     // lists nested deeper become plain blocks
  int max_elements = 8000;     // past it the text of the HTML is shown instead
  int max_table_cells = 2500;  // in one table; past it the text of the HTML is shown instead
  // The text shown instead is cut after this much; the display lays out
  // plain text at a few thousand lines in the time allowed.
  size_t max_text_bytes = 64000;
  int max_text_lines = 2000;
};

// The line that ends a text cut short for the display.
extern const char* const kTextCutShortNote;

// What the display is given: HTML, or plain text when the markup was past a cap.
struct DisplayBody {
  bool is_html = true;
  std::string text;
};

// Whether a font family is installed; the display tries only the first family
// of a stack, so the pass picks the first installed one. Empty: keep stacks.
using FontInstalled = std::function<bool(const std::string& family)>;

DisplayBody SanitizeHtmlForDisplay(std::string_view html, const HtmlDisplayLimits& limits = {},
                                   const FontInstalled& installed = nullptr);

// The text of an HTML document: blocks on lines of their own, hidden and
// non-displayed parts (head, scripts, style sheets) left out.
std::string HtmlToText(std::string_view html);

// A CSS text with every font-family stack reduced to its first installed family.
std::string PickInstalledFonts(const std::string& css, const FontInstalled& installed);

}  // namespace qm
