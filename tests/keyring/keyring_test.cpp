// Passwords in a real GNOME keyring on a private session bus (with-keyring):
// the round trip through the Secret Service, the move of the passwords found
// in the settings files at start, a keyring locked under the program's feet,
// and a desktop without a Secret Service, where the files keep them.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "accounts/account_settings.h"
#include "accounts/password_keyring.h"
#include "accounts/password_test_support.h"
#include "platform/desktop_secret_store.h"
#include "shell/app_paths.h"
#include "shell/ini_file.h"
#include "shell/password_encoding.h"
#include "shell/stored_passwords.h"
#include "test_support/recording_error_sink.h"
#include "test_support/temp_dir.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

KeyringSchema Schema() {
  return {kPasswordSchemaName, {std::begin(kPasswordAttributes), std::end(kPasswordAttributes)}};
}

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override { InitialisePaths(dir_.path()); }
  void TearDown() override {
    SetPasswordKeyring(nullptr);
    ReleaseSettings();
  }
  // What the keyring itself holds, asked through a store of its own.
  static SecretResult InKeyring(const std::string& account, const std::string& kind) {
    std::unique_ptr<SecretStore> store = OpenDesktopSecretStore(Schema(), 10s);
    if (!store) return {};
    return store->Lookup({{"store", OptionsIni->ReadString("Keyring", "Id", "")}, {"account", account}, {"kind", kind}});
  }

  class TempDir dir_;
  ScopedErrorRecorder errors_;
};

TEST_F(KeyringTest, SecretsMakeTheRoundTrip) {
  std::string why;
  std::unique_ptr<SecretStore> store = OpenDesktopSecretStore(Schema(), 10s, &why);
  ASSERT_NE(store, nullptr) << why;
  const SecretAttributes home{{"store", "s1"}, {"account", "Home"}, {"kind", "POP3"}};
  const SecretAttributes work{{"store", "s1"}, {"account", "Work"}, {"kind", "POP3"}};
  // Bytes that the stored form and INI files find awkward come back as they went.
  const std::string awkward = "p=ss, w\xc3\xb6rd;\"x\" ";
  EXPECT_EQ(store->Store(home, "label", "first").status, SecretStatus::kOk);
  EXPECT_EQ(store->Store(home, "label", awkward).status, SecretStatus::kOk);
  SecretResult found = store->Lookup(home);
  EXPECT_EQ(found.status, SecretStatus::kOk);
  EXPECT_EQ(found.secret, awkward) << "a second store replaces the first";
  EXPECT_EQ(store->Lookup(work).status, SecretStatus::kNotFound);
  EXPECT_EQ(store->Lookup({{"store", "s2"}, {"account", "Home"}, {"kind", "POP3"}}).status, SecretStatus::kNotFound);

  EXPECT_EQ(store->Remove(home).status, SecretStatus::kOk);
  EXPECT_EQ(store->Lookup(home).status, SecretStatus::kNotFound);
  EXPECT_EQ(store->Remove(home).status, SecretStatus::kNotFound);
}

TEST_F(KeyringTest, PasswordsInTheFilesMoveToTheKeyringAtStart) {
  SaveWithPasswords("Home", "pop,pass", "smtp pass");
  OptionsIni->WriteString("Options", "StartupPwd", EncodePassword("let me in"));
  ASSERT_EQ(StoredPasswordValue("Home", "POP3"), EncodePassword("pop,pass"));

  OpenPasswordKeyring();
  ASSERT_NE(PasswordKeyring(), nullptr);
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), "");
  EXPECT_EQ(StoredPasswordValue("Home", "SMTP"), "");
  EXPECT_EQ(OptionsIni->ReadString("Options", "StartupPwd", "?"), "");
  EXPECT_EQ(InKeyring("Home", "POP3").secret, "pop,pass");
  EXPECT_EQ(InKeyring("", "Startup").secret, "let me in");

  // A later run reads them from the keyring.
  SetPasswordKeyring(nullptr);
  OpenPasswordKeyring();
  cAccountSettings home = LoadAccount("Home");
  EXPECT_EQ(home.POP3Password, "pop,pass");
  EXPECT_EQ(home.SMTPPassword, "smtp pass");
  EXPECT_EQ(ReadStartupPassword(), "let me in");

  ForgetAccountPasswords("Home");
  EXPECT_EQ(InKeyring("Home", "POP3").status, SecretStatus::kNotFound);
  EXPECT_EQ(InKeyring("Home", "SMTP").status, SecretStatus::kNotFound);
  EXPECT_EQ(InKeyring("", "Startup").status, SecretStatus::kOk);
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(KeyringTest, ALockedKeyringLeavesPasswordsInTheFile) {
  OpenPasswordKeyring(2s);
  SaveWithPasswords("Home", "before", "");
  ASSERT_EQ(StoredPasswordValue("Home", "POP3"), "");
  ASSERT_EQ(std::system("dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
                        "org.freedesktop.Secret.Service.Lock "
                        "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null"),
            0);

  // No one can answer the unlock prompt here: the run goes on without the
  // keyring, says so once, and the new password stays in the file.
  SaveWithPasswords("Home", "after", "");
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), EncodePassword("after"));
  EXPECT_EQ(LoadAccount("Home").POP3Password, "after");
  EXPECT_EQ(PasswordKeyring(), nullptr);
  ASSERT_EQ(errors_.messages().size(), 1u);
  EXPECT_NE(errors_.messages()[0].find("has occured in the keyring"), std::string::npos) << errors_.messages()[0];
}

// Run on a bus without a Secret Service (with-keyring --no-keyring).
using WithoutSecretService = KeyringTest;

// Owns the Secret Service's name on the session bus and never answers a call,
// as a keyring stuck behind a prompt nobody sees would.
class SilentSecretService {
 public:
  SilentSecretService() {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus_) {
      g_clear_error(&error);
      return;
    }
    g_dbus_connection_add_filter(bus_, Swallow, nullptr, nullptr);
    owned_ = CallBus("RequestName", g_variant_new("(su)", kName, 4u));
  }
  ~SilentSecretService() {
    if (!bus_) return;
    if (owned_) CallBus("ReleaseName", g_variant_new("(s)", kName));
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  bool owned() const { return owned_; }

 private:
  static constexpr const char* kName = "org.freedesktop.secrets";
  static GDBusMessage* Swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      g_object_unref(message);
      return nullptr;
    }
    return message;
  }
  bool CallBus(const char* method, GVariant* args) {
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }
  GDBusConnection* bus_ = nullptr;
  bool owned_ = false;
};

TEST_F(WithoutSecretService, AKeyringThatNeverAnswersIsGivenUp) {
  SaveWithPasswords("Home", "kept", "");
  SilentSecretService silent;
  ASSERT_TRUE(silent.owned());

  // The move at start waits one time-out, then the run goes on with the file.
  OpenPasswordKeyring(500ms);
  EXPECT_EQ(PasswordKeyring(), nullptr);
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), EncodePassword("kept"));
  ASSERT_EQ(errors_.messages().size(), 1u);
  EXPECT_EQ(errors_.messages()[0],
            "'The keyring did not answer in time' has occured in the keyring. Until the next start passwords are "
            "kept in the settings files.");
  SaveWithPasswords("Home", "changed", "");
  EXPECT_EQ(LoadAccount("Home").POP3Password, "changed");
  EXPECT_EQ(errors_.messages().size(), 1u);
}

TEST_F(WithoutSecretService, PasswordsStayInTheStoredForm) {
  std::string why;
  EXPECT_EQ(OpenDesktopSecretStore(Schema(), 10s, &why), nullptr);
  EXPECT_FALSE(why.empty());

  SaveWithPasswords("Home", "kept", "");
  OptionsIni->WriteString("Options", "StartupPwd", EncodePassword("start"));
  OpenPasswordKeyring();
  EXPECT_EQ(PasswordKeyring(), nullptr);
  SaveWithPasswords("Work", "also kept", "");
  EXPECT_EQ(StoredPasswordValue("Home", "POP3"), EncodePassword("kept"));
  EXPECT_EQ(StoredPasswordValue("Work", "POP3"), EncodePassword("also kept"));
  EXPECT_EQ(OptionsIni->ReadString("Options", "StartupPwd", ""), EncodePassword("start"));
  EXPECT_EQ(LoadAccount("Work").POP3Password, "also kept");
  EXPECT_TRUE(errors_.messages().empty()) << "no keyring is no error";
}

TEST_F(WithoutSecretService, NoSessionBusAtAll) {
  const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  EXPECT_EQ(OpenDesktopSecretStore(Schema(), 10s), nullptr);
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

}  // namespace
}  // namespace qm
