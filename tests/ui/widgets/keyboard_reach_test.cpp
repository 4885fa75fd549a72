// Every window works without a mouse: Tab and Shift+Tab reach every enabled
// input of every page, and Escape closes a dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include "ui/test_support_ui.h"
#include "ui/window_catalogue.h"

namespace qm {
namespace {

// The inputs a user works with; toolbars are reached through the menus and
// their keys, the menu bar with Alt or F10.
bool IsInput(QWidget* w, QWidget* window) {
  if (!w->isVisible() || !w->isEnabled() || w->window() != window) return false;
  for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
    if (qobject_cast<QToolBar*>(p) || qobject_cast<QTabBar*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
        qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractItemView*>(p))
      return false;
  return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
         qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
         qobject_cast<QAbstractSpinBox*>(w);
}

// Tab stops at one radio button of a group; the arrow keys move within it.
bool SameRadioGroup(QWidget* a, QWidget* b) {
  auto* ra = qobject_cast<QRadioButton*>(a);
  auto* rb = qobject_cast<QRadioButton*>(b);
  if (!ra || !rb) return false;
  if (ra->group() || rb->group()) return ra->group() == rb->group();
  return ra->autoExclusive() && rb->autoExclusive() && ra->parentWidget() == rb->parentWidget();
}

// Presses `key` until the focus comes back round or stops moving; what had it.
QList<QWidget*> Walk(QWidget* window, Qt::KeyboardModifiers modifiers) {
  QList<QWidget*> seen;
  QWidget* start = QApplication::focusWidget();
  if (!start) return seen;
  seen << start;
  for (int i = 0; i < 300; ++i) {
    QWidget* before = QApplication::focusWidget();
    QTest::keyClick(before, Qt::Key_Tab, modifiers);
    QWidget* now = QApplication::focusWidget();
    if (!now || now == before || now == start || !window->isVisible()) break;
    seen << now;
  }
  return seen;
}

std::string Describe(QWidget* w) {
  QString text;
  if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
  return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() +
         (text.isEmpty() ? "" : " \"" + text.toStdString() + "\"");
}

class KeyboardReachTest : public ::testing::Test, public CatalogueFixture {
 protected:
  void SetUp() override { SetUpCatalogue(); }
  void TearDown() override { TearDownCatalogue(); }
};

TEST_F(KeyboardReachTest, TabAndShiftTabReachEveryInput) {
  std::vector<std::string> missed;
  ForEachWindowPage([&](QWidget* window, const std::string& where) {
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window)
      QTest::keyClick(window, Qt::Key_Tab);
    QWidget* start = QApplication::focusWidget();
    QSet<QWidget*> reached;
    for (QWidget* w : Walk(window, Qt::NoModifier)) reached << w;
    if (start) start->setFocus(Qt::TabFocusReason);
    for (QWidget* w : Walk(window, Qt::ShiftModifier)) reached << w;
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (!IsInput(w, window)) continue;
      bool ok = false;
      for (QWidget* f : reached) ok = ok || f == w || w->isAncestorOf(f) || SameRadioGroup(f, w);
      if (!ok) missed.push_back(where + ": " + Describe(w));
    }
  });
  std::string all;
  for (const std::string& m : missed) all += m + "\n";
  EXPECT_TRUE(missed.empty()) << missed.size() << " inputs no key reaches:\n" << all;
}

TEST_F(KeyboardReachTest, EscapeClosesEveryDialog) {
  std::vector<std::string> open;
  for (const CatalogueWindow& entry : WindowCatalogue()) {
    // A window that frees itself on closing goes with the key.
    QPointer<QWidget> window(entry.make());
    if (!qobject_cast<QDialog*>(window.data())) {
      delete window;
      continue;
    }
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.data())) << entry.name;
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
    QTest::keyClick(focus, Qt::Key_Escape);
    QApplication::processEvents();
    if (window && window->isVisible()) open.push_back(entry.name);
    delete window;
  }
  std::string all;
  for (const std::string& m : open) all += m + "\n";
  EXPECT_TRUE(open.empty()) << "Escape left open:\n" << all;
}

}  // namespace
}  // namespace qm
