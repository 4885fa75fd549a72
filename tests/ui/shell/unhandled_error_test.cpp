// The guard around the event loop, leaving on a signal, and the start-up
// check of the data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <csignal>

#include "ui/compose/compose_test_support.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "test_support/recording_error_sink.h"
#include "ui/shell/exit_signals.h"
#include "ui/main/main_error_guard.h"
#include "ui/options/options_dialog.h"
#include "ui/shell/startup.h"
#include "ui/viewer/message_viewer_window.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {
namespace {

using UnhandledErrorTest = ComposeTest;

// Makes every later replacement of Options.ini fail, as on a full disk or a
// read-only data directory (a directory in its place cannot be renamed over).
void BlockSettingsFile(const std::string& app_dir) {
  const std::string options = app_dir + "Options.ini";
  RemoveFile(options);
  ASSERT_TRUE(ForceDirectories(options + "/keep"));
}

TEST_F(UnhandledErrorTest, AFailureInAnyHandlerIsReportedAndTheLoopGoesOn) {
  ASSERT_NE(dynamic_cast<TGuardedApplication*>(QApplication::instance()), nullptr);
  ScopedErrorRecorder errors;
  QPushButton button("Go");
  QObject::connect(&button, &QPushButton::clicked,
                   [] { throw FileError("Cannot create file \"x\". No space left on device", 28); });
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  bool later = false;
  QTimer::singleShot(0, [&] { later = true; });
  EXPECT_TRUE(WaitFor([&] { return later; }));
  EXPECT_EQ(errors.messages(),
            (std::vector<std::string>{"Unhandled error: Cannot create file \"x\". No space left on device"}));
}

// Closing a compose window while the settings file cannot be replaced: the
// draft is saved, the failure reported, and the program lives on.
TEST_F(UnhandledErrorTest, ClosingAComposeWindowWithUnwritableSettings) {
  ScopedErrorRecorder errors;
  QPointer<TfrmCompose> w = NewTo("carl@example.org");
  w->show();
  w->RichEdit->setPlainText("typed");
  BlockSettingsFile(dir.path());
  AnswerNextBox(QMessageBox::Yes);
  w->close();
  Pump(20);
  ASSERT_FALSE(errors.messages().empty());
  EXPECT_EQ(errors.messages()[0].rfind("Unhandled error: ", 0), 0u) << errors.messages()[0];
  EXPECT_EQ(StoredMessages(Mailbox("Unfinished")).size(), 1u);
  bool later = false;
  QTimer::singleShot(0, [&] { later = true; });
  EXPECT_TRUE(WaitFor([&] { return later; }));
}

// Windows whose OK or close writes the settings file while it cannot be
// replaced: each failure is reported as unhandled, the window goes on as the
// user asked and the loop lives on.
TEST_F(UnhandledErrorTest, SettingsWritesThatFailInOtherWindowsAreReported) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Case> cases = {
      {"OK in Options",
       [] {
         TfrmOptions dialog;
         dialog.show();
         QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
       }},
      {"closing a message window",
       [] {
         QPointer<TfrmMessageViewer> window = new TfrmMessageViewer;
         window->show();
         window->close();
         Pump(20);
         EXPECT_TRUE(window.isNull() || !window->isVisible());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseSettings();
    RemoveDirectoryTree(dir.path() + "Options.ini");
    InitialisePaths(dir.path());
    BlockSettingsFile(dir.path());
    ScopedErrorRecorder errors;
    c.act();
    Pump(20);
    ASSERT_FALSE(errors.messages().empty());
    EXPECT_EQ(errors.messages()[0].rfind("Unhandled error: ", 0), 0u) << errors.messages()[0];
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    EXPECT_TRUE(WaitFor([&] { return later; }));
  }
  ReleaseSettings();
  RemoveDirectoryTree(dir.path() + "Options.ini");
  InitialisePaths(dir.path());
}

TEST_F(UnhandledErrorTest, ASignalLeavesWithModifiedDraftsSavedUnasked) {
  int calls = 0;
  QObject owner;
  ASSERT_TRUE(InstallExitSignals(&owner, [&] {
    ++calls;
    CloseAllComposeWindows(true);
  }));
  QPointer<TfrmCompose> typed = NewTo("carl@example.org", "Typed");
  typed->show();
  typed->RichEdit->setPlainText("typed");
  QPointer<TfrmCompose> untouched = NewTo("dora@example.org", "Untouched");
  untouched->show();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    std::raise(sig);
    EXPECT_TRUE(WaitFor([&] { return calls > 0; })) << sig;
    calls = 0;
  }
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
  Pump(20);
  EXPECT_TRUE(box_texts.empty()) << "no question is asked";
  EXPECT_TRUE(typed.isNull());
  EXPECT_TRUE(untouched.isNull());
  std::vector<StoredCopy> drafts = StoredMessages(Mailbox("Unfinished"));
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].msg.Subject, "Typed");
}

TEST_F(UnhandledErrorTest, StartUpNamesTheDataPathThatCannotBeWritten) {
  EXPECT_EQ(UnwritableDataPath(), "");
  BlockSettingsFile(dir.path());
  EXPECT_EQ(UnwritableDataPath(), dir.path() + "Options.ini");
}

}  // namespace
}  // namespace qm
