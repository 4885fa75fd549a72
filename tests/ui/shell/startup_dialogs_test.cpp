/*
 * Tests the startup and prompt dialogs with no user by having WhenModalOpens act on the next modal
 * window, armed before the call that opens and blocks on it. The generic text prompt and its
 * subclasses, the default-client question, the error window fed by ReportError through a
 * QtErrorSink, and the application name are covered. Tests that change process-wide state (error
 * sink, settings, application name) put it back at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/report_error.h"
#include "test_support/temp_dir.h"
#include "ui/shell/default_client_prompt.h"
#include "ui/shell/error_dialog.h"
#include "ui/shell/startup.h"
#include "ui/prompts/generic_prompt_dialog.h"
#include "ui/widgets/qt_text.h"
#include "ui/test_support_ui.h"

namespace qm {
namespace {

// OK follows the trimmed text: all spaces keep it disabled, while " x " enables it.
TEST(GenericPrompt, OkFollowsTheTrimmedTextIncludingThePreset) {
  TfrmStartupPasswordPrompt prompt;
  EXPECT_EQ(prompt.windowTitle(), "Startup prompt");
  EXPECT_EQ(prompt.lblTitle->text(), "Startup password");
  EXPECT_EQ(prompt.lblDescription->text(), "You need to enter a password to launch this program.");
  EXPECT_EQ(prompt.edtName->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(prompt.btnOK->isEnabled());
  prompt.edtName->setText("   ");
  EXPECT_FALSE(prompt.btnOK->isEnabled());
  prompt.edtName->setText(" x ");
  EXPECT_TRUE(prompt.btnOK->isEnabled());

  // Armed before PromptText, because PromptText opens the dialog modally and returns only once it
  // closes.
  WhenModalOpens([](QWidget* w) {
    auto* d = qobject_cast<TfrmGenericPromptDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->btnOK->isEnabled()) << "a preset text enables OK";
    QTest::keyClicks(d->edtName, "2");
    d->btnOK->click();
  });
  // PromptText returns the accepted flag and the text; the preset "Inbox" plus the typed "2" gives
  // "Inbox2".
  auto [ok, text] = PromptText<TfrmRenameMailbox>("Inbox");
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "Inbox2");

  WhenModalOpens([](QWidget* w) { qobject_cast<TfrmGenericPromptDialog*>(w)->btnCancel->click(); });
  auto [ok2, text2] = PromptText<TfrmAddFolder>("kept");
  EXPECT_FALSE(ok2);
  EXPECT_EQ(text2, "kept") << "the text is returned also when cancelled";
}

// The caption and description are long enough to need several wrapped lines at the dialog's
// 258-pixel width.
TEST(GenericPrompt, LongTextsWrapAndTheDialogGrowsToShowThem) {
  TfrmGenericPromptDialog dialog("Caption", "Enter the name of the new account and its server settings",
                                 "A description long enough to need three or four lines at this width, "
                                 "so that nothing fits the fixed height any more.",
                                 false);
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.width(), 258) << "the width stays as drawn";
  for (QLabel* label : {dialog.lblTitle, dialog.lblDescription}) {
    // A 10000-pixel-tall box with TextWordWrap yields the height the text needs at the label's
    // width; the label must be at least that tall.
    QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap,
                                                     label->text());
    EXPECT_LE(needed.height(), label->height()) << S(label->text()) << " is cut off";
  }
}

TEST(DefaultClientPrompt, DontAskAgainIsReportedWithNo) {
  WhenModalOpens([](QWidget* w) {
    auto* d = qobject_cast<TfrmDefaultClientPrompt*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Quillmar");
    EXPECT_EQ(d->chkDontAskAgain->text(), "&Dont ask me this again");
    // The designed frame, grown only where the desktop's font needs more.
    EXPECT_EQ(d->width(), std::max(252, d->layout()->totalMinimumSize().width()));
    EXPECT_GE(d->height(), 120);
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    d->chkDontAskAgain->setChecked(true);
    d->btnNo->click();
  });
  bool dont_ask = false;
  // No returns false, and the checked box still reaches the caller through the reference.
  EXPECT_FALSE(AskDefaultClientQuestion(dont_ask));
  EXPECT_TRUE(dont_ask);
}

TEST(ErrorWindow, AReportIsLoggedThenShownAfterTheHandlerReturns) {
  class TempDir dir;
  InitialisePaths(dir.path());
  // SetErrorSink returns the previous sink, which is restored at the end so other tests keep
  // theirs.
  auto previous = SetErrorSink(std::make_shared<QtErrorSink>());
  std::vector<std::string> shown;
  bool log_existed_when_shown = false;
  // Both reports are queued; no window opens until the event loop runs.
  ReportError("first\nsecond");
  ReportError("third");
  EXPECT_TRUE(shown.empty()) << "nothing is shown before the event loop runs";
  // Close each window as it opens, noting what it shows.
  std::function<void(QWidget*)> close_it = [&](QWidget* w) {
    auto* d = qobject_cast<TfrmErrorDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Quillmar - Error");
    shown.push_back(d->ErrorLabel->toPlainText().toStdString());
    log_existed_when_shown = FileExists(ErrorLogFile());
    d->btnClose->click();
    if (shown.size() < 2) WhenModalOpens(close_it);
  };
  WhenModalOpens(close_it);
  // Waits at most 300 × 10 ms, which is 3 s, for both windows.
  for (int i = 0; i < 300 && shown.size() < 2; ++i) QTest::qWait(10);
  ASSERT_EQ(shown.size(), 2u);
  // The second window may open on top of the first while it is still open.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown[0], "first\nsecond");
  EXPECT_EQ(shown[1], "third");
  // The log already existed when a window showed, so writing the log comes before showing.
  EXPECT_TRUE(log_existed_when_shown);
  StringList lines = SplitLines(ReadFileBytes(ErrorLogFile()));
  // The log holds nine lines for the two reports, with "first" at index 3 and "third" at index 8.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[3], "first");
  EXPECT_EQ(lines[8], "third");
  SetErrorSink(previous);
  ReleaseSettings();
}

TEST(ApplicationIdentity, NoDisplayNameIsAddedToWindowTitles) {
  const QString name = QCoreApplication::applicationName();
  // After this the application name is set; setting it again afterwards still changes the display
  // name, which shows no separate display name was set.
  SetApplicationIdentity();
  EXPECT_EQ(QCoreApplication::applicationName(), "Torvane Quillmar");
  // A display name set on its own would be appended to every title by the
  // desktop ("Torvane Quillmar - [Inbox] — Torvane Quillmar"); unset, it
  // follows the application name.
  QCoreApplication::setApplicationName("probe");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
  // Restores the name the test started with so later tests see it.
  QCoreApplication::setApplicationName(name);
  QApplication::setQuitOnLastWindowClosed(true);
}

}  // namespace
}  // namespace qm
