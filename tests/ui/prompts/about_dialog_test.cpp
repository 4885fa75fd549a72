// The About window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include "shell/app_paths.h"
#include "test_support/temp_dir.h"
#include "ui/test_support_ui.h"
#include "ui/prompts/about_dialog.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {
namespace {

// Builds the About window under a German locale, then checks its version text, link, size and
// frame, its system-info message, and that ShowAbout runs modally.
TEST(AboutDialogTest, ShowsVersionHomePageAndTheSystemInfoMessage) {
  class TempDir dir;
  InitialisePaths(dir.path());
  // The label formats the version with the locale in force when the window is built, so German
  // gives a decimal comma: "3,61".
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TfrmAbout about;
  EXPECT_EQ(about.VersionLabel->text(), "3,61 (Final)");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Under US English, VersionText gives a point instead: "3.61".
  EXPECT_EQ(VersionText(), "3.61 (Final)");
  EXPECT_TRUE(about.HomePageLink->text().contains(".example."));
  EXPECT_EQ(about.HomePageLink->cursor().shape(), Qt::PointingHandCursor);
  // The window has a fixed size of 305 by 251 and no frame.
  EXPECT_EQ(about.size(), QSize(305, 251));
  EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);

  QString message;
  // The handler fails the test if the modal is not a QMessageBox. Otherwise it keeps the box's
  // text and accepts the box, so the click returns.
  WhenModalOpens([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_TRUE(box);
    message = box->text();
    box->accept();
  });
  about.btnSystemInfo->click();
  EXPECT_EQ(message,
            "The Microsoft Information tool is not installed on your computer. System info is therefor unavaliable.");

  // ShowAbout is modal; OK closes it.
  bool shown = false;
  // The handler checks that the modal is the About window and presses its OK button. ShowAbout
  // returns only after that.
  WhenModalOpens([&](QWidget* w) {
    shown = w->objectName() == "TfrmAbout";
    w->findChild<QPushButton*>("btnOK")->click();
  });
  ShowAbout(nullptr);
  EXPECT_TRUE(shown);
  // With no fixture, the test releases the settings itself.
  ReleaseSettings();
}

}  // namespace
}  // namespace qm
