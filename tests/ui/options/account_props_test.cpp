// The account properties window against the account's Settings.ini.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "accounts/account_settings.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/ini_file.h"
#include "test_support/temp_dir.h"
#include "ui/options/account_properties.h"
#include "ui/widgets/qt_text.h"

namespace qm {
namespace {

// Each test gets a fresh temporary directory as the root of the paths, and TearDown calls
// ReleaseSettings while that directory still exists.
class AccountPropsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitialisePaths(dir.path()); }
  void TearDown() override { ReleaseSettings(); }
  class TempDir dir;
};

// "Home" has no Settings.ini yet, so the window shows the defaults: ports 110 and 25, timeouts of
// 15 and four pages opened on the first.
TEST_F(AccountPropsTest, NewAccountShowsDefaultsAndOkCreatesIt) {
  TfrmAccountProperties w;
  w.LoadAccount("Home");
  EXPECT_EQ(w.windowTitle(), "Account properties");
  EXPECT_EQ(w.pgPages->count(), 4);
  EXPECT_EQ(w.pgPages->currentIndex(), 0);
  EXPECT_EQ(w.edtPOP3Port->text(), "110");
  EXPECT_EQ(w.edtSMTPPort->text(), "25");
  EXPECT_EQ(w.edtPOP3Timeout->text(), "15");
  EXPECT_EQ(w.edtSMTPTimeout->text(), "15");
  EXPECT_FALSE(w.chkLeaveMailOnServer->isChecked());

  w.edtName->setText("Ann Smith");
  w.edtPOP3Server->setText("127.0.0.1");
  w.edtUserName->setText("ann");
  w.edtPassword->setText("pw");
  w.edtSMTPPort->setText("abc");  // saved as typed, read by the tasks as the default
  w.chkDoNotCheckMail->setChecked(true);
  w.cmbSignature->setCurrentText("Typed signature");
  w.btnOK->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);

  ASSERT_TRUE(FileExists(MailDir + "Home/Settings.ini"));
  IniFile ini(MailDir + "Home/Settings.ini");
  EXPECT_EQ(ini.ReadString("User", "Name", ""), "Ann Smith");
  // The text "abc" is saved as typed; SmtpPortOf on the loaded settings still gives 25 for it.
  EXPECT_EQ(ini.ReadString("SMTP", "Port", ""), "abc");
  EXPECT_EQ(ini.ReadString("Server", "DoNotCheckMail", ""), "1");
  EXPECT_EQ(ini.ReadString("Server", "LeaveMailOnServer", ""), "0");
  EXPECT_EQ(ini.ReadString("User", "Signature", ""), "Typed signature");
  // The password is not stored as typed, and reads back.
  EXPECT_NE(ini.ReadString("POP3", "Password", ""), "pw");
  // The stored form holds exactly one comma, and LoadAccount decodes it back to "pw".
  std::string stored = ini.ReadString("POP3", "Password", "");
  EXPECT_EQ(std::count(stored.begin(), stored.end(), ','), 1) << stored;
  cAccountSettings back = LoadAccount("Home");
  EXPECT_EQ(back.POP3Password, "pw");
  EXPECT_EQ(SmtpPortOf(back), 25);

  TfrmAccountProperties again;
  again.LoadAccount("Home");
  EXPECT_EQ(again.edtPassword->text(), "pw");
  EXPECT_EQ(again.edtPassword->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(again.chkDoNotCheckMail->isChecked());
  EXPECT_EQ(again.cmbSignature->currentText(), "Typed signature");
}

// Work's Settings.ini is written by hand with SMTP keys, and the signature list is filled from the
// section names in SignaturesIni, Formal and Short.
TEST_F(AccountPropsTest, CancelWritesNothingAndHandKeysSurvive) {
  ForceDirectories(MailDir + "Work");
  {
    IniFile ini(MailDir + "Work/Settings.ini");
    ini.WriteString("User", "Name", "Old");
    ini.WriteString("SMTP", "Authentificate", "1");
    ini.WriteString("SMTP", "UserName", "smtp-user");
  }
  SignaturesIni->WriteString("Formal", "File", "formal.txt");
  SignaturesIni->WriteString("Short", "File", "short.txt");
  {
    TfrmAccountProperties w;
    w.LoadAccount("Work");
    EXPECT_EQ(w.edtName->text(), "Old");
    EXPECT_GE(w.cmbSignature->findText("Formal"), 0);
    EXPECT_GE(w.cmbSignature->findText("Short"), 0);
    w.edtName->setText("Changed");
    w.btnCancel->click();
  }
  IniFile ini(MailDir + "Work/Settings.ini");
  // Cancel left the file as it was: the name is still Old, not Changed.
  EXPECT_EQ(ini.ReadString("User", "Name", ""), "Old");

  TfrmAccountProperties w;
  w.LoadAccount("Work");
  w.edtName->setText("New");
  // OK rewrites the name, but the hand-written SMTP keys are still in the file afterwards.
  w.btnOK->click();
  EXPECT_EQ(ini.ReadString("User", "Name", ""), "New");
  EXPECT_EQ(ini.ReadString("SMTP", "Authentificate", ""), "1");
  EXPECT_EQ(ini.ReadString("SMTP", "UserName", ""), "smtp-user");
}

// With the account name "Archive.FLD", OK does not accept the window, no directory is made under
// MailDir and the error log file is created.
TEST_F(AccountPropsTest, UnusableNameKeepsTheWindowOpen) {
  TfrmAccountProperties w;
  w.LoadAccount("Archive.FLD");
  w.edtName->setText("x");
  w.btnOK->click();
  EXPECT_NE(w.result(), QDialog::Accepted);
  EXPECT_FALSE(DirectoryExists(MailDir + "Archive.FLD"));
  EXPECT_TRUE(FileExists(ErrorLogFile()));
}

}  // namespace
}  // namespace qm
