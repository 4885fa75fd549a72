/*
 * Shows received mail in a QTextBrowser whose loadResource is the only way images reach the
 * document. SetReceivedHtml sanitizes the HTML, breaks long runs and keeps the result in
 * sanitized_. ShowSanitized rewrites the remote references from that copy each time, so data
 * handed in through AddRemoteImage appears on RefreshRemoteImages. Every image decoded here, from
 * an attachment, a data URL or fetched data, passes ReadImageWithinBudget, which sums decoded
 * pixels until the budget is reset. "cid:" images resolve only against the files and header lines
 * of the last SetAttachmentFiles.
 */
#include "ui/widgets/html_display.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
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
#include "ui/widgets/long_runs.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/remote_references.h"

namespace qm {

THtmlDisplay::THtmlDisplay(QWidget* parent) : QTextBrowser(parent) {
  setFrameShape(QFrame::NoFrame);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
  setTextInteractionFlags(Qt::TextBrowserInteraction);
  // With both open settings off, a click changes nothing in the display; the URL leaves only as
  // LinkClicked.
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // anchorClicked only fires on a real click (or Enter on a focused link).
    emit LinkClicked(url.toString());
  });
}

void THtmlDisplay::SetReceivedHtml(const std::string& html) {
  // A message names the same few families many times over.
  std::map<std::string, bool> known;
  // The callback tells the sanitizer whether a font family exists here; the map asks QFontDatabase
  // once per distinct name, so three families named fifty times cost three lookups.
  DisplayBody body = SanitizeHtmlForDisplay(html, HtmlDisplayLimits{}, [&known](const std::string& family) {
    auto it = known.find(family);
    if (it == known.end()) it = known.emplace(family, QFontDatabase::hasFamily(Q(family))).first;
    return it->second;
  });
  if (body.is_html) {
    sanitized_ = BreakLongRunsInHtml(body.text);
    ShowSanitized(false);
  } else {
    // Plain text also clears the remote lists, so RemoteReferences and blocked_images report none
    // and RefreshRemoteImages does nothing while text is shown.
    sanitized_.clear();
    remote_urls_.clear();
    blocked_alts_.clear();
    setPlainText(Q(BreakLongRuns(body.text)));
  }
}

QMimeData* THtmlDisplay::createMimeDataFromSelection() const {
  QMimeData* data = QTextBrowser::createMimeDataFromSelection();
  // Removes every U+200B, the added breaks and any the message held itself, from both the plain
  // and the HTML flavour.
  if (data && data->hasText()) data->setText(WithoutAddedBreaks(data->text()));
  if (data && data->hasHtml()) data->setHtml(WithoutAddedBreaks(data->html()));
  return data;
}

void THtmlDisplay::ShowSanitized(bool keep_scroll) {
  // The predicate marks which URLs already have data; the rewrite gives back the HTML, the URL
  // list and the alt texts of the images still blocked, which loadResource later looks up by
  // position.
  RemoteRewrite shown =
      RewriteRemoteReferences(sanitized_, [this](const std::string& url) { return remote_data_.count(url) > 0; });
  remote_urls_ = std::move(shown.urls);
  blocked_alts_ = std::move(shown.blocked_alts);
  // Every image is read again: the budget starts afresh.
  image_pixels_ = 0;
  // Read before setHtml, which resets the scroll bar; the value is put back only after layout,
  // because the range is unknown until then.
  const int scrolled = verticalScrollBar()->value();
  setHtml(Q(shown.html));
  if (!keep_scroll) return;
  document()->size();  // lays it out, so the scroll range is known
  verticalScrollBar()->setValue(scrolled);
}

// Overwrites earlier data for the same URL; nothing shows until RefreshRemoteImages lays the page
// out again.
void THtmlDisplay::AddRemoteImage(const std::string& url, const QByteArray& data) { remote_data_[url] = data; }

void THtmlDisplay::RefreshRemoteImages() {
  if (!sanitized_.empty()) ShowSanitized(true);
}

// Leaves the displayed document as it is; only the stored copy, the lists and the fetched data go,
// so none of them carry over to another message.
void THtmlDisplay::ForgetRemoteContent() {
  sanitized_.clear();
  remote_urls_.clear();
  blocked_alts_.clear();
  remote_data_.clear();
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
  // An invalid size or one with zero area gives -1 or 0, and a placeholder without any decoding.
  const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : -1;
  if (pixels <= 0) return ImagePlaceholder();
  // Compared against what is left. With the 50,000,000 cap, four 4000 by 3000 images use
  // 48,000,000; a fifth needs 12,000,000 but only 2,000,000 remain, so it shows the placeholder
  // and counts as over budget.
  if (pixels > kMaxImagePixels - image_pixels_) {
    ++images_over_budget_;
    return ImagePlaceholder();
  }
  // Counted before decoding, so an image that then fails to decode still uses its share.
  image_pixels_ += pixels;
  QImage image = reader.read();
  return image.isNull() ? ImagePlaceholder() : image;
}

QImage THtmlDisplay::DecodeWithinBudget(QByteArray bytes) {
  // The buffer reads this function's own copy of the bytes, which lives until the reader is done.
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  return ReadImageWithinBudget(reader);
}

QImage THtmlDisplay::BlockedImagePlaceholder(const std::string& alt) const {
  QFont small = font();
  // Smaller text, but at least 6 points; a font sized in pixels keeps its size.
  if (small.pointSizeF() > 0) small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
  const QFontMetrics metrics(small);
  // Whitespace is collapsed and the text elided at 320 pixels; an empty alt gives a bare 14 by 14
  // frame.
  const QString text = metrics.elidedText(Q(alt).simplified(), Qt::ElideRight, 320);
  const QSize size = text.isEmpty() ? QSize(14, 14) : QSize(metrics.horizontalAdvance(text) + 10, metrics.height() + 6);
  // Drawn at the screen's scale: at ratio 2 a 100 by 20 placeholder is a 200 by 40 image that is
  // shown at 100 by 20.
  const qreal ratio = std::max<qreal>(1, devicePixelRatioF());
  QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // The message's own background shows through; the text colour of the
  // display reads on it as the message's text does.
  QColor ink = palette().color(QPalette::Text);
  QColor frame = ink;
  frame.setAlpha(110);
  p.setPen(frame);
  p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
  if (!text.isEmpty()) {
    ink.setAlpha(200);
    p.setPen(ink);
    p.setFont(small);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
  }
  return image;
}

// A grey box with a cross, made anew on each call, for images that cannot be read or are past the
// budget.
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
  // Without header lines the match goes by file name alone.
  return qm::FindContentIdFile(cid, {}, files);
}

QVariant THtmlDisplay::loadResource(int type, const QUrl& name) {
  QString scheme = name.scheme().toLower();
  if (scheme == "cid" && type == QTextDocument::ImageResource) {
    // The id is the percent-decoded path of the cid URL.
    std::string cid = S(QUrl::fromPercentEncoding(name.path().toUtf8()));
    std::string file = qm::FindContentIdFile(cid, header_lines_, attachments_);
    if (!file.empty()) {
      QImageReader reader(Q(file));
      return ReadImageWithinBudget(reader);
    }
    // A cid without a matching file counts as refused.
    ++refused_;
    return QVariant();
  }
  if (scheme == "data") {
    // Only image requests are decoded here; other resource types go to QTextBrowser's own
    // handling.
    if (type != QTextDocument::ImageResource) return QTextBrowser::loadResource(type, name);
    // Decoded here rather than by the document, so that the budget applies.
    QByteArray rest = name.toEncoded(QUrl::RemoveScheme);
    int comma = rest.indexOf(',');
    if (comma < 0) return ImagePlaceholder();
    // The payload is what follows the first comma; it is base64-decoded only when the part before
    // that comma ends in ;base64, as in data:image/png;base64,AAAA.
    QByteArray payload = QByteArray::fromPercentEncoding(rest.mid(comma + 1));
    if (rest.left(comma).toLower().endsWith(";base64")) payload = QByteArray::fromBase64(payload);
    return DecodeWithinBudget(std::move(payload));
  }
  if (type == QTextDocument::ImageResource && (scheme == kFetchedScheme || scheme == kBlockedScheme)) {
    bool number = false;
    // The path is a position in the lists the last rewrite produced; a path that is not a number,
    // or an index past their end, falls through to refusal.
    const size_t index = name.path().toULong(&number);
    if (number && scheme == kBlockedScheme && index < blocked_alts_.size()) return BlockedImagePlaceholder(blocked_alts_[index]);
    if (number && scheme == kFetchedScheme && index < remote_urls_.size()) {
      auto data = remote_data_.find(remote_urls_[index]);
      // A fetched reference whose data is not stored is refused too.
      if (data != remote_data_.end()) return DecodeWithinBudget(data->second);
    }
  }
  // http, https, ftp, file, relative names and everything else: nothing.
  // Remote images come only through AddRemoteImage.
  ++refused_;
  return QVariant();
}

QString THtmlDisplay::AnchorTextAt(const QPoint& pos) const {
  // Looks only within the block under the point. Fragments with this href are gathered run by run,
  // and a different fragment starts over until the run holding the position is reached: with
  // fragments "See ", "the " (link, bold), "site" (same link) and " now", a point in "site" gives
  // "the site".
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
    // Inclusive at the end, so a position just after the fragment's last character still counts.
    if (position >= f.position() && position <= f.position() + f.length()) reached = true;
  }
  return reached ? text : QString();
}

void THtmlDisplay::mouseMoveEvent(QMouseEvent* event) {
  QTextBrowser::mouseMoveEvent(event);
  QString href = anchorAt(event->position().toPoint());
  // Acts only when the link under the mouse changes, so moving within one link sends nothing new.
  if (href == hovered_) return;
  hovered_ = href;
  std::string text = S(AnchorTextAt(event->position().toPoint()));
  QString tip = href.isEmpty() ? QString() : Q(LinkStatusText(text, S(href)));
  // Handed up to the window, whose status bar shows it.
  QStatusTipEvent status(tip);
  QApplication::sendEvent(this, &status);
  // The tooltip appears only when the visible text names another host than the link; otherwise the
  // status bar alone shows the target.
  if (!href.isEmpty() && LinkTextNamesOtherHost(text, S(href))) {
    QToolTip::showText(event->globalPosition().toPoint(), tip, this);
  } else {
    QToolTip::hideText();
  }
}

void THtmlDisplay::keyPressEvent(QKeyEvent* event) {
  // Select all and copy are handled before the base class; copy goes through
  // createMimeDataFromSelection, so the added breaks are removed from what is copied.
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
