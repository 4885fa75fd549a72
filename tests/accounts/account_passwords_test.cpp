// Account and start-up passwords with a keyring (kept in memory here): the
// settings files hold none, a password still in a file moves over, and a
// keyring that fails leaves every password where it can be read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "accounts/account_settings.h"
#include "accounts/password_keyring.h"
#include "accounts/password_test_support.h"
#include "accounts/test_paths.h"
#include "platform/file_system.h"
#include "shell/ini_file.h"
#include "shell/password_encoding.h"
#include "shell/stored_passwords.h"

namespace qm {
namespace {

class AccountPasswordsTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    keyring_ = std::make_shared<MemorySecretStore>();
  }
  void TearDown() override {
    SetPasswordKeyring(nullptr);
    DataDirTest::TearDown();
  }
  std::shared_ptr<MemorySecretStore> keyring_;
};

TEST_F(AccountPasswordsTest, WithoutAKeyringTheFileKeepsTheStoredForm) {
  SaveWithPasswords("Home", "pw,1", "");
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), EncodePassword("pw,1"));
  EXPECT_EQ(LoadAccount("Home").POP3Password, "pw,1");
  // A keyring that appears later finds it there and takes it over.
  SetPasswordKeyring(keyring_);
  EXPECT_EQ(MovePasswordsToKeyring(), 1);
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), "");
  EXPECT_EQ(LoadAccount("Home").POP3Password, "pw,1");
}

TEST_F(AccountPasswordsTest, WithAKeyringTheFilesHoldNoPassword) {
  SetPasswordKeyring(keyring_);
  SaveWithPasswords("Home", "pop secret", "smtp secret");
  SaveWithPasswords("Work", "other", "");
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), "");
  EXPECT_EQ(StoredPasswordValue("Home", "SMTP"), "");
  EXPECT_EQ(keyring_->size(), 3u);
  cAccountSettings home = LoadAccount("Home");
  EXPECT_EQ(home.POP3Password, "pop secret");
  EXPECT_EQ(home.SMTPPassword, "smtp secret");
  EXPECT_EQ(LoadAccount("Work").POP3Password, "other");

  // Clearing a password removes it from the keyring too.
  SaveWithPasswords("Home", "", "smtp secret");
  EXPECT_EQ(LoadAccount("Home").POP3Password, "");
  EXPECT_EQ(keyring_->size(), 2u);

  ForgetAccountPasswords("Home");
  EXPECT_EQ(LoadAccount("Home").SMTPPassword, "");
  EXPECT_EQ(LoadAccount("Work").POP3Password, "other");

  WriteStartupPassword("open up");
  EXPECT_EQ(OptionsIni->ReadString("Options", "StartupPwd", "?"), "");
  EXPECT_EQ(ReadStartupPassword(), "open up");
  EXPECT_TRUE(Errors().empty());
}

// Reading an account for its flags or its name never asks the keyring: a
// keyring that cannot answer then is neither reported nor given up.
TEST_F(AccountPasswordsTest, AnAccountReadWithoutPasswordsLeavesTheKeyringAlone) {
  SetPasswordKeyring(keyring_);
  SaveWithPasswords("Home", "pop secret", "smtp secret");
  keyring_->SetFailing(true);
  const cAccountSettings flags = LoadAccount("Home", false);
  EXPECT_EQ(flags.POP3Password, "");
  EXPECT_EQ(flags.SMTPPassword, "");
  EXPECT_TRUE(Errors().empty());
  keyring_->SetFailing(false);
  EXPECT_EQ(LoadAccount("Home").POP3Password, "pop secret");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AccountPasswordsTest, MigrationMovesEveryPasswordAndLeavesTheRest) {
  SaveWithPasswords("Home", "one", "two");
  SaveWithPasswords("Work", "", "");
  SaveWithPasswords("Odd", "", "");
  IniFile(AccountSettingsFile("Odd")).WriteString("POP3", "Password", "not,numbers");
  OptionsIni->WriteString("Options", "StartupPwd", EncodePassword("start"));
  SetPasswordKeyring(keyring_);

  EXPECT_EQ(MovePasswordsToKeyring(), 3);
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), "");
  EXPECT_EQ(StoredPasswordValue("Home", "SMTP"), "");
  EXPECT_EQ(OptionsIni->ReadString("Options", "StartupPwd", "?"), "");
  // What cannot be decoded is not the keyring's to keep; it stays as it is.
  EXPECT_EQ(StoredPasswordValue("Odd", "POP3"), "not,numbers");
  EXPECT_EQ(LoadAccount("Home").SMTPPassword, "two");
  EXPECT_EQ(ReadStartupPassword(), "start");
  // A second start has nothing left to move.
  EXPECT_EQ(MovePasswordsToKeyring(), 0);
}

TEST_F(AccountPasswordsTest, AFailingKeyringIsReportedOnceAndLosesNothing) {
  SetPasswordKeyring(keyring_);
  SaveWithPasswords("Home", "in keyring", "");
  SaveWithPasswords("Work", "", "");
  IniFile(AccountSettingsFile("Work")).WriteString("POP3", "Password", EncodePassword("in file"));
  keyring_->SetFailing(true);

  // The move fails: the file keeps its password.
  EXPECT_EQ(MovePasswordsToKeyring(), 0);
  EXPECT_EQ(StoredPasswordValue("Work", "POP3"), EncodePassword("in file"));
  EXPECT_EQ(PasswordKeyring(), nullptr) << "the rest of the run keeps to the files";
  // New passwords go to the file in the stored form; the keyring's copy stays.
  SaveWithPasswords("Home", "typed now", "");
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), EncodePassword("typed now"));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0],
            "'The keyring is locked' has occured in the keyring. Until the next start passwords are kept in the "
            "settings files.");

  // Next run, keyring open again: the file's newer password wins and moves over.
  keyring_->SetFailing(false);
  SetPasswordKeyring(keyring_);
  EXPECT_EQ(LoadAccount("Home").POP3Password, "typed now");
  EXPECT_EQ(MovePasswordsToKeyring(), 2);
  EXPECT_EQ(LoadAccount("Home").POP3Password, "typed now");
  EXPECT_EQ(LoadAccount("Work").POP3Password, "in file");
}

TEST_F(AccountPasswordsTest, APasswordInAFailedKeyringIsUnreadableNotEmpty) {
  SetPasswordKeyring(keyring_);
  WriteStartupPassword("secret");
  keyring_->SetFailing(true);
  bool unreadable = false;
  EXPECT_EQ(ReadStartupPassword(&unreadable), "");
  EXPECT_TRUE(unreadable);
  // The rest of the run does not ask the keyring again, and still knows.
  EXPECT_EQ(ReadStartupPassword(&unreadable), "");
  EXPECT_TRUE(unreadable);
  EXPECT_EQ(Errors().size(), 1u);
  // A password in the file is readable whatever the keyring does.
  OptionsIni->WriteString("Options", "StartupPwd", EncodePassword("typed"));
  EXPECT_EQ(ReadStartupPassword(&unreadable), "typed");
  EXPECT_FALSE(unreadable);
  // Without a keyring at all, no password is just that.
  SetPasswordKeyring(nullptr);
  OptionsIni->WriteString("Options", "StartupPwd", "");
  EXPECT_EQ(ReadStartupPassword(&unreadable), "");
  EXPECT_FALSE(unreadable);
}

TEST_F(AccountPasswordsTest, TwoDataDirectoriesKeepTheirOwnPasswords) {
  SetPasswordKeyring(keyring_);
  SaveWithPasswords("Home", "first", "");
  const std::string id = OptionsIni->ReadString("Keyring", "Id", "");
  EXPECT_EQ(id.size(), 32u);

  class TempDir other;
  InitialisePaths(other.path());
  EXPECT_EQ(LoadAccount("Home").POP3Password, "");
  SaveWithPasswords("Home", "second", "");
  EXPECT_NE(OptionsIni->ReadString("Keyring", "Id", ""), id);
  InitialisePaths(dir_.path());
  EXPECT_EQ(LoadAccount("Home").POP3Password, "first");
}

TEST_F(AccountPasswordsTest, WithoutAWritableOptionsFileTheKeyringIsNotUsed) {
  // The data directory's name in the keyring cannot be kept, so a password
  // stored under it could not be found next time.
  RemoveFile(AppDir + "Options.ini");
  ASSERT_TRUE(ForceDirectories(AppDir + "Options.ini"));
  SetPasswordKeyring(keyring_);
  SaveWithPasswords("Home", "pw", "");
  EXPECT_EQ(keyring_->size(), 0u);
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), EncodePassword("pw"));
  EXPECT_EQ(LoadAccount("Home").POP3Password, "pw");
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(AccountPasswordsTest, KeyringCanBeSwitchedOffForARun) {
  SaveWithPasswords("Home", "stays", "");
  const char* before = std::getenv("QUILLMAR_KEYRING");
  const std::string saved = before ? before : "";
  setenv("QUILLMAR_KEYRING", "off", 1);
  SetPasswordKeyring(keyring_);
  OpenPasswordKeyring();
  EXPECT_EQ(PasswordKeyring(), nullptr);
  if (before) setenv("QUILLMAR_KEYRING", saved.c_str(), 1);
  else unsetenv("QUILLMAR_KEYRING");
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), EncodePassword("stays"));
}

}  // namespace
}  // namespace qm
