// A new account asks for the address, the login and the servers, starts with
// TLS and the login for sending, tests both servers, and leaves an existing
// account's settings alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "accounts/account_settings.h"
#include "platform/file_system.h"
#include "platform/tls_channel.h"
#include "shell/app_paths.h"
#include "test_support/temp_dir.h"
#include "test_support/test_servers.h"
#include "transport/tls_settings.h"
#include "transport/tls_test_support.h"
#include "ui/options/new_account_dialog.h"
#include "ui/test_support_ui.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {
namespace {

class NewAccountTest : public ::testing::Test {
 protected:
  // Points the application paths at the temporary directory before any dialog loads or saves an
  // account, so each test starts with no accounts.
  void SetUp() override { InitialisePaths(dir.path()); }
  // Unsets the extra CA variable that the server test sets, so it cannot carry over into later
  // tests, then releases the settings this test loaded.
  void TearDown() override {
    unsetenv(kExtraCaFileVariable);
    ReleaseSettings();
  }
  // Temporary directory that this fixture's tests use for their settings and account files. It
  // lives as long as the fixture.
  class TempDir dir;
};

// Checks several things in one run. The title is built from the account name. Focus starts in the
// name field. The user name copies the address until the user types into it. Server text is
// trimmed. OK saves implicit TLS with ports 995 and 465, and turns on the SMTP login with the POP3
// credentials.
TEST_F(NewAccountTest, SecureDefaultsAndTheUserNameFollowsTheAddressUntilTyped) {
  TfrmNewAccount d("Work");
  EXPECT_EQ(d.windowTitle(), "New account: Work");
  d.show();
  // Waiting until the window is active is what makes the focus check below meaningful.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  EXPECT_EQ(QApplication::focusWidget(), d.edtName) << "typing starts in the first field";
  d.edtEmail->setText("ann@example.org");
  EXPECT_EQ(d.edtUserName->text(), "ann@example.org");
  // The user name is typed with real key events, so the dialog sees it as the user's own input;
  // setting the address again must then leave it alone.
  d.edtUserName->clear();
  QTest::keyClicks(d.edtUserName, "ann");
  d.edtEmail->setText("ann.smith@example.org");
  EXPECT_EQ(d.edtUserName->text(), "ann") << "a typed user name stays";
  d.edtName->setText("Ann Smith");
  // A comma in the password checks that the value survives saving and loading unchanged.
  d.edtPassword->setText("secret, with comma");
  // The surrounding spaces are expected to be trimmed away on save.
  d.edtPOP3Server->setText(" pop.example.org ");
  d.edtSMTPServer->setText("smtp.example.org");
  EXPECT_EQ(d.edtPassword->echoMode(), QLineEdit::Password);

  // OK saves the account under the name given to the constructor, "Work".
  d.btnOK->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  const cAccountSettings s = LoadAccount("Work");
  EXPECT_EQ(s.Name, "Ann Smith");
  EXPECT_EQ(s.Email, "ann.smith@example.org");
  EXPECT_EQ(s.POP3Addr, "pop.example.org");
  EXPECT_EQ(s.POP3UserName, "ann");
  EXPECT_EQ(s.POP3Password, "secret, with comma");
  EXPECT_EQ(s.POP3Security, kSecurityImplicitTls);
  // No port was typed, yet 995 comes back, so the port follows from the implicit-TLS security
  // setting.
  EXPECT_EQ(Pop3PortOf(s), 995);
  EXPECT_EQ(s.SMTPAddr, "smtp.example.org");
  EXPECT_EQ(s.SMTPSecurity, kSecurityImplicitTls);
  EXPECT_EQ(SmtpPortOf(s), 465);
  // Sending starts with the login turned on, reusing the POP3 user name and password.
  EXPECT_TRUE(s.SMTPAuthentificate);
  EXPECT_EQ(s.SMTPUserName, "ann");
  EXPECT_EQ(s.SMTPPassword, "secret, with comma");
}

// For an account name that already has saved settings, ShowNewAccount opens the properties window
// instead of the new-account form.
TEST_F(NewAccountTest, AnExistingAccountOpensItsPropertiesAndKeepsItsSettings) {
  cAccountSettings old;
  old.POP3Addr = "old.example.org";
  old.POP3Port = "110";
  // Saved with port 110 and no security field set; the check below shows it still reads
  // kSecurityNone, so the TLS defaults of a new account are not applied to it.
  SaveAccount("Home", old);
  QString title;
  // The handler runs once the modal window opens. It records the title, then rejects the window so
  // ShowNewAccount can return.
  WhenModalOpens([&](QWidget* w) {
    title = w->windowTitle();
    qobject_cast<QDialog*>(w)->reject();
  });
  // A rejected window makes ShowNewAccount return false.
  EXPECT_FALSE(ShowNewAccount("Home", nullptr));
  EXPECT_EQ(title, "Account properties");
  const cAccountSettings s = LoadAccount("Home");
  EXPECT_EQ(s.POP3Addr, "old.example.org");
  EXPECT_EQ(s.POP3Security, kSecurityNone);
}

TEST_F(NewAccountTest, AWrongNameKeepsTheWindowOpen) {
  // "Archive.FLD" is refused as an account name: OK does not accept the dialog, and the typed
  // fields keep their text.
  TfrmNewAccount d("Archive.FLD");
  d.edtEmail->setText("ann@example.org");
  d.edtPOP3Server->setText("pop.example.org");
  d.edtSMTPServer->setText("smtp.example.org");
  d.btnOK->click();
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.edtEmail->text(), "ann@example.org");
}

TEST_F(NewAccountTest, AMissingAddressOrServerIsNamedAndNothingIsSaved) {
  // Each case leaves one of the three required fields blank and names the message expected for it.
  struct Case {
    const char* email;
    const char* pop3;
    const char* smtp;
    QString message;
  };
  // The POP3 case uses a single space, so text that is only whitespace counts as missing.
  const Case cases[] = {
      {"", "pop.example.org", "smtp.example.org", "Please enter your e-mail address."},
      {"ann@example.org", " ", "smtp.example.org", "Please enter the incoming (POP3) server."},
      {"ann@example.org", "pop.example.org", "", "Please enter the outgoing (SMTP) server."},
  };
  for (const Case& c : cases) {
    // Labels any failure inside the loop with this case's expected message.
    SCOPED_TRACE(S(c.message));
    TfrmNewAccount d("Work");
    d.edtEmail->setText(c.email);
    d.edtPOP3Server->setText(c.pop3);
    d.edtSMTPServer->setText(c.smtp);
    QString shown;
    WhenModalOpens([&](QWidget* box) {
      // Reads the text of the message box's label named "qt_msgbox_label", or an empty string if
      // there is none. It then rejects the box so the click returns.
      shown = box->findChild<QLabel*>("qt_msgbox_label") ? box->findChild<QLabel*>("qt_msgbox_label")->text() : "";
      qobject_cast<QDialog*>(box)->reject();
    });
    d.btnOK->click();
    EXPECT_EQ(shown, c.message);
    EXPECT_NE(d.result(), QDialog::Accepted);
    // No settings file for "Work" shows that a failed check writes nothing.
    EXPECT_FALSE(FileExists(AccountSettingsFile("Work")));
  }
}

// Against the loopback servers: the POP3 and SMTP logins have different
// passwords, so each run shows one server working and the other refusing.
TEST_F(NewAccountTest, TestReportsWhatWorksOnEachServer) {
  TlsTestServers tls;
  Pop3TestServer pop3;
  // Both loopback servers must be available; otherwise the test stops here.
  ASSERT_TRUE(GetTlsTestServers(tls));
  ASSERT_TRUE(GetPop3TestServer(pop3));
  // Points the extra CA variable at the test servers' CA file before any connection is made. The
  // overwrite flag 1 replaces any earlier value.
  setenv(kExtraCaFileVariable, tls.ca_file.c_str(), 1);
  // Both servers use the same user name, so only the password decides which login succeeds.
  ASSERT_EQ(pop3.user, tls.smtp_user);

  struct Case {
    std::string password;
    int smtp_port;
    bool pop3_ok, smtp_ok;
    QString smtp_words;
  };
  // Picks port 1, or port 2 when the SMTPS port itself is 1, so it never equals the working SMTP
  // port (for example smtps_port 4650 gives 1).
  const int closed_port = tls.smtps_port == 1 ? 2 : 1;
  // Case 1 uses the POP3 password, so POP3 logs in and SMTP refuses. Case 2 uses the SMTP
  // password, so the results are reversed. Case 3 uses the SMTP password against the closed port,
  // so POP3 refuses the login and SMTP cannot connect.
  const Case cases[] = {
      {pop3.password, tls.smtps_port, true, false, "SMTP: could not connect or log in"},
      {tls.smtp_password, tls.smtps_port, false, true, "SMTP: connected (TLS) and logged in"},
      {tls.smtp_password, closed_port, false, false, "SMTP: could not connect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + " " + std::to_string(c.smtp_port));
    TfrmNewAccount d("Probe");
    d.edtEmail->setText(Q(pop3.user));
    d.edtPassword->setText(Q(c.password));
    d.edtPOP3Server->setText(Q(pop3.host));
    d.edtPOP3Port->setText(QString::number(tls.pop3s_port));
    d.edtSMTPServer->setText(Q(pop3.host));
    d.edtSMTPPort->setText(QString::number(c.smtp_port));
    d.show();
    // The test runs in the background. Its button is disabled while it runs, so a second test
    // cannot start.
    d.btnTest->click();
    EXPECT_FALSE(d.btnTest->isEnabled()) << "one test at a time";
    // Waits up to 60000 ms for the test to finish. Processing events afterwards lets the report's
    // relayout happen before the sizes are measured.
    ASSERT_TRUE(WaitUntil([&] { return !d.Testing(); }, 60000));
    QApplication::processEvents();
    // The report takes room of its own; no field is squeezed for it.
    for (QLineEdit* e : {d.edtEmail, d.edtPassword, d.edtPOP3Server, d.edtSMTPPort})
      EXPECT_GE(e->height(), e->sizeHint().height()) << S(e->objectName());
    // The result label must be tall enough for its text wrapped at its current width.
    EXPECT_GE(d.lblTestResult->height(), d.lblTestResult->heightForWidth(d.lblTestResult->width()));
    // The report has exactly two lines: POP3 first, then SMTP.
    const QStringList lines = d.lblTestResult->text().split('\n');
    ASSERT_EQ(lines.size(), 2) << S(d.lblTestResult->text());
    EXPECT_EQ(lines[0].startsWith("OK - POP3: connected (TLS) and logged in"), c.pop3_ok) << S(lines[0]);
    // POP3 connects in every case, so a POP3 failure always shows as a refused login, never as a
    // failure to connect.
    EXPECT_EQ(lines[0].startsWith("Failed - POP3: connected, but the login was refused"), !c.pop3_ok) << S(lines[0]);
    EXPECT_EQ(lines[1].startsWith(c.smtp_ok ? "OK - " : "Failed - "), true) << S(lines[1]);
    EXPECT_TRUE(lines[1].contains(c.smtp_words)) << S(lines[1]);
    EXPECT_TRUE(d.btnTest->isEnabled());
    // Running a test never creates the account's settings file.
    EXPECT_FALSE(FileExists(AccountSettingsFile("Probe"))) << "testing saves nothing";
  }
}

}  // namespace
}  // namespace qm
