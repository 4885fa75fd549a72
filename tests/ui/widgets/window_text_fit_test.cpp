// Every window's labels, buttons and boxes show their whole text, at the
// desktop's font size and at twice it (how a 2x scale or a large-print
// desktop reaches a window).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "ui/viewer/message_viewer_frame.h"
#include "ui/window_catalogue.h"

namespace qm {
namespace {

QString Plain(QString text) {
  text.replace("&&", "\x01");
  text.remove('&');
  text.replace("\x01", "&");
  return text;
}

// The width the widget needs for its text, or 0 when it has none to cut.
int NeededWidth(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().trimmed().isEmpty() || label->wordWrap()) return 0;
    return label->minimumSizeHint().width();
  }
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
    auto* b = static_cast<QAbstractButton*>(w);
    return b->text().isEmpty() ? 0 : b->sizeHint().width();
  }
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    if (b->text().isEmpty()) return 0;
    // The text and the style's margins, not the style's least button width.
    const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    return b->fontMetrics().horizontalAdvance(Plain(b->text())) + icon + margin;
  }
  if (auto* g = qobject_cast<QGroupBox*>(w)) {
    if (g->title().isEmpty()) return 0;
    return g->fontMetrics().horizontalAdvance(Plain(g->title())) + 2 * g->fontMetrics().averageCharWidth();
  }
  return 0;
}

// A status line and the viewer's header values (message data, one line each)
// take what width the window has, as in any program; the rest must fit.
bool GivesWayToTheWindow(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<QStatusBar*>(p)) return true;
  return qobject_cast<TfraMessageViewer*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr) &&
         QStringList{"lblSubject", "lblFrom", "lblTo"}.contains(w->objectName());
}

// "window/page: widget "text" needs N, has M" for every cut text.
std::vector<std::string> CutTexts(QWidget* window, const std::string& where) {
  std::vector<std::string> cut;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->window() != window) continue;
    if (GivesWayToTheWindow(w)) continue;
    const int needed = NeededWidth(w);
    bool wrapped_short = false;
    if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap() && !label->text().trimmed().isEmpty())
      wrapped_short = label->heightForWidth(label->width()) > label->height() + 1;
    if (needed > w->width() + 1 || wrapped_short) {
      QString text;
      if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
      if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
      if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
      cut.push_back(where + ": " + w->metaObject()->className() + " " + w->objectName().toStdString() + " \"" +
                    text.left(40).toStdString() + "\" needs " + std::to_string(needed) + ", has " +
                    std::to_string(w->width()) + "x" + std::to_string(w->height()));
    }
  }
  return cut;
}

class WindowTextFitTest : public ::testing::TestWithParam<double>, public CatalogueFixture {
 protected:
  void SetUp() override {
    SetUpCatalogue();
    saved_font_ = QApplication::font();
    QFont f = saved_font_;
    if (f.pointSizeF() > 0)
      f.setPointSizeF(f.pointSizeF() * GetParam());
    else
      f.setPixelSize(static_cast<int>(f.pixelSize() * GetParam()));
    QApplication::setFont(f);
  }
  void TearDown() override {
    QApplication::setFont(saved_font_);
    TearDownCatalogue();
  }
  QFont saved_font_;
};

TEST_P(WindowTextFitTest, NoWindowCutsItsTexts) {
  std::vector<std::string> cut;
  ForEachWindowPage([&](QWidget* window, const std::string& where) {
    for (std::string& c : CutTexts(window, where)) cut.push_back(c);
  });
  std::string all;
  for (const std::string& c : cut) all += c + "\n";
  EXPECT_TRUE(cut.empty()) << cut.size() << " cut at font scale " << GetParam() << ":\n" << all;
}

INSTANTIATE_TEST_SUITE_P(FontScale, WindowTextFitTest, ::testing::Values(1.0, 2.0));

}  // namespace
}  // namespace qm
