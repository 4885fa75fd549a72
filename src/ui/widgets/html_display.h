#pragma once
// The viewer's HTML display. Received mail is untrusted: the display itself
// fetches nothing from the network (remote images, style sheets, frames), no
// script runs, and links are only reported, never followed by the display
// itself. Remote images someone else fetched are handed in and shown.
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QTextBrowser>
#include <map>
#include <string>

#include "platform/text_lines.h"

namespace qm {

class THtmlDisplay : public QTextBrowser {
  Q_OBJECT
 public:
  explicit THtmlDisplay(QWidget* parent = nullptr);

  // Received HTML, after the pass that keeps the layout bounded; past its
  // caps the text of the message is shown instead.
  void SetReceivedHtml(const std::string& html);

  // Files of the shown message; "cid:" images are looked up among them by
  // the Content-IDs the header lines keep.
  void SetAttachmentFiles(const StringList& files, const StringList& header_lines = {});

  // Resources asked for that were refused (remote or unknown), for diagnosis.
  int refused_resources() const { return refused_; }

  // The http and https resources the shown HTML asks for, each once.
  const StringList& RemoteReferences() const { return remote_urls_; }
  // Data fetched for one of them; shown from the next RefreshRemoteImages.
  void AddRemoteImage(const std::string& url, const QByteArray& data);
  // Lays the shown HTML out again with the remote images handed in so far.
  void RefreshRemoteImages();
  // Drops the fetched data and the references (another message comes).
  void ForgetRemoteContent();
  // Placeholders shown for remote images without data.
  int blocked_images() const { return static_cast<int>(blocked_alts_.size()); }

  // Decoded image pixels allowed for one message; images past it show a
  // placeholder.
  static constexpr qint64 kMaxImagePixels = 50'000'000;
  qint64 image_pixels() const { return image_pixels_; }
  int images_over_budget() const { return images_over_budget_; }

  // The attachment file that a "cid:" reference names, or "" when none does:
  // the part before "@" or the whole id, compared with the file names
  // case-insensitively.
  static std::string FindContentIdFile(const std::string& cid, const StringList& files);

  // The visible text of the link at a point of the viewport, "" when none.
  QString AnchorTextAt(const QPoint& pos) const;

  QVariant loadResource(int type, const QUrl& name) override;

 signals:
  void LinkClicked(const QString& link);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Copies without the invisible breaks added for the layout.
  QMimeData* createMimeDataFromSelection() const override;
  // Shows where the link under the mouse goes in the window's status bar.
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QImage ReadImageWithinBudget(QImageReader& reader);
  QImage DecodeWithinBudget(QByteArray bytes);
  static QImage ImagePlaceholder();
  // A blocked remote image: its alt text in a small frame.
  QImage BlockedImagePlaceholder(const std::string& alt) const;
  void ShowSanitized(bool keep_scroll);

  StringList attachments_;
  StringList header_lines_;
  int refused_ = 0;
  qint64 image_pixels_ = 0;
  int images_over_budget_ = 0;
  QString hovered_;
  // The shown HTML after the display pass; empty when text is shown.
  std::string sanitized_;
  StringList remote_urls_;
  StringList blocked_alts_;
  std::map<std::string, QByteArray> remote_data_;
};

}  // namespace qm
