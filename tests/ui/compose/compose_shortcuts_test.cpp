// The compose window's keys reach their commands from the message text.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTextEdit>

#include "compose_test_support.h"

namespace qm {
namespace {

using ComposeShortcutsTest = ComposeTest;

TEST_F(ComposeShortcutsTest, KeysTriggerTheirCommandsFromTheText) {
  TfrmCompose* w = NewTo("ann@example.org");
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  const std::pair<const char*, QKeySequence> cases[] = {
      {"mnuInsertAttachment", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
      {"mnuSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"mnuSendNow", QKeySequence(Qt::CTRL | Qt::Key_Return)},
      {"mnuSendLater", QKeySequence(Qt::CTRL | Qt::Key_L)},
      {"mnuRewrap", QKeySequence(Qt::CTRL | Qt::Key_W)},
  };
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    QAction* a = w->Command(name);
    ASSERT_NE(a, nullptr);
    // Only whether the key arrives is looked at, not the command's work.
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    QSignalSpy spy(a, &QAction::triggered);
    w->RichEdit->setFocus();
    QTest::keySequence(w->RichEdit, key);
    EXPECT_EQ(spy.count(), 1);
  }
}

}  // namespace
}  // namespace qm
