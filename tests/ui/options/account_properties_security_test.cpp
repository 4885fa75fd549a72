// The account properties window's secure-connection choices and the SMTP
// login, against the account's Settings.ini.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "accounts/account_settings.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/ini_file.h"
#include "shell/password_encoding.h"
#include "test_support/temp_dir.h"
#include "ui/options/account_properties.h"
#include "ui/widgets/qt_text.h"

namespace qm {
namespace {

// Each test gets a fresh temporary directory as the root of the paths, so "Home" starts with no
// Settings.ini; TearDown calls ReleaseSettings while that directory still exists, since members
// are destroyed only after TearDown.
class AccountSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override { InitialisePaths(dir.path()); }
  void TearDown() override { ReleaseSettings(); }
  // Opens the same file the dialog writes for the account, so the checks see what OK saved.
  IniFile Settings(const std::string& account) { return IniFile(AccountSettingsFile(account)); }
  class TempDir dir;
};

TEST_F(AccountSecurityTest, LoginAndSecurityAreSavedAndShownAgain) {
  {
    // The first window lives in its own block, so it is gone before the file is read and a second
    // window loads it.
    TfrmAccountProperties w;
    w.LoadAccount("Home");
    // A new account starts at choice 0 for both servers, out of three choices, with the SMTP login
    // off and its boxes disabled.
    EXPECT_EQ(w.cmbPOP3Security->currentIndex(), 0);
    EXPECT_EQ(w.cmbSMTPSecurity->currentIndex(), 0);
    EXPECT_EQ(w.cmbPOP3Security->count(), 3);
    EXPECT_FALSE(w.chkSMTPAuthentificate->isChecked());
    EXPECT_FALSE(w.edtSMTPUserName->isEnabled());
    EXPECT_FALSE(w.edtSMTPPassword->isEnabled());
    EXPECT_EQ(w.edtSMTPPassword->echoMode(), QLineEdit::Password);

    // Ticking the login enables both SMTP boxes; unticked, they stay disabled but keep their text.
    w.chkSMTPAuthentificate->click();
    EXPECT_TRUE(w.edtSMTPUserName->isEnabled());
    EXPECT_TRUE(w.edtSMTPPassword->isEnabled());
    w.edtSMTPUserName->setText("ann@smtp");
    // The comma, equals sign and space check that the password is stored as EncodePassword gives
    // it and reads back unchanged.
    w.edtSMTPPassword->setText("s,m=t p");
    w.cmbPOP3Security->setCurrentIndex(2);
    w.cmbSMTPSecurity->setCurrentIndex(1);
    w.btnOK->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  IniFile ini = Settings("Home");
  EXPECT_EQ(ini.ReadString("SMTP", "Authentificate", ""), "1");
  EXPECT_EQ(ini.ReadString("SMTP", "UserName", ""), "ann@smtp");
  EXPECT_EQ(ini.ReadString("SMTP", "Password", ""), EncodePassword("s,m=t p"));
  EXPECT_EQ(ini.ReadString("POP3", "Security", ""), "2");
  EXPECT_EQ(ini.ReadString("SMTP", "Security", ""), "1");
  // Choice 2 moved the POP3 port from 110 to 995, while SMTP choice 1 left 25 in place.
  EXPECT_EQ(ini.ReadString("POP3", "Port", ""), "995");
  EXPECT_EQ(ini.ReadString("SMTP", "Port", ""), "25");

  TfrmAccountProperties again;
  again.LoadAccount("Home");
  EXPECT_TRUE(again.chkSMTPAuthentificate->isChecked());
  EXPECT_TRUE(again.edtSMTPUserName->isEnabled());
  EXPECT_EQ(again.edtSMTPUserName->text(), "ann@smtp");
  EXPECT_EQ(again.edtSMTPPassword->text(), "s,m=t p");
  EXPECT_EQ(again.cmbPOP3Security->currentIndex(), 2);
  EXPECT_EQ(again.cmbSMTPSecurity->currentIndex(), 1);
  EXPECT_EQ(again.edtPOP3Port->text(), "995");

  // Switching the login off keeps what was typed for the next time.
  again.chkSMTPAuthentificate->click();
  EXPECT_FALSE(again.edtSMTPUserName->isEnabled());
  again.btnOK->click();
  // The file shows 0 after the second OK, and the user name typed earlier is still there.
  EXPECT_EQ(ini.ReadString("SMTP", "Authentificate", ""), "0");
  EXPECT_EQ(ini.ReadString("SMTP", "UserName", ""), "ann@smtp");
}

// Choices 0 and 1 both give the protocol's plain port and choice 2 its implicit TLS port; for
// POP3, 2 gives 995, then 1 gives 110 again.
TEST_F(AccountSecurityTest, PortsFollowTheChoiceUnlessTypedByHand) {
  TfrmAccountProperties w;
  w.LoadAccount("Home");
  const struct {
    QComboBox* choice;
    QLineEdit* port;
    const char* plain;
    const char* implicit;
  } servers[] = {{w.cmbPOP3Security, w.edtPOP3Port, "110", "995"}, {w.cmbSMTPSecurity, w.edtSMTPPort, "25", "465"}};
  for (const auto& s : servers) {
    // The plain port labels any failure, telling the POP3 pass from the SMTP pass.
    SCOPED_TRACE(s.plain);
    // index to choose, the port expected after it
    const std::pair<int, const char*> steps[] = {
        {2, s.implicit}, {1, s.plain}, {2, s.implicit}, {0, s.plain}, {1, s.plain}};
    for (const auto& [index, port] : steps) {
      s.choice->setCurrentIndex(index);
      EXPECT_EQ(S(s.port->text()), port) << "after choice " << index;
    }
    // A port typed by hand (2525) survives every change of choice; only an emptied box takes the
    // default again.
    s.port->setText("2525");
    s.choice->setCurrentIndex(2);
    EXPECT_EQ(s.port->text(), "2525") << "a port typed by hand stays";
    s.choice->setCurrentIndex(0);
    EXPECT_EQ(s.port->text(), "2525");
    s.port->clear();
    s.choice->setCurrentIndex(2);
    EXPECT_EQ(S(s.port->text()), s.implicit) << "an empty port takes the default";
  }
}

// Stored ports are kept even when they differ from the choice's default (Security=2 with
// Port=110), Security=9 is shown and saved as 0, and the TrustedCertificate keys, which no box
// shows, still come through OK unchanged.
TEST_F(AccountSecurityTest, LoadingKeepsStoredPortsAndTrustedCertificates) {
  ASSERT_TRUE(ForceDirectories(AccountDir("Work")));
  WriteFileAtomically(AccountSettingsFile("Work"),
                      "[POP3]\r\nSecurity=2\r\nPort=110\r\nTrustedCertificate=AB:CD\r\n"
                      "[SMTP]\r\nSecurity=9\r\nPort=587\r\nTrustedCertificate=EF:01\r\n");
  TfrmAccountProperties w;
  w.LoadAccount("Work");
  // What the file says stands; loading is no change of choice.
  EXPECT_EQ(w.cmbPOP3Security->currentIndex(), 2);
  EXPECT_EQ(w.edtPOP3Port->text(), "110");
  EXPECT_EQ(w.cmbSMTPSecurity->currentIndex(), 0) << "a value out of range shows as none";
  EXPECT_EQ(w.edtSMTPPort->text(), "587");
  w.btnOK->click();
  IniFile ini = Settings("Work");
  EXPECT_EQ(ini.ReadString("POP3", "Port", ""), "110");
  EXPECT_EQ(ini.ReadString("SMTP", "Security", ""), "0");
  EXPECT_EQ(ini.ReadString("POP3", "TrustedCertificate", ""), "AB:CD");
  EXPECT_EQ(ini.ReadString("SMTP", "TrustedCertificate", ""), "EF:01");

  // A missing port with implicit TLS shows that protocol's TLS port.
  WriteFileAtomically(AccountSettingsFile("Work"), "[POP3]\r\nSecurity=2\r\n[SMTP]\r\nSecurity=2\r\n");
  TfrmAccountProperties fresh;
  fresh.LoadAccount("Work");
  EXPECT_EQ(fresh.edtPOP3Port->text(), "995");
  EXPECT_EQ(fresh.edtSMTPPort->text(), "465");
  // and moving to an upgrade in the dialogue brings the plain ports back.
  fresh.cmbPOP3Security->setCurrentIndex(1);
  fresh.cmbSMTPSecurity->setCurrentIndex(1);
  EXPECT_EQ(fresh.edtPOP3Port->text(), "110");
  EXPECT_EQ(fresh.edtSMTPPort->text(), "25");
}

}  // namespace
}  // namespace qm
