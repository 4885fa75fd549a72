// Every fixed colour of the windows reads at 4.5:1 or better on the
// desktop's light palette and on a dark one; the user's own colours stay.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>

#include "shell/app_paths.h"
#include "shell/ini_file.h"
#include "test_support/temp_dir.h"
#include "transport/task_ui.h"
#include "ui/rules/rules_list.h"
#include "ui/tasks/tasks_progress.h"
#include "ui/viewer/message_viewer_frame.h"
#include "ui/widgets/html_display.h"
#include "ui/widgets/theme_colours.h"
#include "ui/window_catalogue.h"

namespace qm {
namespace {

struct NamedPalette {
  const char* name;
  QPalette palette;
};

// The light palette is the style's standard one and the dark one comes from DarkPalette(); the
// name only labels failure messages.
std::vector<NamedPalette> Palettes() { return {{"light", QApplication::style()->standardPalette()}, {"dark", DarkPalette()}}; }

// Tests here replace the application palette, so SetUp saves it and TearDown puts it back, keeping
// one test's palette out of the next; paths point at a fresh temporary directory so written
// options stay within the test.
class ThemeColoursTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = QApplication::palette();
    InitialisePaths(dir_.path());
  }
  void TearDown() override {
    QApplication::setPalette(saved_);
    ReleaseSettings();
  }

  // Each run of text in the document against the widget's own background.
  static void ExpectDocumentReadable(const QTextDocument* doc, const QPalette& palette, const std::string& where) {
    // Each fragment with text is checked against its own background brush, or against the
    // palette's Base when it sets none.
    const QColor base = palette.color(QPalette::Base);
    int runs = 0;
    for (QTextBlock b = doc->begin(); b != doc->end(); b = b.next()) {
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Whitespace-only fragments are skipped, as a blank has no colour to read.
        if (f.text().trimmed().isEmpty()) continue;
        const QTextCharFormat format = f.charFormat();
        // NoBrush means the format sets no colour, so the widget palette's Text is what gets
        // drawn.
        const QColor fg = format.foreground().style() == Qt::NoBrush ? palette.color(QPalette::Text)
                                                                      : format.foreground().color();
        const QColor bg = format.background().style() == Qt::NoBrush ? base : format.background().color();
        EXPECT_GE(ContrastRatio(fg, bg), kReadableContrast)
            << where << ": \"" << f.text().toStdString() << "\" " << fg.name().toStdString() << " on "
            << bg.name().toStdString();
        ++runs;
      }
    }
    // Requiring at least one checked run stops an empty document from passing with no check made.
    EXPECT_GT(runs, 0) << where;
  }

  class TempDir dir_;
  QPalette saved_;
};

TEST(ContrastRatioTest, KnownPairsAndNudging) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 0.01);
  // Mid grey #777 on white comes out near 4.48, just under 4.5, so it would fail the readable
  // threshold.
  EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.02);
  const struct {
    QColor colour, background;
    // Whether ReadableOn must return the colour untouched; the rest must come back changed yet
    // readable.
    bool unchanged;
  } cases[] = {
      {QColor(0, 0, 255), Qt::white, true},                 // blue on white already reads
      {QColor(255, 0, 0), Qt::white, false},                // red on white does not (4.0)
      {QColor(0, 0, 0x80), QColor(0x2B, 0x2B, 0x2E), false}, // navy on dark
      {Qt::black, QColor(0x1E, 0x1E, 0x21), false},
      {QColor(255, 0, 255), QColor(255, 255, 0), false},    // magenta on the rules' yellow
      {Qt::white, QColor(0x80, 0x80, 0x80), false},         // mid grey: goes darker, the side with room
  };
  for (const auto& c : cases) {
    const QColor got = ReadableOn(c.colour, c.background);
    EXPECT_GE(ContrastRatio(got, c.background), kReadableContrast) << c.colour.name().toStdString();
    EXPECT_EQ(got == c.colour, c.unchanged) << c.colour.name().toStdString();
    // Hue is compared only for changed, saturated colours, since a grey has no hue to keep; 3
    // degrees of drift is allowed.
    if (!c.unchanged && c.colour.hslSaturation() > 0) {
      EXPECT_NEAR(got.hslHue(), c.colour.hslHue(), 3);
    }
  }
  EXPECT_FALSE(IsDarkPalette(QApplication::style()->standardPalette()));
  EXPECT_TRUE(IsDarkPalette(DarkPalette()));
}

TEST_F(ThemeColoursTest, ViewerHeaderQuotesAndLinksReadOnBothPalettes) {
  for (const NamedPalette& np : Palettes()) {
    QApplication::setPalette(np.palette);
    // A new frame is built after each palette change so it starts from that palette.
    TfraMessageViewer frame(nullptr, true);
    cMailMessage m;
    InitMessage(m);
    m.Subject = "Figures";
    m.From = "Ann <ann@example.org>";
    m.To = "bob@example.org";
    *m.Body = {"Plain line, see https://example.org/page", "> a quoted line", ">> a line quoted twice", "end"};
    frame.ApplySettings();
    frame.DisplayMessage(m);
    // Header labels are checked against the header pane's Window colour, the pane they sit on.
    const QColor pane = frame.pnlHeaders->palette().color(QPalette::Window);
    for (QLabel* label : frame.pnlHeaders->findChildren<QLabel*>())
      EXPECT_GE(ContrastRatio(label->palette().color(QPalette::WindowText), pane), kReadableContrast)
          << np.name << " " << label->objectName().toStdString();
    // The pane follows the theme: below 0.2 luminance exactly when the palette counts as dark.
    EXPECT_EQ(IsDarkPalette(np.palette), RelativeLuminance(pane) < 0.2) << np.name;
    ExpectDocumentReadable(frame.MsgViewer->document(), frame.MsgViewer->palette(), np.name);
  }
}

TEST_F(ThemeColoursTest, SendersHtmlKeepsItsLightPageOnADarkTheme) {
  QApplication::setPalette(DarkPalette());
  TfraMessageViewer frame(nullptr, true);
  frame.ApplySettings();
  cMailMessage html;
  InitMessage(html);
  html.IsHTML = true;
  *html.Body = {"<html><body><p style=\"color:#333333\">Grey newsletter text</p>",
                "<p>Plain paragraph and <a href=\"https://example.org/\">a link</a></p></body></html>"};
  frame.DisplayMessage(html);
  // On a dark theme the sender's HTML still gets a white page, so its own dark text stays
  // readable.
  EXPECT_EQ(frame.MsgViewer->palette().color(QPalette::Base), QColor(Qt::white));
  ExpectDocumentReadable(frame.MsgViewer->document(), frame.MsgViewer->palette(), "html");
  // The next plain message is on the theme's page again.
  cMailMessage plain;
  InitMessage(plain);
  *plain.Body = {"Plain text"};
  frame.DisplayMessage(plain);
  // The switch is per message: a plain message right after goes back to the dark theme's Base.
  EXPECT_EQ(frame.MsgViewer->palette().color(QPalette::Base), DarkPalette().color(QPalette::Base));
  ExpectDocumentReadable(frame.MsgViewer->document(), frame.MsgViewer->palette(), "plain");
}

TEST_F(ThemeColoursTest, LightLooksAsDesignedWhereItAlreadyRead) {
  QApplication::setPalette(QApplication::style()->standardPalette());
  TfraMessageViewer frame(nullptr, true);
  frame.ApplySettings();
  // On the light palette each header colour is the exact designed value, not one nudged by
  // ReadableOn.
  EXPECT_EQ(frame.pnlHeaders->palette().color(QPalette::Window), QColor(0xEF, 0xEF, 0xEF));
  EXPECT_EQ(frame.lblSubject->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
  EXPECT_EQ(frame.lblFrom->palette().color(QPalette::WindowText), QColor(0x80, 0, 0x80));
  EXPECT_EQ(frame.lblTo->palette().color(QPalette::WindowText), QColor(0, 0, 0xFF));
  EXPECT_EQ(frame.MsgViewer->palette().color(QPalette::Base), QColor(Qt::white));
  // False asks for the colours of a row that is not selected.
  const RuleRowColours rules = RuleRowColoursFor(QApplication::palette(), false);
  EXPECT_EQ(rules.field, QColor(0, 128, 0));
  EXPECT_EQ(rules.action, QColor(0, 0, 255));
}

TEST_F(ThemeColoursTest, UserColoursStayAsSetEvenWhenDark) {
  QApplication::setPalette(DarkPalette());
  // Colours are stored as 0x00BBGGRR, so 0x332211 reads as red 0x11, green 0x22, blue 0x33, and
  // 0xCCFFFF as red 0xFF, green 0xFF, blue 0xCC; they are written before the frame is made so
  // ApplySettings finds them.
  OptionsIni->WriteInteger("Colours", "SubjectField", 0x332211);
  OptionsIni->WriteInteger("Colours", "PreviewPaneBackground", 0xCCFFFF);
  OptionsIni->WriteInteger("Colours", "HeaderPaneBackground", 0xEEEEEE);
  TfraMessageViewer frame(nullptr, true);
  frame.ApplySettings();
  // A user colour is kept even though a dark palette is active.
  EXPECT_EQ(frame.lblSubject->palette().color(QPalette::WindowText), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(frame.MsgViewer->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xCC));
  // Stock colours on the user's light panes still read.
  EXPECT_GE(ContrastRatio(frame.MsgViewer->palette().color(QPalette::Text), QColor(0xFF, 0xFF, 0xCC)), kReadableContrast);
  EXPECT_GE(ContrastRatio(frame.lblFromCaption->palette().color(QPalette::WindowText), QColor(0xEE, 0xEE, 0xEE)),
            kReadableContrast);
}

TEST_F(ThemeColoursTest, RulesListWordsReadSelectedAndNot) {
  for (const NamedPalette& np : Palettes()) {
    for (bool selected : {false, true}) {
      // Every word colour of a rule row is checked against that row's background, for both
      // selection states on both palettes.
      const RuleRowColours c = RuleRowColoursFor(np.palette, selected);
      for (const QColor& fg : {c.plain, c.field, c.comparison, c.criteria, c.action})
        EXPECT_GE(ContrastRatio(fg, c.background), kReadableContrast)
            << np.name << (selected ? " selected " : " ") << fg.name().toStdString();
    }
  }
}

TEST_F(ThemeColoursTest, TaskLogColoursReadOnBothPalettes) {
  for (const NamedPalette& np : Palettes()) {
    QApplication::setPalette(np.palette);
    TfrmTasksProgress window;
    // One line for each of the three log colours, so each is checked against the log's background.
    window.AppendLogLine("Connecting to pop.example.org", kLogBlack);
    window.AppendLogLine("Received 3 messages", kLogGreen);
    window.AppendLogLine("Sending 1 message", kLogBlue);
    ExpectDocumentReadable(window.edtLog->document(), window.edtLog->palette(), np.name);
  }
}

// Saves and restores the application palette around the window catalogue, as the test below
// switches palettes.
class WindowLabelsContrastTest : public ::testing::Test, public CatalogueFixture {
 protected:
  void SetUp() override {
    saved_ = QApplication::palette();
    SetUpCatalogue();
  }
  void TearDown() override {
    QApplication::setPalette(saved_);
    TearDownCatalogue();
  }
  QPalette saved_;
};

// What a label is drawn on: the nearest widget that fills its background.
QColor DrawnOn(QWidget* w) {
  // Walks up from the widget to the first ancestor that paints its own background, or to the
  // window, and takes that widget's background-role colour.
  for (QWidget* p = w; p; p = p->parentWidget())
    if (p->autoFillBackground() || p->isWindow()) return p->palette().color(p->backgroundRole());
  // Used only if the walk finds no such widget: the widget's own Window colour.
  return w->palette().color(QPalette::Window);
}

TEST_F(WindowLabelsContrastTest, EveryLabelOfEveryWindowReadsOnBothPalettes) {
  std::vector<std::string> faint;
  // Faint labels are collected across both palettes and every window page, so one failure lists
  // them all.
  for (const NamedPalette& np : Palettes()) {
    QApplication::setPalette(np.palette);
    ForEachWindowPage([&](QWidget* window, const std::string& where) {
      for (QLabel* label : window->findChildren<QLabel*>()) {
        // Hidden, disabled and blank labels are skipped.
        if (!label->isVisible() || !label->isEnabled() || label->text().trimmed().isEmpty()) continue;
        // The label's foreground role is used, so a label drawn in a role other than WindowText is
        // judged by the colour it actually uses.
        const QColor fg = label->palette().color(label->foregroundRole());
        const QColor bg = DrawnOn(label);
        if (ContrastRatio(fg, bg) < kReadableContrast)
          faint.push_back(std::string(np.name) + " " + where + ": \"" + label->text().left(30).toStdString() + "\" " +
                          fg.name().toStdString() + " on " + bg.name().toStdString());
      }
    });
  }
  std::string all;
  for (const std::string& f : faint) all += f + "\n";
  EXPECT_TRUE(faint.empty()) << all;
}

}  // namespace
}  // namespace qm
