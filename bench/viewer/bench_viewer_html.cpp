// Showing a message in the viewer, laid out and painted, for HTML shapes that
// used to freeze the window, next to a plain-text message. Goal: no shape
// keeps the window busy longer than 200 ms; the ratio is the plain message's
// time over the shape's, so the goal is the plain time over 200 ms.
#include <QApplication>
#include <QTextDocument>
#include <algorithm>
#include <functional>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/mail_message.h"
#include "ui/widgets/html_display.h"
#include "ui/viewer/message_viewer_frame.h"

using namespace qm;

namespace {

constexpr int kRounds = 5;
constexpr double kMostMs = 200;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

cMailMessage Message(const StringList& body, bool html) {
  cMailMessage m;
  InitMessage(m);
  m.Subject = "Figures";
  m.From = "Ann <ann@example.org>";
  m.To = "bob@example.org";
  m.IsHTML = html;
  *m.Body = body;
  return m;
}

std::string Newsletter() {
  std::string row = "<tr><td style=\"font-family: 'Segoe UI', Arial, sans-serif; padding: 8px\" nowrap>"
                    "<a href=\"https://example.org/item\">Item</a> with a short text about it</td>"
                    "<td><table><tr><td><b>Price</b></td><td>12.00</td></tr></table></td></tr>";
  return "<html><head><style><!--\n.x { color: #333; }\n--></style></head><body>"
         "<div style=\"display:none\">Preheader</div><table><tr><td><table><tr><td><table>" +
         Repeat(row, 40) + "</table></td></tr></table></td></tr></table></body></html>";
}

double ShowMs(TfraMessageViewer& frame, const std::function<cMailMessage()>& message) {
  std::vector<double> rounds;
  for (int i = 0; i < kRounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    cMailMessage m = message();
    frame.DisplayMessage(m);
    frame.MsgViewer->document()->size();  // the whole layout
    frame.MsgViewer->viewport()->grab();  // and a paint
    QApplication::processEvents();
    rounds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // The frame owns the shown lists and frees them: every round gets fresh ones.
    frame.ClearMessage();
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Measured without a display, like the list benchmark.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string tmpl = SystemTempDir() + "bench-viewer-XXXXXX";
  if (!mkdtemp(tmpl.data())) return 1;
  InitialisePaths(tmpl + "/");
  TfraMessageViewer frame;
  frame.resize(800, 600);
  frame.show();

  StringList plain;
  for (int i = 0; i < 60; ++i) plain.push_back("Line " + std::to_string(i) + " of a plain message, see https://example.org/");
  auto make = [](std::string html) { return [html] { return Message({html}, true); }; };
  struct Shape {
    const char* name;
    std::function<cMailMessage()> message;
  } shapes[] = {
      {"nested_tables_26", make(Repeat("<table><tr><td>", 26) + "x" + Repeat("</td></tr></table>", 26))},
      {"nested_lists_3000", make(Repeat("<ul><li>item", 3000))},
      {"nested_inline_5000", make("<p>" + Repeat("<b><i><span>x", 5000) + "</p>")},
      {"nested_divs_20000", make(Repeat("<div>x", 20000))},
      {"table_300x300", make("<table>" + Repeat("<tr>" + Repeat("<td>cell</td>", 300) + "</tr>", 300) + "</table>")},
  };
  // The first display loads fonts and plugins: not part of any figure.
  ShowMs(frame, [&plain] { return Message(plain, false); });
  double plain_ms = ShowMs(frame, [&plain] { return Message(plain, false); });
  std::printf("plain message of %zu lines: median %.1f ms\n", plain.size(), plain_ms);
  for (const Shape& s : shapes) {
    double ms = ShowMs(frame, s.message);
    std::printf("%s: median %.1f ms (plain %.1f ms, at most %.0f ms)\n", s.name, ms, plain_ms, kMostMs);
    std::printf("BENCH|viewer_html_%s|%.1f|%.1f|plain message|ms|%.3f|>=%.3f\n", s.name, ms, plain_ms, plain_ms / ms,
                plain_ms / kMostMs);
  }
  // Ordinary mail: the pass against handing the markup to the display as it is.
  std::string letter = Newsletter();
  std::vector<double> raw;
  for (int i = 0; i < kRounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    frame.MsgViewer->setHtml(QString::fromStdString(letter));
    frame.MsgViewer->document()->size();
    frame.MsgViewer->viewport()->grab();
    QApplication::processEvents();
    raw.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(raw.begin(), raw.end());
  double letter_ms = ShowMs(frame, make(letter));
  std::printf("newsletter through the pass %.1f ms, as it is %.1f ms\n", letter_ms, raw[raw.size() / 2]);
  std::printf("BENCH|viewer_html_newsletter_pass|%.1f|%.1f|display as it is|ms|%.3f|>=0.800\n", letter_ms,
              raw[raw.size() / 2], raw[raw.size() / 2] / letter_ms);
  RemoveDirectoryTree(tmpl);
  return 0;
}
