/*
 * Runs hostile and untidy HTML through SanitizeHtmlForDisplay and checks the result by parsing it
 * again with gumbo. Measure and MeasureHtml turn that reparsed tree into a Shape, which the tests
 * compare with the HtmlDisplayLimits they passed in. Repeat, NestedTables, NestedLists,
 * NestedInline and BigTable build the oversized inputs. The same results are also checked for the
 * element and attribute rewrites. Further tests cover PickInstalledFonts, PrescanHtml's nesting
 * estimate and whether StrippedHtmlText agrees with HtmlToText.
 */
#include "message/html_sanitize.h"

#include "message/html_prescan.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm {
namespace {

// What the display would have to lay out: measured on the pass's output with
// the same parser.
struct Shape {
  // Number of elements on the deepest path from the document, with html counted as 1.
  int depth = 0;
  int elements = 0;
  // Largest number of tables open inside one another on any path.
  int table_depth = 0;
  int list_depth = 0;
  // Counts only TD/TH cells owned by a table directly; cells of tables nested inside it are left
  // out.
  int most_cells = 0;  // in one table
};

// The depth, tables and lists counts are passed by value, so each branch counts only its own
// ancestors, while shape collects the maxima over the whole tree. Text and comment nodes have no
// children and are skipped.
void Measure(const GumboNode* node, int depth, int tables, int lists, Shape& shape) {
  // Recursion is fine here: the output is already capped, or the test fails anyway.
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  // A document node keeps its children in v.document and an element keeps them in v.element, so
  // the union member is chosen by type.
  const GumboVector& children =
      node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  if (node->type == GUMBO_NODE_ELEMENT) {
    GumboTag tag = node->v.element.tag;
    ++shape.elements;
    shape.depth = std::max(shape.depth, ++depth);
    if (tag == GUMBO_TAG_TABLE) {
      shape.table_depth = std::max(shape.table_depth, ++tables);
      // Walks this table's subtree with an explicit stack. It stops at nested tables, whose cells
      // are counted when the recursion reaches them. The n != node test keeps the root table
      // itself from being skipped.
      int cells = 0;
      std::vector<const GumboNode*> todo{node};
      while (!todo.empty()) {
        const GumboNode* n = todo.back();
        todo.pop_back();
        // Non-element nodes, such as text, have no element tag or children to look at.
        if (n->type != GUMBO_NODE_ELEMENT) continue;
        if (n != node && n->v.element.tag == GUMBO_TAG_TABLE) continue;
        if (n->v.element.tag == GUMBO_TAG_TD || n->v.element.tag == GUMBO_TAG_TH) ++cells;
        for (unsigned i = 0; i < n->v.element.children.length; ++i)
          todo.push_back(static_cast<const GumboNode*>(n->v.element.children.data[i]));
      }
      shape.most_cells = std::max(shape.most_cells, cells);
    }
    if (tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL) shape.list_depth = std::max(shape.list_depth, ++lists);
  }
  // Stops descending beyond 2000 levels, so that output which escaped the caps is still measured
  // to the end without exhausting the stack.
  if (depth > 2000) return;
  for (unsigned i = 0; i < children.length; ++i)
    Measure(static_cast<const GumboNode*>(children.data[i]), depth, tables, lists, shape);
}

Shape MeasureHtml(const std::string& html) {
  // The tree is parsed with gumbo's default options, so it is freed with the same defaults; shape
  // is a copy taken before the tree is freed.
  GumboOutput* out = gumbo_parse(html.c_str());
  Shape shape;
  Measure(out->document, 0, 0, 0, shape);
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return shape;
}

// Returns an empty string when n is zero or negative.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The hostile shapes that froze the display.
std::string NestedTables(int levels) {
  return "<html><body>" + Repeat("<table><tr><td>cell ", levels) + "innermost" +
         Repeat("</td></tr></table>", levels) + "</body></html>";
}
std::string NestedLists(int levels) { return Repeat("<ul><li>item ", levels) + "deepest" + Repeat("</li></ul>", levels); }
std::string NestedInline(int levels) { return "<p>" + Repeat("<b><i><span>x", levels) + "end</p>"; }
// Each cell holds its own position as text, "r<row>c<col>". For example, the last cell of the
// first row of a 300x300 table is "r0c299", one of 90000 cells.
std::string BigTable(int rows, int cols) {
  std::string html = "<table>";
  for (int r = 0; r < rows; ++r) {
    html += "<tr>";
    for (int c = 0; c < cols; ++c) html += "<td>r" + std::to_string(r) + "c" + std::to_string(c) + "</td>";
    html += "</tr>";
  }
  return html + "</table>";
}

// Every case must keep its marker text in whichever form comes out. Only output that is still HTML
// is reparsed and measured against default limits, with three levels or elements of slack for the
// html, head and body elements that gumbo adds.
TEST(HtmlSanitize, HostileShapesComeOutWithinTheCaps) {
  HtmlDisplayLimits limits;
  struct Case {
    const char* name;
    std::string html;
    const char* kept_text;
  } cases[] = {
      {"26 nested tables", NestedTables(26), "innermost"},
      {"400 nested tables", NestedTables(400), "innermost"},
      {"3000 nested lists", NestedLists(3000), "item"},  // cut short: 3000 lines
      {"5000 nested inline tags", NestedInline(5000), "end"},
      {"300x300 table", BigTable(300, 300), "r0c299"},
      {"10 tables of 60x60", Repeat(BigTable(60, 60), 10), "r59c59"},
      // Deep enough that the parser itself would take seconds.
      {"20000 nested divs", Repeat("<div>x", 20000) + "last", "x"},
      {"end tags hidden in attributes", Repeat("<div title=\"</div>\">", 5000) + "last", "last"},
      {"nesting after svg", "<svg><g/>" + Repeat("<div/>", 5000) + "last", "last"},
      {"nesting inside svg", "<svg><style>" + Repeat("<g>", 5000) + "last", ""},  // not shown by a browser either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayBody body = SanitizeHtmlForDisplay(c.html, limits);
    // Nothing of the text is lost, whichever way it is shown.
    EXPECT_NE(body.text.find(c.kept_text), std::string::npos);
    if (!body.is_html) continue;
    Shape shape = MeasureHtml(body.text);
    EXPECT_LE(shape.depth, limits.max_depth + 3);  // html, head/body and what gumbo adds
    EXPECT_LE(shape.elements, limits.max_elements + 3);
    EXPECT_LE(shape.table_depth, limits.max_table_depth);
    EXPECT_LE(shape.list_depth, limits.max_list_depth);
    EXPECT_LE(shape.most_cells, limits.max_table_cells);
  }
  // Past the element cap the text is shown instead, cells apart, cut where
  // the display would take too long.
  DisplayBody huge = SanitizeHtmlForDisplay(BigTable(300, 300), limits);
  EXPECT_LE(huge.text.size(), limits.max_text_bytes + 200);
  EXPECT_NE(huge.text.find(kTextCutShortNote), std::string::npos);
  DisplayBody lines = SanitizeHtmlForDisplay(Repeat("<div>\xC3\xA9</div>", 9000), limits);
  // 9000 divs of text are cut so that the text holds exactly one newline more than max_text_lines.
  EXPECT_EQ(std::count(lines.text.begin(), lines.text.end(), '\n'), limits.max_text_lines + 1);
  EXPECT_FALSE(huge.is_html);
  EXPECT_NE(huge.text.find("r0c0 r0c1"), std::string::npos);
  EXPECT_NE(huge.text.find("\nr1c0 "), std::string::npos);
  // A moderate table is left as it is.
  DisplayBody small = SanitizeHtmlForDisplay(BigTable(10, 10), limits);
  ASSERT_TRUE(small.is_html);
  EXPECT_EQ(MeasureHtml(small.text).most_cells, 100);
  // Tables nested a few levels, as newsletters do, stay tables.
  EXPECT_EQ(MeasureHtml(SanitizeHtmlForDisplay(NestedTables(6), limits).text).table_depth, 6);
}

// With a table depth of 2, five nested tables come out two deep. With a cap of 4 cells, 3x2 = 6
// cells falls back to text while 2x2 = 4 stays HTML, so the cap is inclusive.
TEST(HtmlSanitize, CapsFollowTheLimitsGiven) {
  HtmlDisplayLimits tight;
  tight.max_table_depth = 2;
  tight.max_table_cells = 4;
  Shape shape = MeasureHtml(SanitizeHtmlForDisplay(NestedTables(5), tight).text);
  EXPECT_EQ(shape.table_depth, 2);
  EXPECT_FALSE(SanitizeHtmlForDisplay(BigTable(3, 2), tight).is_html);
  EXPECT_TRUE(SanitizeHtmlForDisplay(BigTable(2, 2), tight).is_html);
}

// colspan is clamped to 100, a negative rowspan becomes 1 and width is clamped to 10000. A
// percentage height is kept, and the rewritten values are always quoted.
TEST(HtmlSanitize, SpansAndSizesAreBounded) {
  DisplayBody body = SanitizeHtmlForDisplay(
      "<table><tr><td colspan=\"1000000\">wide</td><td rowspan=-5>x</td></tr></table>"
      "<img src=\"cid:a\" width=\"99999999\" height=\"50%\">");
  ASSERT_TRUE(body.is_html);
  EXPECT_NE(body.text.find("<td colspan=\"100\">wide</td><td rowspan=\"1\">x</td>"), std::string::npos) << body.text;
  EXPECT_NE(body.text.find("width=\"10000\" height=\"50%\""), std::string::npos) << body.text;
  // Spanned cells count towards the table's size.
  HtmlDisplayLimits limits;
  limits.max_table_cells = 150;
  EXPECT_FALSE(SanitizeHtmlForDisplay("<table><tr><td colspan=100 rowspan=2>a</td></tr></table>", limits).is_html);
  EXPECT_TRUE(SanitizeHtmlForDisplay("<table><tr><td colspan=100>a</td></tr></table>", limits).is_html);
}

TEST(HtmlSanitize, MendsWhatTheDisplayGetsWrong) {
  // The lambda decides which font families count as installed for this test.
  auto installed = [](const std::string& family) { return family == "DejaVu Sans" || family == "Liberation Serif"; };
  std::string html =
      "<html><head><style><!--\np.x { font-family: Calibri, \"DejaVu Sans\", sans-serif; }\n--></style>"
      "<title>Title text</title><meta charset=\"utf-8\"><script>alert(1)</script></head><body>"
      "<div style=\"display: none; max-height:0\">Preheader text</div>"
      "<span style=\"DISPLAY:NONE\">hidden span</span>"
      "<p hidden>hidden paragraph</p>"
      "<table><tr><td nowrap>no wrap cell</td><td style=\"color:red\" nowrap=\"nowrap\">red</td></tr></table>"
      "<p style=\"font-family: 'Segoe UI', 'Liberation Serif', serif\" onclick=\"evil()\">Body</p>"
      "<font face=\"Tahoma, DejaVu Sans\">old font</font>"
      "<iframe src=\"http://x.invalid/\">frame</iframe><form><input value=\"field\"></form>"
      "<section>new block</section><custom-tag>custom text</custom-tag>"
      "<a href=\"https://example.org/\" onmouseover=\"x()\">link</a></body></html>";
  DisplayBody body = SanitizeHtmlForDisplay(html, {}, installed);
  ASSERT_TRUE(body.is_html);
  const std::string& out = body.text;
  // The style sheet without its comment wrapper, the stack reduced.
  EXPECT_EQ(out.find("<!--"), std::string::npos);
  // The comment wrapper is removed, and the stack keeps only its installed family, written with
  // single quotes.
  EXPECT_NE(out.find("p.x { font-family: 'DejaVu Sans'; }"), std::string::npos) << out;
  // Hidden elements and what the display cannot render are gone.
  for (const char* gone : {"Preheader", "hidden span", "hidden paragraph", "alert", "Title text", "frame", "field",
                           "onclick", "onmouseover", "iframe", "<input", "<meta", "<script"}) {
    EXPECT_EQ(out.find(gone), std::string::npos) << gone;
  }
  // A nowrap attribute, whatever its value, becomes a white-space:nowrap style placed before any
  // existing style.
  EXPECT_NE(out.find("<td style=\"white-space:nowrap;\">no wrap cell</td>"), std::string::npos) << out;
  EXPECT_NE(out.find("<td style=\"white-space:nowrap;color:red\">red</td>"), std::string::npos) << out;
  EXPECT_NE(out.find("<p style=\"font-family: 'Liberation Serif'\">Body</p>"), std::string::npos) << out;
  EXPECT_NE(out.find("<font face=\"DejaVu Sans\">old font</font>"), std::string::npos) << out;
  // Unknown block elements become div; a custom tag is dropped but its text stays.
  EXPECT_NE(out.find("<div>new block</div>"), std::string::npos) << out;
  EXPECT_NE(out.find("custom text"), std::string::npos);
  EXPECT_EQ(out.find("custom-tag"), std::string::npos);
  EXPECT_NE(out.find("<a href=\"https://example.org/\">link</a>"), std::string::npos) << out;
}

// PickInstalledFonts keeps the first installed family. Failing that, it keeps a generic family
// such as sans-serif, and with neither the declaration is left untouched. The property name is
// matched without regard to case and must be exactly font-family, so "font-family-x" is left
// alone. A null predicate changes nothing.
TEST(HtmlSanitize, FontStacks) {
  auto installed = [](const std::string& family) { return family == "Noto Sans"; };
  struct Case {
    const char* css;
    const char* want;
  } cases[] = {
      {"font-family: Arial, 'Noto Sans', sans-serif", "font-family: 'Noto Sans'"},
      {"color: red; FONT-FAMILY:Arial,Helvetica,sans-serif; x: y", "color: red; FONT-FAMILY:sans-serif; x: y"},
      {"font-family: Arial !important; a: b", "font-family: Arial !important; a: b"},  // none installed: as it was
      {"font-family: 'Noto Sans'", "font-family: 'Noto Sans'"},
      {"font-family", "font-family"},
      {"font-family-x: Arial, Noto Sans", "font-family-x: Arial, Noto Sans"},
  };
  for (const Case& c : cases) EXPECT_EQ(PickInstalledFonts(c.css, installed), c.want) << c.css;
  EXPECT_EQ(PickInstalledFonts("font-family: a, b", nullptr), "font-family: a, b");
}

TEST(HtmlSanitize, TextIsEscapedAndNothingClosesTheStyleSheet) {
  DisplayBody body = SanitizeHtmlForDisplay("<p>a &lt;b&gt; &amp; \"q\"</p><style>p{}</style><script>x</script>"
                                            "<style>p { color: red } </style><img src=x onerror=alert(1)>");
  ASSERT_TRUE(body.is_html);
  EXPECT_NE(body.text.find("<p>a &lt;b&gt; &amp; \"q\"</p>"), std::string::npos) << body.text;
  EXPECT_EQ(body.text.find("onerror"), std::string::npos);
  // A style end tag with a blank before its ">" must not let the following img keep its onerror
  // attribute.
  DisplayBody sneaky = SanitizeHtmlForDisplay("<style>p{}</style ><img src=x onerror=alert(1)><style>a</style>");
  EXPECT_EQ(sneaky.text.find("onerror"), std::string::npos) << sneaky.text;
}

// The second case gives 1 because each new <p> closes the open one. Twenty ul/li pairs give 40.
// Void tags give 0, and markup inside comments, scripts or quoted values is not counted.
TEST(HtmlPrescan, EstimatesNestingAsTheParserBuildsIt) {
  struct Case {
    const char* name;
    std::string html;
    int deepest;
  } cases[] = {
      {"closed elements", Repeat("<div><p>a</p></div>", 50), 2},
      {"paragraphs left open", Repeat("<p>a", 500), 1},
      {"list items and cells left open", "<ul>" + Repeat("<li>a", 500) + "</ul><table>" + Repeat("<tr><td>a<td>b", 500),
       3},
      {"nested lists", Repeat("<ul><li>a", 20), 40},
      {"paragraphs in cells", "<table><tr><td><p>a<p>b<td><p>c</table>", 4},
      {"void elements", Repeat("<br><img src=x><hr/>", 500), 0},
      {"self-closed html elements nest", Repeat("<div/>", 50), 50},
      {"self-closed svg elements do not", "<svg>" + Repeat("<path d='x'/>", 50) + "</svg>", 1},
      {"comments and scripts are not markup", "<!-- <div><div> -->" + std::string("<script>") + Repeat("<div>", 50) +
                                                  "</script>",
       0},
      {"quoted values are not markup", Repeat("<span title='</span>'>", 40), 40},
  };
  for (const Case& c : cases) EXPECT_EQ(PrescanHtml(c.html, 1000, 100000).deepest, c.deepest) << c.name;
  // Eleven <b> tags pass a first cap of 10. Eleven void <br> tags have depth 0 yet pass a second
  // cap of 10, so that cap counts tags rather than depth.
  EXPECT_TRUE(PrescanHtml(Repeat("<b>", 11), 10, 1000).past_cap);
  EXPECT_TRUE(PrescanHtml(Repeat("<br>", 11), 10, 10).past_cap);
}

// Numeric references and &nbsp; come out as UTF-8. Cells are joined by spaces, rows and <br> end
// lines, a paragraph is followed by a blank line and pre keeps its blanks. title, style and script
// contribute no text.
TEST(HtmlToText, StrippedTextMatchesTheParsedText) {
  std::string html = "<html><head><title>T</title><style>p{}</style></head><body>"
                     "<p>First &amp; second &lt;x&gt; &#233;&#x20AC;&nbsp;!</p>"
                     "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
                     "<pre>  keep\n  lines</pre>x<br>y<script>s</script></body></html>";
  EXPECT_EQ(StrippedHtmlText(html), HtmlToText(html));
  EXPECT_EQ(StrippedHtmlText(html), "First & second <x> \xC3\xA9\xE2\x82\xAC\xC2\xA0!\n\na b\nc\n  keep\n  lines\nx\ny");
}

TEST(HtmlToText, BlocksOnLinesHiddenPartsLeftOut) {
  // Runs of blanks and newlines outside pre collapse to one space, and a display:none element is
  // left out entirely.
  EXPECT_EQ(HtmlToText("<html><head><title>T</title><style>p{}</style></head><body>"
                       "<p>First   para\ngraph</p><div style='display:none'>hidden</div>"
                       "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
                       "<pre>  keep\n  lines</pre>x<br>y<script>s</script></body></html>"),
            "First para graph\n\na b\nc\n  keep\n  lines\nx\ny");
  EXPECT_EQ(HtmlToText(""), "");
}

}  // namespace
}  // namespace qm
