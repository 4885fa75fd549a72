// The windows that show passwords, with a keyring (kept in memory): what they
// show comes from it, what OK writes goes to it, and a keyring that fails
// while a window is open costs no password.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "accounts/account_settings.h"
#include "platform/secret_store.h"
#include "shell/app_paths.h"
#include "shell/ini_file.h"
#include "shell/stored_passwords.h"
#include "test_support/recording_error_sink.h"
#include "test_support/temp_dir.h"
#include "ui/options/account_properties.h"
#include "ui/options/options_dialog.h"

namespace qm {
namespace {

class KeyringWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialisePaths(dir_.path());
    SetPasswordKeyring(keyring_);
  }
  void TearDown() override {
    SetPasswordKeyring(nullptr);
    ReleaseSettings();
  }
  class TempDir dir_;
  std::shared_ptr<MemorySecretStore> keyring_ = std::make_shared<MemorySecretStore>();
  ScopedErrorRecorder errors_;
};

TEST_F(KeyringWindowsTest, AccountPasswordTypedInTheWindowGoesToTheKeyring) {
  {
    TfrmAccountProperties w;
    w.LoadAccount("Home");
    w.edtPOP3Server->setText("127.0.0.1");
    w.edtPassword->setText("typed secret");
    w.btnOK->click();
  }
  EXPECT_EQ(IniFile(AccountSettingsFile("Home")).ReadString("POP3", "Password", "?"), "");
  EXPECT_EQ(keyring_->size(), 1u);
  TfrmAccountProperties again;
  again.LoadAccount("Home");
  EXPECT_EQ(again.edtPassword->text(), "typed secret");
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(KeyringWindowsTest, StartupPasswordSurvivesAKeyringThatFailsWhileOptionsIsOpen) {
  {
    TfrmOptions dialog;
    dialog.edtStartupPwd->setText("start me");
    dialog.btnOK->click();
  }
  EXPECT_EQ(OptionsIni->ReadString("Options", "StartupPwd", "?"), "");
  EXPECT_EQ(ReadStartupPassword(), "start me");
  {
    TfrmOptions dialog;
    EXPECT_EQ(dialog.edtStartupPwd->text(), "start me");
  }

  // Locked: the box shows nothing, and OK on other changes leaves the
  // password where it is.
  keyring_->SetFailing(true);
  {
    TfrmOptions dialog;
    EXPECT_EQ(dialog.edtStartupPwd->text(), "");
    dialog.findChild<QLineEdit*>("edtReplyPrefix")->setText("AW: ");
    dialog.btnOK->click();
  }
  EXPECT_EQ(errors_.messages().size(), 1u);
  keyring_->SetFailing(false);
  SetPasswordKeyring(keyring_);
  EXPECT_EQ(ReadStartupPassword(), "start me");
  EXPECT_EQ(OptionsIni->ReadString("Options", "StartupPwd", "?"), "");
}

}  // namespace
}  // namespace qm
