#pragma once
// A linear look over HTML before the real parser sees it. The HTML5 parser
// does work proportional to the nesting depth for every tag, so thousands of
// nested elements take it seconds; this scan estimates the depth and the tag
// count cheaply so such markup never reaches it.
#include <string>
#include <string_view>

namespace qm {

struct HtmlPrescan {
  int deepest = 0;   // estimated nesting depth, counted up to the cap given
  int tags = 0;      // start tags
  bool past_cap = false;
};

HtmlPrescan PrescanHtml(std::string_view html, int max_depth, int max_tags);

// The text of markup without parsing it: tags removed, script and style
// content skipped, common entities decoded, blocks on lines of their own.
// For markup past the caps, where an exact parse costs too much. Stops once
// the text is longer than `enough`.
std::string StrippedHtmlText(std::string_view html, size_t enough = std::string::npos);

}  // namespace qm
