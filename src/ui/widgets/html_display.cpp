#include "ui/widgets/html_display.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QTextBlock>
#include <QToolTip>
#include <QUrl>
#include <map>

#include "message/part_content_ids.h"
#include "message/html_sanitize.h"
#include "message/link_policy.h"
#include "platform/file_system.h"
#include "shell/text_utils.h"
#include "ui/widgets/qt_text.h"

namespace qm {

THtmlDisplay::THtmlDisplay(QWidget* parent) : QTextBrowser(parent) {
  setFrameShape(QFrame::NoFrame);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
  setTextInteractionFlags(Qt::TextBrowserInteraction);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // anchorClicked only fires on a real click (or Enter on a focused link).
    emit LinkClicked(url.toString());
  });
}

void THtmlDisplay::SetReceivedHtml(const std::string& html) {
  // A message names the same few families many times over.
  std::map<std::string, bool> known;
  DisplayBody body = SanitizeHtmlForDisplay(html, HtmlDisplayLimits{}, [&known](const std::string& family) {
    auto it = known.find(family);
    if (it == known.end()) it = known.emplace(family, QFontDatabase::hasFamily(Q(family))).first;
    return it->second;
  });
  if (body.is_html) {
    setHtml(Q(body.text));
  } else {
    setPlainText(Q(body.text));
  }
}

void THtmlDisplay::SetAttachmentFiles(const StringList& files, const StringList& header_lines) {
  attachments_ = files;
  header_lines_ = header_lines;
  // Called for every message shown: the image budget starts afresh.
  image_pixels_ = 0;
}

QImage THtmlDisplay::ReadImageWithinBudget(QImageReader& reader) {
  // The header's size, before anything is decoded: a few kilobytes of mail
  // can otherwise ask for gigabytes.
  const QSize size = reader.size();
  const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : -1;
  if (pixels <= 0) return ImagePlaceholder();
  if (pixels > kMaxImagePixels - image_pixels_) {
    ++images_over_budget_;
    return ImagePlaceholder();
  }
  image_pixels_ += pixels;
  QImage image = reader.read();
  return image.isNull() ? ImagePlaceholder() : image;
}

QImage THtmlDisplay::ImagePlaceholder() {
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(QColor(0xE0, 0xE0, 0xE0));
  QPainter p(&image);
  p.setPen(QColor(0x90, 0x90, 0x90));
  p.drawRect(0, 0, 31, 31);
  p.drawLine(0, 0, 31, 31);
  p.drawLine(0, 31, 31, 0);
  return image;
}

std::string THtmlDisplay::FindContentIdFile(const std::string& cid, const StringList& files) {
  return qm::FindContentIdFile(cid, {}, files);
}

QVariant THtmlDisplay::loadResource(int type, const QUrl& name) {
  QString scheme = name.scheme().toLower();
  if (scheme == "cid" && type == QTextDocument::ImageResource) {
    std::string cid = S(QUrl::fromPercentEncoding(name.path().toUtf8()));
    std::string file = qm::FindContentIdFile(cid, header_lines_, attachments_);
    if (!file.empty()) {
      QImageReader reader(Q(file));
      return ReadImageWithinBudget(reader);
    }
    ++refused_;
    return QVariant();
  }
  if (scheme == "data") {
    if (type != QTextDocument::ImageResource) return QTextBrowser::loadResource(type, name);
    // Decoded here rather than by the document, so that the budget applies.
    QByteArray rest = name.toEncoded(QUrl::RemoveScheme);
    int comma = rest.indexOf(',');
    if (comma < 0) return ImagePlaceholder();
    QByteArray payload = QByteArray::fromPercentEncoding(rest.mid(comma + 1));
    if (rest.left(comma).toLower().endsWith(";base64")) payload = QByteArray::fromBase64(payload);
    QBuffer buffer(&payload);
    QImageReader reader(&buffer);
    return ReadImageWithinBudget(reader);
  }
  // http, https, ftp, file, relative names and everything else: nothing.
  ++refused_;
  return QVariant();
}

QString THtmlDisplay::AnchorTextAt(const QPoint& pos) const {
  QTextCursor at = cursorForPosition(pos);
  QString href = anchorAt(pos);
  if (href.isEmpty()) return QString();
  // The anchor may be split into fragments of different formats.
  QString text;
  int position = at.position();
  bool reached = false;
  for (auto it = at.block().begin(); !it.atEnd(); ++it) {
    QTextFragment f = it.fragment();
    bool same = f.charFormat().isAnchor() && f.charFormat().anchorHref() == href;
    if (!same) {
      if (reached) break;
      text.clear();
      continue;
    }
    text += f.text();
    if (position >= f.position() && position <= f.position() + f.length()) reached = true;
  }
  return reached ? text : QString();
}

void THtmlDisplay::mouseMoveEvent(QMouseEvent* event) {
  QTextBrowser::mouseMoveEvent(event);
  QString href = anchorAt(event->position().toPoint());
  if (href == hovered_) return;
  hovered_ = href;
  std::string text = S(AnchorTextAt(event->position().toPoint()));
  QString tip = href.isEmpty() ? QString() : Q(LinkStatusText(text, S(href)));
  // Handed up to the window, whose status bar shows it.
  QStatusTipEvent status(tip);
  QApplication::sendEvent(this, &status);
  if (!href.isEmpty() && LinkTextNamesOtherHost(text, S(href))) {
    QToolTip::showText(event->globalPosition().toPoint(), tip, this);
  } else {
    QToolTip::hideText();
  }
}

void THtmlDisplay::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  QTextBrowser::keyPressEvent(event);
}

}  // namespace qm
