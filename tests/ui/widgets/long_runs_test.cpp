// Text kept within what Qt lays out in a moment: breaks in long runs, the cut.
#include <gtest/gtest.h>

#include <string>

#include "message/html_sanitize.h"
#include "ui/widgets/long_runs.h"

namespace qm {
namespace {

const std::string kZwsp = "\xE2\x80\x8B";

std::string Without(std::string s, const std::string& what) {
  for (size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
  return s;
}

// The longest run of characters (not bytes) between blanks and breaks.
size_t LongestRun(const std::string& s) {
  size_t longest = 0, run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, kZwsp.size(), kZwsp) == 0) {
      run = 0;
      i += kZwsp.size() - 1;
    } else if (s[i] == ' ' || s[i] == '\n') {
      run = 0;
    } else if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      longest = std::max(longest, ++run);
    }
  }
  return longest;
}

TEST(LongRunsTest, PlainTextGetsBreaksOnlyInLongRunsAndNeverInsideACharacter) {
  struct Case {
    const char* name;
    std::string text;
    size_t breaks;
  } cases[] = {
      {"short words", "a few short words\nand a line", 0},
      {"exactly the limit", std::string(10, 'x'), 0},
      {"one over", std::string(11, 'x'), 1},
      {"blanks reset the count", std::string(9, 'x') + " " + std::string(9, 'x'), 0},
      {"three runs' worth", std::string(30, 'y'), 2},
      {"two-byte characters count once", std::string() + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 0},
      {"four-byte characters", [] { std::string s; for (int i = 0; i < 25; ++i) s += "\xF0\x9F\x98\x80"; return s; }(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = BreakLongRuns(c.text, 10);
    EXPECT_EQ(Without(out, kZwsp), c.text);
    EXPECT_EQ((out.size() - c.text.size()) / kZwsp.size(), c.breaks);
    EXPECT_LE(LongestRun(out), 10u);
  }
}

TEST(LongRunsTest, HtmlKeepsTagsReferencesAndStylesWhole) {
  const std::string url(50, 'u');
  const std::string html = "<p><a href=\"http://x/" + url + "\" title='a>b'>" + std::string(25, 'z') +
                           "</a>&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;</p>"
                           "<style>p{font-family:" + std::string(40, 'f') + "}</style><p>" + std::string(5, 'k') + "</p>";
  const std::string out = BreakLongRunsInHtml(html, 10);
  EXPECT_EQ(Without(out, kZwsp), html);
  // The tag with its long value and the style stay as they were.
  EXPECT_NE(out.find("<a href=\"http://x/" + url + "\" title='a>b'>"), std::string::npos);
  EXPECT_NE(out.find("font-family:" + std::string(40, 'f')), std::string::npos);
  // Twelve references are twelve characters: one break, between two of them.
  EXPECT_NE(out.find("&amp;" + kZwsp + "&amp;"), std::string::npos);
  EXPECT_EQ(out.find("&am" + kZwsp), std::string::npos);
  // 25 characters of text get two breaks.
  EXPECT_NE(out.find(std::string(10, 'z') + kZwsp + std::string(10, 'z') + kZwsp + std::string(5, 'z')),
            std::string::npos);
}

TEST(LongRunsTest, LongBodiesAreCutWithTheNoteAndSplitForQuoting) {
  // A cut that falls inside a two-byte character keeps the character whole.
  const StringList body = {"first", std::string(5, 'a') + "\xC3\xA9" + "bbb"};
  StringList shown = LinesForDisplay(body, 12);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], "first");
  EXPECT_EQ(shown[1], "aaaaa");
  EXPECT_EQ(shown[3], kTextCutShortNote);
  EXPECT_EQ(LinesForDisplay(body, 1000), body);

  // A line of a run too long for the layout: invisible breaks on display,
  // lines of its own for an editor, the same text either way.
  const std::string run(2 * kLongestUnbrokenRun + 5, 'q');
  StringList display = LinesForDisplay({run});
  ASSERT_EQ(display.size(), 1u);
  EXPECT_EQ(Without(display[0], kZwsp), run);
  StringList quoted = LinesForQuoting({"hello", run});
  ASSERT_EQ(quoted.size(), 4u);
  EXPECT_EQ(quoted[1].size(), kLongestUnbrokenRun);
  EXPECT_EQ(quoted[1] + quoted[2] + quoted[3], run);
  EXPECT_EQ(WithoutAddedBreaks(QString::fromUtf8(display[0].c_str())).toStdString(), run);
}

}  // namespace
}  // namespace qm
