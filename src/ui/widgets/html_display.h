#pragma once
// The viewer's HTML display. Received mail is untrusted: nothing is ever
// fetched from the network (remote images, style sheets, frames), no script
// runs, and links are only reported, never followed by the display itself.
#include <QImage>
#include <QImageReader>
#include <QTextBrowser>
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
  // Shows where the link under the mouse goes in the window's status bar.
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QImage ReadImageWithinBudget(QImageReader& reader);
  static QImage ImagePlaceholder();

  StringList attachments_;
  StringList header_lines_;
  int refused_ = 0;
  qint64 image_pixels_ = 0;
  int images_over_budget_ = 0;
  QString hovered_;
};

}  // namespace qm
