/*
 * Turns a message into plain text and prints it: PrintedLines builds the header and body lines,
 * and PrintMessageOn lays them out in a QTextDocument with the [Printing] margins and font and
 * paints it page by page. PrintMessage and PrintMessageForRule both go through Print, which moves
 * to the GUI thread with a blocking queued call when it runs elsewhere, and PrintOnUiThread then
 * picks the default printer. With no printer the interactive path offers a PDF file through the
 * replaceable PdfFileChooser, while the rule path only reports. SaveMessageAsText writes the raw
 * headers and body.
 */
#include "ui/viewer/print_message.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QThread>
#include <cstdio>
#include <cmath>

#include "platform/file_system.h"
#include "platform/locale_format.h"
#include "shell/app_paths.h"
#include "shell/font_settings.h"
#include "shell/report_error.h"
#include "ui/widgets/font_setting.h"
#include "ui/widgets/long_runs.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

namespace {

std::string DateLine(TDateTime dt) {
  std::string text = FormatShortDate(dt);
  double fraction = dt - std::floor(dt);
  if (std::fabs(fraction) > 1e-9) text += " " + FormatLongTime(dt);
  return text;
}

// The main window's font unless [Printing] UseCustomFont is set; without settings, a default
// FontDesc.
FontDesc PrintingFont() {
  FontDesc desc;
  bool custom = OptionsIni && OptionsIni->ReadBool("Printing", "UseCustomFont", false);
  if (OptionsIni) LoadFont(*OptionsIni, desc, custom ? "PrintingFont" : "MainWindowFont");
  return desc;
}

// Each margin defaults to the text "1.00", which parses to 1 cm.
std::string Setting(const char* key) {
  return OptionsIni ? OptionsIni->ReadString("Printing", key, "1.00") : std::string("1.00");
}

}  // namespace

StringList PrintedLines(const cMailMessage& msg) {
  StringList lines;
  lines.push_back("From: " + msg.From);
  lines.push_back("To: " + msg.To);
  if (!msg.CC.empty()) lines.push_back("CC: " + msg.CC);
  if (!msg.BCC.empty()) lines.push_back("BCC: " + msg.BCC);
  lines.push_back("Subject: " + msg.Subject);
  lines.push_back("Date: " + DateLine(msg.Date));
  // Numbered from 1, so three attachments give "Attachment 1 of 3: ..." through "Attachment 3 of
  // 3: ...", each reduced to its file name.
  if (msg.HasAttachments && msg.Attachments) {
    const size_t n = msg.Attachments->size();
    for (size_t i = 0; i < n; ++i)
      lines.push_back("Attachment " + std::to_string(i + 1) + " of " + std::to_string(n) + ": " +
                      ExtractFileName((*msg.Attachments)[i]));
  }
  lines.emplace_back();
  if (msg.Body) lines.insert(lines.end(), msg.Body->begin(), msg.Body->end());
  return lines;
}

double MarginMillimetres(const std::string& text) {
  QString t = Q(text).trimmed();
  bool ok = false;
  // A text the user's locale rejects is tried again with the C locale's point, so "1.5" still
  // gives 15 mm.
  double cm = QLocale::system().toDouble(t, &ok);
  if (!ok) cm = QLocale::c().toDouble(t, &ok);
  // Unparsable, infinite or negative values fall back to 1 cm; centimetres times 10 gives
  // millimetres.
  if (!ok || !std::isfinite(cm) || cm < 0) cm = 1.0;
  return cm * 10.0;
}

bool PrintMessageOn(QPrinter& printer, const cMailMessage& msg) {
  printer.setDocName(Q(msg.Subject));
  QMarginsF margins(MarginMillimetres(Setting("LeftMargin")), MarginMillimetres(Setting("TopMargin")),
                    MarginMillimetres(Setting("RightMargin")), MarginMillimetres(Setting("BottomMargin")));
  printer.setPageMargins(margins, QPageLayout::Millimeter);

  const FontDesc font = PrintingFont();
  QTextDocument doc;
  doc.setDefaultFont(ToQFont(font));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc.setDefaultTextOption(option);
  QString text;
  for (const std::string& line : PrintedLines(msg)) {
    // A line longer than kLongestUnbrokenRun goes through BreakLongRuns before the lines are
    // joined with newlines.
    text += Q(line.size() > kLongestUnbrokenRun ? BreakLongRuns(line) : line);
    text += QChar('\n');
  }
  doc.setPlainText(text);
  // With a negative colour the document keeps its default text colour.
  if (font.colour >= 0) {
    QTextCharFormat colour;
    colour.setForeground(ColourFromSetting(font.colour));
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(colour);
  }
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The printable area in device pixels at the printer's resolution becomes the document's page
  // size.
  const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QSizeF size(page.width(), page.height());
  // The document lays out in printer pixels so fonts keep their point size.
  doc.documentLayout()->setPaintDevice(&printer);
  doc.setPageSize(size);
  // At least one page, so an empty document still prints a page.
  const int pages = std::max(1, doc.pageCount());
  for (int p = 0; p < pages; ++p) {
    if (p > 0) printer.newPage();
    painter.save();
    // Each page shifts the painter up by p page heights and clips to that slice; page two (p=1)
    // draws document y from one height to two at the top of the sheet.
    painter.translate(0, -p * size.height());
    QRectF clip(0, p * size.height(), size.width(), size.height());
    doc.drawContents(&painter, clip);
    painter.restore();
  }
  painter.end();
  return true;
}

std::function<std::string(const std::string& suggested)>& PdfFileChooser() {
  // A static std::function, so tests can assign another; the default asks through a save dialog
  // over the active window and gives "" on cancel.
  static std::function<std::string(const std::string&)> chooser = [](const std::string& suggested) {
    return S(QFileDialog::getSaveFileName(QApplication::activeWindow(), "Save the print as PDF", Q(suggested),
                                          "PDF files (*.pdf)"));
  };
  return chooser;
}

namespace {

// No printer: the print goes to a PDF file of the user's choice, written
// beside it first and renamed into place.
void PrintToPdf(const cMailMessage& msg) {
  std::string name;
  // Slashes, backslashes and NUL in the subject become '_', so subject "a/b" suggests a_b.pdf in
  // the home folder; an empty subject gives Message.pdf.
  for (char c : msg.Subject) name += c == '/' || c == '\\' || c == '\0' ? '_' : c;
  if (name.empty()) name = "Message";
  const std::string path = PdfFileChooser()(S(QDir::homePath()) + "/" + name + ".pdf");
  if (path.empty()) return;
  // Printed to path.part and renamed only once printing succeeded and the file exists; on any
  // failure the partial file is removed and the error reported.
  const std::string partial = path + ".part";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Q(partial));
  if (!PrintMessageOn(printer, msg) || !FileExists(partial) || ::rename(partial.c_str(), path.c_str()) != 0) {
    RemoveFile(partial);
    ReportError(QuotedStr("The message \"" + msg.Subject + "\" could not be saved as PDF to " + path) +
                " has occured in PrintMessage ()");
  }
}

void PrintOnUiThread(const cMailMessage& msg, bool may_ask) {
  // A null default printer means none is installed.
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) {
    if (may_ask) {
      PrintToPdf(msg);
      return;
    }
    ReportError(QuotedStr("No printer is installed; the message \"" + msg.Subject +
                          "\" was not printed and stays in its mailbox") +
                " has occured in PrintMessage ()");
    return;
  }
  QPrinter printer(info, QPrinter::HighResolution);
  if (!PrintMessageOn(printer, msg))
    ReportError(QuotedStr("The printer " + S(info.printerName()) + " did not accept the message \"" + msg.Subject +
                          "\"") +
                " has occured in PrintMessage ()");
}

}  // namespace

namespace {

void Print(const cMailMessage& msg, bool offer_pdf) {
  if (QThread::currentThread() != qApp->thread()) {
    // The record is captured by value, and the blocking call waits until the GUI thread has
    // printed, because QPrinter and dialogs belong on that thread.
    cMailMessage copy = msg;
    QMetaObject::invokeMethod(
        qApp, [copy, offer_pdf] { PrintOnUiThread(copy, offer_pdf); }, Qt::BlockingQueuedConnection);
    return;
  }
  PrintOnUiThread(msg, offer_pdf);
}

}  // namespace

void PrintMessage(const cMailMessage& msg) { Print(msg, true); }

void PrintMessageForRule(const cMailMessage& msg) { Print(msg, false); }

void SaveMessageAsText(const cMailMessage& msg, const std::string& path) {
  StringList lines;
  // The headers exactly as stored, one empty line, then the body; a null list is simply left out.
  if (msg.Headers) lines = *msg.Headers;
  lines.emplace_back();
  if (msg.Body) lines.insert(lines.end(), msg.Body->begin(), msg.Body->end());
  SaveLinesToFile(path, lines);
}

}  // namespace qm
