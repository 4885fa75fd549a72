// Received mail built to freeze or trick the viewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <functional>
#include <string>

#include "message/html_sanitize.h"
#include "shell/app_paths.h"
#include "test_support/temp_dir.h"
#include "ui/html_display.h"
#include "ui/message_viewer_frame.h"
#include "ui/qt_text.h"

namespace qm {
namespace {

// Points the program's paths at a fresh temporary directory before each test and releases the
// settings afterwards; dir is a member, so it exists before SetUp and outlives TearDown.
class ViewerHostileTest : public ::testing::Test {
 protected:
  void SetUp() override { InitialisePaths(dir.path()); }
  void TearDown() override { ReleaseSettings(); }

  // A message flagged as HTML whose body is the single given string; subject and sender are filled
  // so the header has values.
  static cMailMessage HtmlMessage(const std::string& html) {
    cMailMessage m;
    InitMessage(m);
    m.Subject = "Offer";
    m.From = "x@example.org";
    m.IsHTML = true;
    *m.Body = {html};
    return m;
  }

  class TempDir dir;
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// How deep tables nest in the laid-out document, and how many cells the largest has.
void TableShape(QTextFrame* frame, int depth, int& deepest, int& most_cells) {
  // Only table frames add a level; other frames pass the depth on unchanged, so a table nested in
  // another table through any other frame still counts as depth 2.
  for (QTextFrame* child : frame->childFrames()) {
    int d = depth;
    if (auto* table = qobject_cast<QTextTable*>(child)) {
      d = depth + 1;
      deepest = std::max(deepest, d);
      // Cells are rows times columns, so the 300x300 case would count 90000 if it reached the
      // document uncapped.
      most_cells = std::max(most_cells, table->rows() * table->columns());
    }
    TableShape(child, d, deepest, most_cells);
  }
}

TEST_F(ViewerHostileTest, HostileHtmlReachesTheDisplayWithinTheCaps) {
  struct Case {
    const char* name;
    std::string html;
    const char* text;
  } cases[] = {
      // 1 KB that took the display minutes to lay out.
      {"26 nested tables", Repeat("<table><tr><td>", 26) + "innermost" + Repeat("</td></tr></table>", 26), "innermost"},
      {"2000 nested lists", Repeat("<ul><li>item", 2000) + "deepest", "deepest"},
      {"300x300 table", "<table>" + Repeat("<tr>" + Repeat("<td>cell</td>", 299) + "<td>end</td></tr>", 300) + "</table>",
       "end"},
  };
  HtmlDisplayLimits limits;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh frame for each case, so one case's document cannot carry into the next.
    TfraMessageViewer frame;
    frame.resize(500, 400);
    frame.DisplayMessage(HtmlMessage(c.html));
    QTextDocument* doc = frame.MsgViewer->document();
    int deepest = 0;
    int most_cells = 0;
    TableShape(doc->rootFrame(), 0, deepest, most_cells);
    EXPECT_LE(deepest, limits.max_table_depth);
    EXPECT_LE(most_cells, limits.max_table_cells);
    // Each marker sits at the deepest or last point of its case, so it must survive whatever the
    // caps do to the structure.
    EXPECT_TRUE(doc->toPlainText().contains(c.text));
    frame.ClearMessage();
  }
}

TEST_F(ViewerHostileTest, OrdinaryHtmlMailIsMended) {
  TfraMessageViewer frame;
  frame.DisplayMessage(HtmlMessage(
      "<html><head><style><!--\n.big { font-weight: bold; }\n--></style></head><body>"
      "<div style=\"display:none\">Preheader you should not see</div><p class=\"big\">Hello</p></body></html>"));
  QTextDocument* doc = frame.MsgViewer->document();
  EXPECT_FALSE(doc->toPlainText().contains("Preheader"));
  QTextCursor at = doc->find("Hello");
  // Asserted rather than expected, so the format is never read from a null cursor.
  ASSERT_FALSE(at.isNull());
  // The commented style sheet applies.
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
  frame.ClearMessage();
}

}  // namespace
}  // namespace qm
