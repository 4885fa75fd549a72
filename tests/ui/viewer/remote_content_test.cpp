// Remote images in received HTML: nothing leaves the machine until the user
// says so, for one message or for every message of one sender.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/remote_content_senders.h"
#include "test_support/temp_dir.h"
#include "ui/test_support_ui.h"
#include "ui/viewer/plain_png.h"
#include "ui/viewer/message_viewer_frame.h"
#include "ui/viewer/message_viewer_window.h"
#include "ui/viewer/print_message.h"
#include "ui/viewer/remote_image_loader.h"
#include "ui/widgets/html_display.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/remote_references.h"

namespace qm {
namespace {

// A web server on 127.0.0.1 that answers from a table of paths and keeps
// every request it was sent.
class TLoopbackWeb : public QObject {
 public:
  // One request as the server parsed it. head holds everything before the blank line, so tests can
  // check which headers the viewer sent.
  struct Request {
    QByteArray path;
    QByteArray head;  // request line and header lines
  };
  // Raw bytes for a path; empty: the connection stays open and silent.
  std::map<QByteArray, QByteArray> answers;
  // Paths answered one byte every 100 ms, for ever.
  std::map<QByteArray, bool> trickle;
  // Every parsed request in order of arrival; tests may clear it between cases.
  std::vector<Request> requests;

  TLoopbackWeb() {
    // Port 0 lets the system choose a free port, and Url reads the chosen port back from the
    // server.
    server_.listen(QHostAddress("127.0.0.1"), 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // Every pending connection is taken and its readyRead is routed to Read with the socket
      // pointer.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
      }
    });
  }

  QByteArray Url(const QByteArray& path) const {
    return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + path;
  }
  // The comparison is on the whole path including any query string, so "/huge.png?n=0" and
  // "/huge.png" are counted apart.
  int Count(const QByteArray& path) const {
    int n = 0;
    for (const Request& r : requests) n += r.path == path;
    return n;
  }

  // Content-Length is taken from body. Each extra header must end in CRLF, because it is placed
  // just before the Connection line.
  static QByteArray Ok(const QByteArray& body, const QByteArray& type = "image/png", const QByteArray& extra = "") {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n" + extra + "Connection: close\r\n\r\n" + body;
  }
  // The target may use any scheme, which lets tests offer the viewer redirects that leave HTTP.
  static QByteArray Redirect(const QByteArray& to) {
    return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }

 private:
  // Bytes are gathered per socket until a blank line ends the head. The path is the second
  // space-separated word of the request line, for example "/logo.png" from "GET /logo.png
  // HTTP/1.1".
  void Read(QTcpSocket* s) {
    // One request a connection, as every answer says "Connection: close".
    if (s->state() != QAbstractSocket::ConnectedState || s->property("answered").toBool()) {
      // Bytes that arrive after the answer, or on a socket that is closing, are read and thrown
      // away without a second answer.
      s->readAll();
      return;
    }
    QByteArray& pending = buffers_[s];
    pending += s->readAll();
    const int end = pending.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QByteArray head = pending.left(end);
    // The head and its blank line are removed from the buffer; any request body is never examined.
    pending.remove(0, end + 4);
    const QByteArray path = head.split(' ').value(1);
    requests.push_back({path, head});
    // The socket is marked before anything is written, so any later bytes on it take the branch
    // above.
    s->setProperty("answered", true);
    if (trickle.count(path)) {
      // The head promises 100000 bytes, but the body arrives one byte per 100 ms, so it never
      // completes during a test. The timer is a child of the socket and is destroyed with it.
      s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n");
      auto* drip = new QTimer(s);
      connect(drip, &QTimer::timeout, s, [s] { s->write("x"); });
      drip->start(100);
      return;
    }
    auto it = answers.find(path);
    // A path with no entry in answers gets an empty 404.
    const QByteArray answer = it == answers.end() ? QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                                               "Connection: close\r\n\r\n")
                                                  : it->second;
    if (answer.isEmpty()) return;  // silent
    s->write(answer);
    // The connection is closed after its one answer, in line with the Connection: close that the
    // built answers carry.
    s->disconnectFromHost();
  }

  QTcpServer server_;
  // Unparsed bytes for each socket, keyed by socket pointer.
  std::map<QTcpSocket*, QByteArray> buffers_;
};

class RemoteContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialisePaths(dir.path());
    // Tests change the loader's default limits; the copy kept here is written back in TearDown so
    // that one test's caps never reach the next.
    saved_limits_ = TRemoteImageLoader::DefaultLimits();
    // These are the three images the newsletter refers to: a 20x10 logo, a 1x1 pixel and a 4x4
    // background.
    web.answers["/logo.png"] = TLoopbackWeb::Ok(PlainPng(20, 10));
    web.answers["/pixel.gif"] = TLoopbackWeb::Ok(PlainPng(1, 1));
    web.answers["/bg.png"] = TLoopbackWeb::Ok(PlainPng(4, 4));
  }
  void TearDown() override {
    TRemoteImageLoader::DefaultLimits() = saved_limits_;
    ReleaseSettings();
  }

  // From and the matching From header both come from the argument, so tests can vary the sender to
  // exercise the per-sender list.
  cMailMessage HtmlMessage(const std::string& from, const std::string& html) {
    cMailMessage m;
    InitMessage(m);
    m.Subject = "This week's offers";
    m.From = from;
    m.To = "bob@example.org";
    m.IsHTML = true;
    *m.Body = {html};
    *m.Headers = {"From: " + from, "Subject: This week's offers"};
    return m;
  }

  // A newsletter: a logo with its alt text at a declared size, a tracking
  // pixel and a cell with a background image.
  std::string Newsletter() {
    return "<html><body><p><img src=\"" + web.Url("/logo.png").toStdString() +
           "\" alt=\"Shop logo\" width=\"600\" height=\"300\"></p>"
           "<img src=\"" + web.Url("/pixel.gif").toStdString() + "\" width=\"1\" height=\"1\">"
           "<table><tr><td style=\"background-image: url(" + web.Url("/bg.png").toStdString() +
           ")\">Offers</td></tr></table></body></html>";
  }

  // The images the display shows: each image's name and the size it was given.
  static std::vector<std::pair<QString, QSize>> ShownImages(THtmlDisplay* display) {
    std::vector<std::pair<QString, QSize>> out;
    QTextDocument* doc = display->document();
    // Asking for the size lays the document out before its images are read.
    doc->size();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        QTextCharFormat f = it.fragment().charFormat();
        if (!f.isImageFormat()) continue;
        QString name = f.toImageFormat().name();
        // The size is that of the image resource the document holds under the fragment's name.
        out.emplace_back(name, doc->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().size());
      }
    return out;
  }

  static bool Finished(TfraMessageViewer& frame) {
    // True once the frame has a loader and that loader reports it is done, within 8 s at most.
    return WaitUntil([&] { return frame.RemoteLoader() && frame.RemoteLoader()->IsFinished(); }, 8000);
  }

  static void Pump(int ms) { PumpFor(ms); }

  class TempDir dir;
  TLoopbackWeb web;
  RemoteFetchLimits saved_limits_;
};

TEST_F(RemoteContentTest, NothingIsFetchedUntilTheUserLoadsTheMessage) {
  TfraMessageViewer frame;
  frame.resize(700, 500);
  frame.show();
  frame.DisplayMessage(HtmlMessage("Shop <news@shop.example>", Newsletter()));
  // After 400 ms of event handling, the server must still have seen no request.
  Pump(400);
  EXPECT_TRUE(web.requests.empty());
  ASSERT_TRUE(frame.pnlRemoteContent->isVisible());
  EXPECT_EQ(frame.lblRemoteContent->text(), "Remote content in this message is blocked");
  EXPECT_EQ(frame.btnLoadRemoteContent->text(), "Load for this message");
  EXPECT_EQ(frame.btnAlwaysRemoteContent->text(), "Always for this sender");
  // Three references: the logo, the tracking pixel and the cell background.
  EXPECT_EQ(frame.MsgViewer->RemoteReferences().size(), 3u);
  // The logo is its alt text in a small frame, not a box of 600 x 300; the
  // tracking pixel is not there at all.
  auto images = ShownImages(frame.MsgViewer);
  // There is only one image fragment, the logo's placeholder; the background is not an image
  // fragment.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(images[0].first.startsWith(kBlockedScheme)) << images[0].first.toStdString();
  EXPECT_LT(images[0].second.height(), 60);
  EXPECT_LT(images[0].second.width(), 300);
  EXPECT_LT(frame.MsgViewer->document()->size().height(), 250);

  // Printing and a message window of its own ask for nothing either.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(Q(dir.path() + "printed.pdf"));
  // Printing and a separate message window both come before the click, so a fetch made by either
  // would show up in requests.
  EXPECT_TRUE(PrintMessageOn(printer, frame.ShownMessage()));
  auto* window = new TfrmMessageViewer;
  window->Viewer->DisplayMessage(HtmlMessage("Shop <news@shop.example>", Newsletter()));
  window->show();
  Pump(300);
  EXPECT_TRUE(window->Viewer->pnlRemoteContent->isVisible());
  window->close();
  EXPECT_TRUE(web.requests.empty());

  QTest::mouseClick(frame.btnLoadRemoteContent, Qt::LeftButton);
  ASSERT_TRUE(Finished(frame));
  EXPECT_FALSE(frame.pnlRemoteContent->isVisible());
  // Each of the three addresses is fetched exactly once.
  EXPECT_EQ(web.Count("/logo.png"), 1);
  EXPECT_EQ(web.Count("/pixel.gif"), 1);
  EXPECT_EQ(web.Count("/bg.png"), 1);
  images = ShownImages(frame.MsgViewer);
  // There are now two image fragments: the logo at its own 20x10 rather than the declared 600x300,
  // and the 1x1 pixel.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(images[0].first.startsWith(kFetchedScheme));
  EXPECT_EQ(images[0].second, QSize(20, 10));
  EXPECT_EQ(images[1].second, QSize(1, 1));
  EXPECT_EQ(frame.MsgViewer->blocked_images(), 0);
  QTextTable* table = nullptr;
  for (QTextFrame* child : frame.MsgViewer->document()->rootFrame()->childFrames())
    if (auto* t = qobject_cast<QTextTable*>(child)) table = t;
  ASSERT_NE(table, nullptr);
  // The table is found among the root frame's children, and the background texture of its first
  // cell is the 4x4 image.
  EXPECT_EQ(table->cellAt(0, 0).format().background().textureImage().size(), QSize(4, 4)) << "the cell's background";
  // Nothing that tells the sender where the mail was read, or by whom before.
  for (const auto& r : web.requests) {
    EXPECT_FALSE(r.head.toLower().contains("\r\nreferer:")) << r.head.toStdString();
    EXPECT_FALSE(r.head.toLower().contains("\r\ncookie:")) << r.head.toStdString();
  }

  // Options applied again keep the images; the next message asks afresh.
  frame.ApplySettings();
  EXPECT_EQ(ShownImages(frame.MsgViewer).size(), 2u);
  EXPECT_FALSE(frame.pnlRemoteContent->isVisible());
  // The same HTML again counts as the same message and keeps its images. The next message differs
  // by one space, so it is new and blocked again.
  frame.DisplayMessage(HtmlMessage("Shop <news@shop.example>", Newsletter()));
  EXPECT_FALSE(frame.pnlRemoteContent->isVisible()) << "the same message shown again keeps its images";
  frame.DisplayMessage(HtmlMessage("Shop <news@shop.example>", Newsletter() + " "));
  EXPECT_TRUE(frame.pnlRemoteContent->isVisible());
  // One blocked image, which matches the single placeholder seen before the first load.
  EXPECT_EQ(frame.MsgViewer->blocked_images(), 1);
  Pump(200);
  // The count is still the three requests from the click; the new message fetched nothing on its
  // own.
  EXPECT_EQ(web.requests.size(), 3u);
  frame.ClearMessage();
  // Clearing the message hides the panel too.
  EXPECT_FALSE(frame.pnlRemoteContent->isVisible());
}

TEST_F(RemoteContentTest, AlwaysForThisSenderLoadsTheirNextMessageAtOnceAfterARestart) {
  // The server sets a cookie; no later request may carry it.
  web.answers["/logo.png"] = TLoopbackWeb::Ok(PlainPng(20, 10), "image/png", "Set-Cookie: reader=ann; Path=/\r\n");
  {
    TfraMessageViewer frame;
    frame.show();
    frame.DisplayMessage(HtmlMessage("Shop <news@shop.example>", Newsletter()));
    ASSERT_TRUE(frame.pnlRemoteContent->isVisible());
    // This one click both loads this message and stores the sender.
    QTest::mouseClick(frame.btnAlwaysRemoteContent, Qt::LeftButton);
    ASSERT_TRUE(Finished(frame));
    EXPECT_EQ(web.Count("/logo.png"), 1);
  }
  // The frame is gone by now; the entry stored is the bare address, without the display name.
  EXPECT_TRUE(RemoteContentSenders().Contains("news@shop.example"));

  // A restart: the settings are read again from the files.
  ReleaseSettings();
  InitialisePaths(dir.path());
  TfraMessageViewer frame;
  frame.show();
  // The sender differs from the stored entry in letter case and display name yet still matches, so
  // loading starts with no click.
  frame.DisplayMessage(HtmlMessage("\"The Shop\" <NEWS@Shop.Example>", Newsletter()));
  EXPECT_FALSE(frame.pnlRemoteContent->isVisible());
  ASSERT_TRUE(Finished(frame));
  // Two requests: the one from before the restart and this one.
  EXPECT_EQ(web.Count("/logo.png"), 2);
  EXPECT_EQ(ShownImages(frame.MsgViewer).front().second, QSize(20, 10));
  // The cookie set by the first answer is never sent back.
  for (const auto& r : web.requests) EXPECT_FALSE(r.head.toLower().contains("\r\ncookie:")) << r.head.toStdString();

  // Another sender still asks; a message without a sender offers no list.
  frame.DisplayMessage(HtmlMessage("other@shop.example", Newsletter()));
  EXPECT_TRUE(frame.pnlRemoteContent->isVisible());
  // Any other sender still gets the Always button.
  EXPECT_FALSE(frame.btnAlwaysRemoteContent->isHidden());
  frame.DisplayMessage(HtmlMessage("", Newsletter()));
  EXPECT_TRUE(frame.pnlRemoteContent->isVisible());
  EXPECT_TRUE(frame.btnAlwaysRemoteContent->isHidden());
  Pump(200);
  // Neither blocked message fetched anything in 200 ms, so the count stays at 2.
  EXPECT_EQ(web.Count("/logo.png"), 2);
}

TEST_F(RemoteContentTest, FailedFetchesKeepThePlaceholderAndNeverReachOtherSchemes) {
  // The cap is 64 KB per image. big is a 20x10 PNG padded with 200 KB of zeros, well past it.
  TRemoteImageLoader::DefaultLimits().image_bytes = 64 * 1024;
  const QByteArray big = PlainPng(20, 10) + QByteArray(200 * 1024, '\0');
  // The redirects to file, ftp and data addresses must not be followed; the one to /logo.png on
  // the same HTTP server may be.
  web.answers["/to-file"] = TLoopbackWeb::Redirect("file:///etc/hostname");
  web.answers["/to-ftp"] = TLoopbackWeb::Redirect("ftp://127.0.0.1/logo.png");
  web.answers["/to-data"] = TLoopbackWeb::Redirect("data:image/png;base64," + PlainPng(20, 10).toBase64());
  web.answers["/to-logo"] = TLoopbackWeb::Redirect(web.Url("/logo.png"));
  // /loop and /loop2 redirect to each other with no end.
  web.answers["/loop"] = TLoopbackWeb::Redirect(web.Url("/loop2"));
  web.answers["/loop2"] = TLoopbackWeb::Redirect(web.Url("/loop"));
  web.answers["/big"] = TLoopbackWeb::Ok(big);
  // No length said: the cap must hold while the data comes.
  web.answers["/big-unsaid"] = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + big;
  // requests is how many requests the server should see: 2 for a followed redirect, 1 when the
  // target is refused or the answer fails, and 6 for the loop, which is the first request plus
  // five redirects before the loader stops.
  struct Case {
    const char* src;
    bool shown;  // the logo arrives
    int requests;
  } cases[] = {
      {"/to-logo", true, 2},    {"/to-file", false, 1}, {"/to-ftp", false, 1},
      {"/to-data", false, 1},   {"/loop", false, 6},    {"/missing.png", false, 1},
      {"/big", false, 1},       {"/big-unsaid", false, 1},
  };
  TfraMessageViewer frame;
  frame.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    // Cleared for each case so the count covers this message only.
    web.requests.clear();
    frame.DisplayMessage(HtmlMessage("news@shop.example", "<p>Hi <img src=\"" + web.Url(c.src).toStdString() +
                                                                   "\" alt=\"Shop logo\" width=600 height=300></p>"));
    QTest::mouseClick(frame.btnLoadRemoteContent, Qt::LeftButton);
    ASSERT_TRUE(Finished(frame));
    frame.MsgViewer->document()->size();
    EXPECT_EQ(static_cast<int>(web.requests.size()), c.requests);
    // Each refused case counts as one failure; the followed redirect to a good image counts none.
    EXPECT_EQ(frame.RemoteLoader()->Failures(), c.shown ? 0 : 1);
    auto images = ShownImages(frame.MsgViewer);
    ASSERT_EQ(images.size(), 1u);
    if (c.shown) {
      EXPECT_EQ(images[0].second, QSize(20, 10));
    } else {
      // A failed image keeps the small blocked placeholder instead of a 600x300 box.
      EXPECT_TRUE(images[0].first.startsWith(kBlockedScheme)) << images[0].first.toStdString();
      EXPECT_LT(images[0].second.height(), 60);
    }
  }
}

TEST_F(RemoteContentTest, AMessageFetchesNoMoreThanItsCapAltogether) {
  TRemoteImageLoader::DefaultLimits().image_bytes = 80 * 1024;
  // Each part is a 20x10 PNG plus 60 KB of zeros, under the 80 KB per-image cap. The 100 KB
  // message cap has room for only one: after the first, a second would push the total past it.
  TRemoteImageLoader::DefaultLimits().message_bytes = 100 * 1024;
  std::string html;
  for (int i = 0; i < 3; ++i) {
    const QByteArray path = "/part" + QByteArray::number(i) + ".png";
    web.answers[path] = TLoopbackWeb::Ok(PlainPng(20, 10) + QByteArray(60 * 1024, '\0'));
    html += "<img src=\"" + web.Url(path).toStdString() + "\" alt=\"Part\">";
  }
  TfraMessageViewer frame;
  frame.show();
  frame.DisplayMessage(HtmlMessage("news@shop.example", html));
  // The click handler is called directly, without a mouse click.
  frame.btnLoadRemoteContentClick();
  ASSERT_TRUE(Finished(frame));
  // At least two of the three parts fail and stay blocked.
  EXPECT_GE(frame.RemoteLoader()->Failures(), 2);
  EXPECT_GE(frame.MsgViewer->blocked_images(), 2);
}

TEST_F(RemoteContentTest, ASlowServerNeitherFreezesTheWindowNorHoldsTheImagesForEver) {
  // /silent.png never answers, and /drip.png sends one byte every 100 ms.
  web.answers["/silent.png"] = "";
  web.trickle["/drip.png"] = true;
  // The silent server stays quiet for more than 1.5 s. The dripping one never goes quiet that
  // long, so only the 3 s limit for the whole message can end it.
  TRemoteImageLoader::DefaultLimits().silence_ms = 1500;
  TRemoteImageLoader::DefaultLimits().message_ms = 3000;
  struct Case {
    const char* src;
  } cases[] = {{"/silent.png"}, {"/drip.png"}};
  TfraMessageViewer frame;
  frame.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    frame.DisplayMessage(HtmlMessage("news@shop.example", "<img src=\"" + web.Url(c.src).toStdString() +
                                                              "\" alt=\"Slow\"><img src=\"" +
                                                              web.Url("/logo.png").toStdString() + "\">"));
    int ticks = 0;
    QTimer ticker;
    // The ticker counts timer events. More than three by the time the logo shows means the event
    // loop kept running while the slow fetch waited.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QTest::mouseClick(frame.btnLoadRemoteContent, Qt::LeftButton);
    // The logo shows while the other is still on its way.
    ASSERT_TRUE(WaitUntil([&] {
      auto images = ShownImages(frame.MsgViewer);
      // The second image is the logo; it must arrive at 20x10 while the slow one is still pending.
      return images.size() == 2 && images[1].second == QSize(20, 10);
    }, 3000));
    EXPECT_FALSE(frame.RemoteLoader()->IsFinished());
    EXPECT_GT(ticks, 3) << "the window went on handling events";
    ASSERT_TRUE(Finished(frame));
    // Exactly one failure, the slow image; the logo succeeded.
    EXPECT_EQ(frame.RemoteLoader()->Failures(), 1);
    EXPECT_TRUE(ShownImages(frame.MsgViewer)[0].first.startsWith(kBlockedScheme));
  }
}

TEST_F(RemoteContentTest, ImagesArrivingKeepTheReadersPlaceAndNeverReachTheNextMessage) {
  web.answers["/silent.png"] = "";
  std::string html = "<p><img src=\"" + web.Url("/logo.png").toStdString() + "\"></p>";
  // 200 paragraphs between the logo and the late image make the document taller than the 300-pixel
  // frame, so there is room to scroll.
  for (int i = 0; i < 200; ++i) html += "<p>Paragraph " + std::to_string(i) + "</p>";
  html += "<img src=\"" + web.Url("/silent.png").toStdString() + "\" alt=\"Late\">";
  TfraMessageViewer frame;
  frame.resize(500, 300);
  frame.show();
  frame.DisplayMessage(HtmlMessage("news@shop.example", html));
  // The short wait lets layout give the scroll bar its range.
  QTest::qWait(50);
  QScrollBar* bar = frame.MsgViewer->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  // A position halfway down, which must not move when the logo above it takes its real size.
  const int place = bar->value();
  ASSERT_GT(place, 0);
  frame.btnLoadRemoteContentClick();
  ASSERT_TRUE(WaitUntil([&] { return ShownImages(frame.MsgViewer).front().second == QSize(20, 10); }, 5000));
  EXPECT_EQ(bar->value(), place);

  // Another message while one image is still on its way.
  frame.DisplayMessage(HtmlMessage("news@shop.example", "<p>Next <img src=\"" + web.Url("/pixel.gif").toStdString() +
                                                            "\" alt=\"Next\"></p>"));
  // Showing another message drops the old loader at once, even though /silent.png was still
  // pending.
  EXPECT_EQ(frame.RemoteLoader(), nullptr);
  EXPECT_TRUE(frame.pnlRemoteContent->isVisible());
  Pump(400);
  EXPECT_EQ(web.Count("/pixel.gif"), 0);
  EXPECT_EQ(frame.MsgViewer->blocked_images(), 1);
  // The new message starts at the top.
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(RemoteContentTest, RemoteImagesShareTheDecodingBudgetOfTheMessage) {
  // 9 megapixels each, a few kilobytes as PNG; the sixth is past the budget.
  web.answers["/huge.png"] = TLoopbackWeb::Ok(PlainPng(3000, 3000));
  std::string html;
  // The query string gives six distinct addresses, so each image is fetched and decoded on its
  // own.
  for (int i = 0; i < 6; ++i) html += "<img src=\"" + web.Url("/huge.png?n=" + QByteArray::number(i)).toStdString() + "\">";
  // The server matches the whole path including the query, so every variant needs its own entry.
  for (int i = 0; i < 6; ++i) web.answers["/huge.png?n=" + QByteArray::number(i)] = web.answers["/huge.png"];
  TfraMessageViewer frame;
  frame.show();
  frame.DisplayMessage(HtmlMessage("news@shop.example", html));
  frame.btnLoadRemoteContentClick();
  ASSERT_TRUE(Finished(frame));
  // Laid out again and again as images arrive: the budget is not spent twice.
  frame.MsgViewer->RefreshRemoteImages();
  int whole = 0;
  for (const auto& image : ShownImages(frame.MsgViewer)) whole += image.second == QSize(3000, 3000);
  // Five 9 MP images make 45 MP and fit; a sixth would make 54 MP, so exactly five keep their full
  // size.
  EXPECT_EQ(whole, 5);
  EXPECT_LE(frame.MsgViewer->image_pixels(), THtmlDisplay::kMaxImagePixels);
}

TEST(RemoteReferences, FoundRewrittenAndNeverTakenForTheDisplaysOwn) {
  auto fetched_none = [](const std::string&) { return false; };
  auto fetched_all = [](const std::string&) { return true; };
  // Blocked form: remote images become x-quill-blocked:N and lose their alt and size attributes,
  // while background attributes and CSS url()s stay as written. Loaded form: every reference
  // becomes x-quill-remote:N, where N is its index in urls. Entities in an address are decoded
  // (&amp; becomes &), surrounding spaces are trimmed, and the display's own schemes become
  // invalid: in any letter case. cid, file and link addresses are not references.
  struct Case {
    const char* html;
    StringList urls;
    const char* blocked;  // the HTML with nothing fetched
    const char* loaded;   // the HTML with everything fetched
  } cases[] = {
      {"<p><img src=\"http://a.example/x.png?a=1&amp;b=2\" alt=\"A &quot;logo&quot;\" width=\"600\"></p>",
       {"http://a.example/x.png?a=1&b=2"},
       "<p><img src=\"x-quill-blocked:0\"></p>",
       "<p><img src=\"x-quill-remote:0\" alt=\"A &quot;logo&quot;\" width=\"600\"></p>"},
      // A tracking pixel without alt text goes; the same address twice is one reference.
      {"<img src=\" HTTPS://t.example/p \" width=\"1\" height=\"1\"><img src=\"HTTPS://t.example/p\" height=\"1\">",
       {"HTTPS://t.example/p"},
       "<img src=\"x-quill-blocked:0\">",
       "<img src=\"x-quill-remote:0\" width=\"1\" height=\"1\"><img src=\"x-quill-remote:0\" height=\"1\">"},
      {"<body background=\"http://a.example/bg.png\"><td style=\"color:red;background:URL( 'http://a.example/c.png' )\">",
       {"http://a.example/bg.png", "http://a.example/c.png"},
       "<body background=\"http://a.example/bg.png\"><td style=\"color:red;background:URL( 'http://a.example/c.png' )\">",
       "<body background=\"x-quill-remote:0\"><td style=\"color:red;background:url(x-quill-remote:1)\">"},
      // Style sheets are never fetched; a style sheet's own url()s are.
      {"<style>@import url(http://a.example/s.css); p { background: url(\"http://a.example/p.png\") }</style><p>x</p>",
       {"http://a.example/p.png"},
       "<style>@import url(http://a.example/s.css); p { background: url(\"http://a.example/p.png\") }</style><p>x</p>",
       "<style>@import url(http://a.example/s.css); p { background: url(x-quill-remote:0) }</style><p>x</p>"},
      // A message naming the display's own addresses reaches nothing.
      {"<img src=\"x-quill-remote:0\"><img src=\"X-Quill-Blocked:0\"><p style=\"background:url(x-quill-remote:0)\">",
       {},
       "<img src=\"invalid:\"><img src=\"invalid:\"><p style=\"background:url(invalid:)\">",
       "<img src=\"invalid:\"><img src=\"invalid:\"><p style=\"background:url(invalid:)\">"},
      {"<img src=\"cid:logo\"><img src=\"file:///etc/passwd\"><a href=\"http://a.example/\">link</a>",
       {},
       "<img src=\"cid:logo\"><img src=\"file:///etc/passwd\"><a href=\"http://a.example/\">link</a>",
       "<img src=\"cid:logo\"><img src=\"file:///etc/passwd\"><a href=\"http://a.example/\">link</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    // fetched_none treats every reference as not yet fetched, and fetched_all treats each one as
    // fetched.
    RemoteRewrite blocked = RewriteRemoteReferences(c.html, fetched_none);
    EXPECT_EQ(blocked.urls, c.urls);
    EXPECT_EQ(blocked.html, c.blocked);
    RemoteRewrite loaded = RewriteRemoteReferences(c.html, fetched_all);
    EXPECT_EQ(loaded.html, c.loaded);
    // When everything is fetched, no alt text is held back.
    EXPECT_TRUE(loaded.blocked_alts.empty());
  }
  // The held-back alt text has its entities decoded: &quot; becomes a plain quote.
  EXPECT_EQ(RewriteRemoteReferences(cases[0].html, fetched_none).blocked_alts, StringList{"A \"logo\""});
}

}  // namespace
}  // namespace qm
