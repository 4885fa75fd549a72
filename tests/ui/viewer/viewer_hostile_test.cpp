// Received mail built to freeze or trick the viewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <functional>
#include <string>

#include "message/html_sanitize.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "test_support/temp_dir.h"
#include "ui/test_support_ui.h"
#include "ui/viewer/plain_png.h"
#include "ui/viewer/attachment_pane.h"
#include "ui/widgets/html_display.h"
#include "ui/widgets/long_runs.h"
#include "ui/viewer/message_viewer_frame.h"
#include "ui/widgets/open_link.h"
#include "ui/widgets/qt_text.h"

namespace qm {
namespace {

// Each test gets settings in a fresh temporary folder, released again in TearDown.
class ViewerHostileTest : public ::testing::Test {
 protected:
  void SetUp() override { InitialisePaths(dir.path()); }
  void TearDown() override { ReleaseSettings(); }

  // Only the body is set; no Headers and no To.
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
  // Depth rises only through tables, so a table inside a plain frame inside a table counts as 2.
  // The cell count is rows × columns of a single table, and the largest is kept.
  for (QTextFrame* child : frame->childFrames()) {
    int d = depth;
    if (auto* table = qobject_cast<QTextTable*>(child)) {
      d = depth + 1;
      deepest = std::max(deepest, d);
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
  // A default-built HtmlDisplayLimits holds the caps compared against below; the 300x300 case
  // alone has 90,000 cells.
  HtmlDisplayLimits limits;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfraMessageViewer frame;
    frame.resize(500, 400);
    frame.DisplayMessage(HtmlMessage(c.html));
    QTextDocument* doc = frame.MsgViewer->document();
    int deepest = 0;
    int most_cells = 0;
    TableShape(doc->rootFrame(), 0, deepest, most_cells);
    EXPECT_LE(deepest, limits.max_table_depth);
    EXPECT_LE(most_cells, limits.max_table_cells);
    // The innermost text must survive however the caps reshaped the document.
    EXPECT_TRUE(doc->toPlainText().contains(c.text));
    frame.ClearMessage();
  }
}

// One line of megabytes without a blank took the layout minutes: a body
// past the cut ends in the note, the text shown is the message's, and a copy
// carries no invisible breaks. HTML, and plain text with links scanned or not.
TEST_F(ViewerHostileTest, ALineOfMegabytesShowsAtOnceAndCopiesAsItIs) {
  // 1,100,000 characters with no space anywhere.
  const std::string run(1'100'000, 'x');
  for (bool html : {false, true}) {
    for (bool scan : {false, true}) {
      if (html && scan) continue;  // links are scanned in plain text only
      SCOPED_TRACE(std::string(html ? "html" : "plain") + (scan ? ", links scanned" : ""));
      // With no options loaded, the case is skipped.
      if (!OptionsIni) continue;
      OptionsIni->WriteBool("Options", "ScanForLinks", scan);
      cMailMessage m = HtmlMessage(html ? "<p>" + run + "</p>" : run);
      m.IsHTML = html;
      TfraMessageViewer frame;
      frame.resize(500, 400);
      frame.show();
      frame.DisplayMessage(m);
      frame.MsgViewer->document()->size();  // lays it out
      frame.MsgViewer->selectAll();
      frame.MsgViewer->copy();
      const QString copied = QApplication::clipboard()->text();
      // Character 0x200B must not appear in the copy in any of the three runs.
      EXPECT_FALSE(copied.contains(QChar(0x200B)));
      if (html) {
        // HTML keeps all 1,100,000 characters. Plain text is cut to kMostShownTextBytes and ends
        // with the cut-short note.
        EXPECT_EQ(copied.count('x'), 1'100'000);
      } else {
        EXPECT_TRUE(copied.startsWith(QString(1000, 'x')));
        EXPECT_TRUE(copied.trimmed().endsWith(QString::fromUtf8(kTextCutShortNote)));
        EXPECT_EQ(copied.count('x'), static_cast<int>(kMostShownTextBytes));
      }
      frame.ClearMessage();
      FreeMessage(m);
    }
  }
}

TEST_F(ViewerHostileTest, OrdinaryHtmlMailIsMended) {
  TfraMessageViewer frame;
  // The style sheet sits inside HTML comment markers, and the preheader is hidden with
  // display:none.
  frame.DisplayMessage(HtmlMessage(
      "<html><head><style><!--\n.big { font-weight: bold; }\n--></style></head><body>"
      "<div style=\"display:none\">Preheader you should not see</div><p class=\"big\">Hello</p></body></html>"));
  QTextDocument* doc = frame.MsgViewer->document();
  // Text hidden by display:none never reaches the document.
  EXPECT_FALSE(doc->toPlainText().contains("Preheader"));
  QTextCursor at = doc->find("Hello");
  ASSERT_FALSE(at.isNull());
  // The commented style sheet applies.
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
  frame.ClearMessage();
}

// Answers the next question box with Yes or No and keeps its text.
void AnswerNextQuestion(bool yes, QString& asked) {
  // The handler runs on the next modal window, and asked is captured by reference, so the caller's
  // string must outlive that window. A failing ASSERT inside the lambda returns from the lambda
  // only.
  WhenModalOpens([&asked, yes](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    asked = box->text();
    box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
  });
}

TEST_F(ViewerHostileTest, DecodedImagesStayWithinABudgetPerMessage) {
  // 9 megapixels each, a few kilobytes as PNG.
  const QByteArray png = PlainPng(3000, 3000);
  const QByteArray small_png = PlainPng(10, 10);
  ASSERT_FALSE(png.isEmpty());
  const std::string data_big = "data:image/png;base64," + png.toBase64().toStdString();
  const std::string data_small = "data:image/png;base64," + small_png.toBase64().toStdString();

  cMailMessage m = HtmlMessage("");
  std::string html = "<html><body>";
  // Five 9 MP PNGs are attached and shown through cid: addresses named after their files, 45 MP in
  // all.
  for (int i = 1; i <= 5; ++i) {
    std::string file = dir.path() + "img" + std::to_string(i) + ".png";
    WriteFileAtomically(file, png.toStdString());
    AddAttachment(m, file);
    html += "<img src=\"cid:img" + std::to_string(i) + ".png\">";
  }
  // The sixth goes past 50 megapixels; the small one after it still fits.
  html += "<img src=\"" + data_big + "\"><img src=\"" + data_small + "\"></body></html>";
  *m.Body = {html};
  TfraMessageViewer frame;
  frame.resize(400, 300);
  frame.show();
  frame.DisplayMessage(m);
  // The display decodes images through layout and event processing before their sizes are read.
  QTextDocument* doc = frame.MsgViewer->document();
  doc->size();
  QApplication::processEvents();
  auto shown = [&](const std::string& url) {
    return doc->resource(QTextDocument::ImageResource, QUrl(Q(url))).value<QImage>().size();
  };
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(shown("cid:img" + std::to_string(i) + ".png"), QSize(3000, 3000)) << i;
  // The large data: image is the one over budget and does not show at 3000x3000; the 10x10 one
  // after it still does.
  EXPECT_NE(shown(data_big), QSize(3000, 3000));
  EXPECT_EQ(shown(data_small), QSize(10, 10));
  EXPECT_EQ(frame.MsgViewer->images_over_budget(), 1);
  EXPECT_LE(frame.MsgViewer->image_pixels(), THtmlDisplay::kMaxImagePixels);

  // The next message has a budget of its own.
  frame.DisplayMessage(HtmlMessage("<img src=\"" + data_big + "\">"));
  frame.MsgViewer->document()->size();
  EXPECT_EQ(frame.MsgViewer->document()->resource(QTextDocument::ImageResource, QUrl(Q(data_big))).value<QImage>().size(),
            QSize(3000, 3000));
  frame.ClearMessage();
}

TEST_F(ViewerHostileTest, OpeningARunnableAttachmentAsksNamingItsRealNameAndType) {
  // The question must spell out the name's special character as <U+202E>, and it must also name
  // the file's real kind, a desktop entry.
  std::string file = dir.path() + "Invoice \xE2\x80\xAE" "fdp.desktop";
  WriteFileAtomically(file, "[Desktop Entry]\nType=Application\nExec=sh -c true\n");
  std::string letter = dir.path() + "letter.txt";
  WriteFileAtomically(letter, "Dear Ann");
  TAttachmentPane pane;
  // First No, then Yes: the return value follows the answer, and both times the text names the
  // file, its kind and its MIME type.
  for (bool yes : {false, true}) {
    QString asked;
    AnswerNextQuestion(yes, asked);
    EXPECT_EQ(pane.ConfirmOpenRunnable(file), yes);
    EXPECT_TRUE(asked.contains("Invoice <U+202E>fdp.desktop")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("desktop entry")) << asked.toStdString();
    EXPECT_TRUE(asked.contains("application/x-desktop")) << asked.toStdString();
  }
  // An ordinary file opens without a question.
  EXPECT_TRUE(pane.ConfirmOpenRunnable(letter));
}

// A browser stand-in that writes its arguments to a file, one a line.
std::string FakeBrowser(const std::string& dir) {
  std::string script = dir + "browser.sh";
  std::string out = dir + "browser.out";
  // The script writes to a .part file and renames it, so the output file appears only when
  // complete; mode 0755 makes it runnable. The options then point the custom browser at the
  // script.
  WriteFileAtomically(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".part' && mv '" + out +
                                  ".part' '" + out + "'\n");
  ::chmod(script.c_str(), 0755);
  OptionsIni->WriteBool("Browser", "UseCustom", true);
  OptionsIni->WriteString("Browser", "Path", script);
  return out;
}

// What the browser was given, "" when it was not started within a while.
std::string BrowserGot(const std::string& out, int ms = 1500) {
  // Waits up to ms for the output, then removes the file so the next check starts clean.
  WaitUntil([&] { return FileExists(out); }, ms);
  std::string got = FileExists(out) ? ReadFileBytes(out) : "";
  ::unlink(out.c_str());
  return got;
}

TEST_F(ViewerHostileTest, OnlyWebLinksOpenOtherSchemesAskFilesNever) {
  std::string out = FakeBrowser(dir.path());
  TfraMessageViewer frame;
  // A web link goes to the browser as its only argument.
  frame.MsgViewerLinkClick("https://example.org/a?b=1");
  EXPECT_EQ(BrowserGot(out, 5000), "https://example.org/a?b=1\n");

  // Local files: refused, and said so with the target.
  for (const char* link : {"file:///etc/passwd", "/etc/passwd", "--new-window=file:///x", "-remote"}) {
    SCOPED_TRACE(link);
    QString shown;
    // The box is closed without an answer, and the text of its label named qt_msgbox_label must
    // contain the refused link.
    WhenModalOpens([&](QWidget* w) {
      shown = w->findChild<QLabel*>("qt_msgbox_label") ? w->findChild<QLabel*>("qt_msgbox_label")->text() : "";
      w->close();
    });
    frame.MsgViewerLinkClick(link);
    EXPECT_TRUE(shown.contains(link)) << shown.toStdString();
    // No output within 300 ms means the browser was not started.
    EXPECT_EQ(BrowserGot(out, 300), "");
  }

  // Whoever calls it, nothing that reads as a switch reaches the browser.
  EXPECT_FALSE(OpenLinkWithBrowser("-remote"));
  // A direct call with "-remote" is refused and starts nothing.
  EXPECT_EQ(BrowserGot(out, 300), "");

  // Another scheme: asked first, naming the target; only Yes opens it.
  for (bool yes : {false, true}) {
    QString asked;
    AnswerNextQuestion(yes, asked);
    frame.MsgViewerLinkClick("ssh://admin@host.example");
    EXPECT_TRUE(asked.contains("ssh://admin@host.example")) << asked.toStdString();
    // Only the Yes answer starts the browser, which gets the full ssh address.
    EXPECT_EQ(BrowserGot(out, yes ? 5000 : 300), yes ? "ssh://admin@host.example\n" : "");
  }
}

TEST_F(ViewerHostileTest, HoveringALinkShowsItsTargetAndMarksADifferentHost) {
  QMainWindow window;
  auto* frame = new TfraMessageViewer(&window);
  window.setCentralWidget(frame);
  // statusBar() creates the status bar, where the hovered target is read from.
  window.statusBar();
  window.resize(600, 400);
  window.show();
  frame->DisplayMessage(HtmlMessage("<p><a href=\"https://evil.example/login\">www.mybank.example</a></p>"
                                    "<p><a href=\"https://mybank.example/help\">Help pages</a></p>"));
  auto hover = [&](const QString& text) {
    QTextCursor found = frame->MsgViewer->document()->find(text);
    EXPECT_FALSE(found.isNull());
    QTextCursor at(frame->MsgViewer->document());
    // The mouse goes to the middle character of the link text, so it lands on the link.
    at.setPosition(found.selectionStart() + static_cast<int>(text.size()) / 2);
    QTest::mouseMove(frame->MsgViewer->viewport(), frame->MsgViewer->cursorRect(at).center());
    QApplication::processEvents();
    return window.statusBar()->currentMessage().toStdString();
  };
  std::string bad = hover("www.mybank.example");
  // The text names one host and the target another, so the status starts with Caution: and shows
  // the real target; a link whose text is not an address shows only its target.
  EXPECT_EQ(bad.rfind("Caution:", 0), 0u) << bad;
  EXPECT_NE(bad.find("https://evil.example/login"), std::string::npos) << bad;
  EXPECT_EQ(hover("Help pages"), "https://mybank.example/help");
  frame->ClearMessage();
}

}  // namespace
}  // namespace qm
