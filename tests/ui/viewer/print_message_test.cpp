// Printing a message: the printed lines, the margins, and the text of a
// printed PDF as pdftotext reads it.
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/date_time.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "test_support/recording_error_sink.h"
#include "test_support/temp_dir.h"
#include "ui/viewer/print_message.h"

namespace qm {
namespace {

// Every field but CC is set, with a two-line body and a date with no time of day; each caller must
// pass the result to FreeMessage.
cMailMessage Sample() {
  cMailMessage msg;
  InitMessage(msg);
  msg.From = "Ann <ann@example.invalid>";
  msg.To = "bob@example.invalid";
  msg.Subject = "Quarterly figures";
  msg.Date = EncodeDate(2026, 3, 14);
  *msg.Body = {"Hello Bob,", "the figures are attached."};
  return msg;
}

TEST(PrintMessageTest, HeaderBlockAndAttachmentLines) {
  cMailMessage msg = Sample();
  // For this message the expected order is From, To, Subject, Date, a blank line and then the body
  // lines, so 4 + 1 + 2 = 7.
  StringList lines = PrintedLines(msg);
  ASSERT_EQ(lines.size(), 7u);  // four header lines, the blank line, two body lines
  EXPECT_EQ(lines[0], "From: Ann <ann@example.invalid>");
  EXPECT_EQ(lines[1], "To: bob@example.invalid");
  EXPECT_EQ(lines[2], "Subject: Quarterly figures");
  EXPECT_EQ(lines[3].rfind("Date: ", 0), 0u);
  // The search starts at index 6, just past "Date: ", and finds no further colon, so no hh:mm part
  // was printed.
  EXPECT_EQ(lines[3].find(':', 6), std::string::npos) << "midnight prints no time: " << lines[3];
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Hello Bob,");

  msg.CC = "carol@example.invalid";
  AddAttachment(msg, "/home/ann/reports/report.doc");
  AddAttachment(msg, "/tmp/chart.png");
  lines = PrintedLines(msg);
  // CC comes right after To, and each attachment gets a line between Date and the blank line: 5
  // headers + 2 attachments + 1 blank + 2 body lines = 10. Only the file name is printed, without
  // its folder.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[2], "CC: carol@example.invalid");
  EXPECT_EQ(lines[5], "Attachment 1 of 2: report.doc");
  EXPECT_EQ(lines[6], "Attachment 2 of 2: chart.png");
  EXPECT_EQ(lines[7], "");
  FreeMessage(msg);
}

TEST(PrintMessageTest, MarginsInMillimetres) {
  // The number is read as centimetres: "2.5" gives 25 mm and "1" gives 10 mm. Spaces around it are
  // ignored and 0 is accepted. A word, an empty string or a negative value all fall back to 10 mm.
  struct Case {
    const char* text;
    double mm;
  } cases[] = {{"2.5", 25.0}, {"1", 10.0}, {" 0 ", 0.0}, {"wide", 10.0}, {"", 10.0}, {"-3", 10.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(MarginMillimetres(c.text), c.mm) << c.text;
}

TEST(PrintMessageTest, PrintedPdfHoldsTheMessageText) {
  // pdftotext turns the printed PDF back into text; without it the test is skipped, not failed.
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  class TempDir dir;
  InitialisePaths(dir.path());
  // The top margin goes into the options before printing, so the page layout checked below must
  // hold 25 mm.
  OptionsIni->WriteString("Printing", "TopMargin", "2.5");
  cMailMessage msg = Sample();
  // A long body line is wrapped, not cut off.
  msg.Body->push_back(std::string(40, 'w') + " " + std::string(300, 'x') + " tailword");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = dir.path() + "message.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf));
  // PrintMessageOn prints into the QPrinter it is given and reports success; here that printer
  // writes a PDF into the temporary folder.
  ASSERT_TRUE(PrintMessageOn(printer, msg));
  EXPECT_NEAR(printer.pageLayout().margins(QPageLayout::Millimeter).top(), 25.0, 0.01);
  QProcess p;
  // With "-" as its output, pdftotext writes to standard output, which is read below; the wait is
  // capped at 20 s.
  p.start(pdftotext, {QString::fromStdString(pdf), "-"});
  ASSERT_TRUE(p.waitForFinished(20000));
  // The printing font may set "fi" as one ligature glyph; compare letters.
  const QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
  for (const char* expected : {"From: Ann <ann@example.invalid>", "To: bob@example.invalid",
                               "Subject: Quarterly figures", "Hello Bob,", "the figures are attached.", "tailword"})
    EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
  // Sample sets no CC, so no CC line may appear.
  EXPECT_FALSE(text.contains("CC:"));
  FreeMessage(msg);
  // This pairs with InitialisePaths above, so the next test reads its settings afresh.
  ReleaseSettings();
}

// The share of a printed page's pixels in clearly red ink, from the PDF as
// pdftoppm draws it; -1 when that cannot be told.
double RedShareOfPrintedPage(const std::string& dir, const cMailMessage& msg) {
  // The message is printed to a PDF, pdftoppm draws the page as page.png at 60 dpi, and the pixels
  // are counted; any failing step returns -1.
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  if (pdftoppm.isEmpty()) return -1;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = dir + "coloured.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf));
  if (!PrintMessageOn(printer, msg)) return -1;
  QProcess p;
  p.start(pdftoppm, {"-r", "60", "-png", "-singlefile", QString::fromStdString(pdf),
                     QString::fromStdString(dir + "page")});
  if (!p.waitForFinished(20000)) return -1;
  QImage page(QString::fromStdString(dir + "page.png"));
  if (page.isNull()) return -1;
  long red = 0, ink = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      QColor c = page.pixelColor(x, y);
      // A pixel with all three channels above 200 is paper, not ink, and is left out of both
      // counts.
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200) continue;
      ++ink;
      // Ink counts as red only when red is high and green and blue both stay low; a black glyph
      // has all three low and so counts as ink only.
      if (c.red() > 150 && c.green() < 110 && c.blue() < 110) ++red;
    }
  // A page with no ink gives 0 instead of dividing by zero; for example, 300 red pixels out of 400
  // inked give 0.75.
  return ink ? static_cast<double>(red) / static_cast<double>(ink) : 0.0;
}

TEST(PrintMessageTest, PrintsInTheColourOfTheChosenFont) {
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  class TempDir dir;
  InitialisePaths(dir.path());
  cMailMessage msg = Sample();
  // Red, stored with red in the low byte; bold so that the glyphs keep their ink.
  OptionsIni->WriteInteger("PrintingFont", "Colour", 0x0000FF);
  OptionsIni->WriteInteger("PrintingFont", "Size", 14);
  OptionsIni->WriteBool("PrintingFont", "Bold", true);
  // The main window font is black, so the second print, made without the custom font, should carry
  // no red at all.
  OptionsIni->WriteInteger("MainWindowFont", "Colour", 0);
  OptionsIni->WriteBool("Printing", "UseCustomFont", true);
  // With the custom printing font in use, more than half the ink must be red.
  EXPECT_GT(RedShareOfPrintedPage(dir.path(), msg), 0.5);
  // Without the custom font the main window's (black) font prints.
  OptionsIni->WriteBool("Printing", "UseCustomFont", false);
  EXPECT_EQ(RedShareOfPrintedPage(dir.path(), msg), 0.0);
  FreeMessage(msg);
  ReleaseSettings();
}

TEST(PrintMessageTest, WithoutAPrinterThePrintCanBeSavedAsPdf) {
  // Printing falls back to offering a PDF file only when the machine has no default printer.
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
  class TempDir dir;
  InitialisePaths(dir.path());
  ScopedErrorRecorder errors;
  cMailMessage msg = Sample();
  // The chooser can be replaced; its old value is kept here and put back at the end. The lambda
  // records every suggested path and returns answer, and an empty answer means the user cancelled.
  auto restore = PdfFileChooser();
  std::vector<std::string> suggested;
  std::string answer;
  PdfFileChooser() = [&](const std::string& s) {
    suggested.push_back(s);
    return answer;
  };
  // Cancelled: nothing written, nothing reported.
  PrintMessage(msg);
  ASSERT_EQ(suggested.size(), 1u);
  // The suggested file name is built from the subject.
  EXPECT_NE(suggested[0].find("Quarterly figures.pdf"), std::string::npos) << suggested[0];
  EXPECT_TRUE(errors.messages().empty());

  answer = dir.path() + "printed.pdf";
  PrintMessage(msg);
  ASSERT_TRUE(FileExists(answer));
  // A PDF file begins with "%PDF-", and no .part file may be left beside it.
  EXPECT_EQ(ReadFileBytes(answer).substr(0, 5), "%PDF-");
  EXPECT_FALSE(FileExists(answer + ".part"));
  EXPECT_TRUE(errors.messages().empty()) << errors.messages().front();

  // A rule's print does not ask; it reports the missing printer.
  PrintMessageForRule(msg);
  // The two PrintMessage calls made two suggestions; the count staying at two shows that the
  // rule's print opened no chooser.
  EXPECT_EQ(suggested.size(), 2u);
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_NE(errors.messages()[0].find("No printer is installed"), std::string::npos);

  // A folder that cannot take the file is reported.
  answer = dir.path() + "missing/printed.pdf";
  PrintMessage(msg);
  ASSERT_EQ(errors.messages().size(), 2u);
  // The third PrintMessage call names a folder that does not exist, which gives the second
  // recorded error.
  EXPECT_NE(errors.messages()[1].find("could not be saved as PDF"), std::string::npos) << errors.messages()[1];
  PdfFileChooser() = restore;
  FreeMessage(msg);
  ReleaseSettings();
}

TEST(PrintMessageTest, SavedTextIsHeadersBlankLineBody) {
  class TempDir dir;
  cMailMessage msg = Sample();
  *msg.Headers = {"From: Ann <ann@example.invalid>", "Subject: Quarterly figures"};
  // The text file takes its headers from the Headers list, not from the From and Subject fields,
  // and uses CRLF line ends with a blank line before the body.
  SaveMessageAsText(msg, dir.path() + "out.txt");
  EXPECT_EQ(ReadFileBytes(dir.path() + "out.txt"),
            "From: Ann <ann@example.invalid>\r\nSubject: Quarterly figures\r\n\r\nHello Bob,\r\n"
            "the figures are attached.\r\n");
  FreeMessage(msg);
}

}  // namespace
}  // namespace qm
