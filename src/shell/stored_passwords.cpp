#include "shell/stored_passwords.h"

#include <exception>
#include <functional>
#include <iomanip>
#include <mutex>
#include <random>
#include <sstream>

#include "shell/app_paths.h"
#include "shell/password_encoding.h"
#include "shell/report_error.h"

namespace qm {

const char* const kPasswordSchemaName = "org.torvane.Quillmar.Password";
// "store" tells apart the data directories of one user, so two copies of the
// program with an account of the same name keep their own passwords.
const char* const kPasswordAttributes[3] = {"store", "account", "kind"};

namespace {

std::mutex keyring_mutex;
std::shared_ptr<SecretStore> keyring;
// Set when this run's keyring failed: a password missing from a file may be
// in it.
bool keyring_failed = false;

// The data directory's name in the keyring, made at its first use and kept
// in Options.ini, so it follows the directory when it moves. Empty when it
// cannot be kept: a password stored under it could not be found again.
std::string KeyringStoreId() {
  static std::mutex id_mutex;
  std::lock_guard<std::mutex> lock(id_mutex);
  if (!OptionsIni) return "";
  std::string id = OptionsIni->ReadString("Keyring", "Id", "");
  if (!id.empty()) return id;
  std::random_device random;
  std::ostringstream out;
  for (int i = 0; i < 4; ++i) out << std::hex << std::setw(8) << std::setfill('0') << random();
  try {
    OptionsIni->WriteString("Keyring", "Id", out.str());
  } catch (const std::exception&) {
    return "";
  }
  return out.str();
}

// One keyring call on the slot's attributes.
SecretResult OnKeyring(const std::string& account, const std::string& kind,
                       const std::function<SecretResult(const SecretAttributes&)>& call) {
  const std::string id = KeyringStoreId();
  if (id.empty()) return {SecretStatus::kFailed, "", "Options.ini cannot keep the keyring's name for this data"};
  return call({{kPasswordAttributes[0], id}, {kPasswordAttributes[1], account}, {kPasswordAttributes[2], kind}});
}

std::string LabelOf(const PasswordSlot& slot) {
  if (slot.account.empty()) return "Torvane Quillmar start-up password";
  return "Torvane Quillmar " + slot.kind + " password of " + slot.account;
}

// Leaves the keyring alone for the rest of the run: a locked keyring or a
// refused prompt would otherwise ask again at every password.
void KeyringFailed(const std::shared_ptr<SecretStore>& failed, const std::string& error) {
  {
    std::lock_guard<std::mutex> lock(keyring_mutex);
    if (keyring != failed) return;  // reported already
    keyring.reset();
    keyring_failed = true;
  }
  ReportError(QuotedStr(error) +
              " has occured in the keyring. Until the next start passwords are kept in the settings files.");
}

// False, reported, when the keyring failed.
bool Succeeded(const std::shared_ptr<SecretStore>& store, const SecretResult& result) {
  if (result.status != SecretStatus::kFailed) return true;
  KeyringFailed(store, result.error);
  return false;
}

}  // namespace

void SetPasswordKeyring(std::shared_ptr<SecretStore> store) {
  std::lock_guard<std::mutex> lock(keyring_mutex);
  keyring = std::move(store);
  keyring_failed = false;
}

std::shared_ptr<SecretStore> PasswordKeyring() {
  std::lock_guard<std::mutex> lock(keyring_mutex);
  return keyring;
}

std::string ReadStoredPassword(const PasswordSlot& slot, bool* unreadable) {
  if (unreadable) *unreadable = false;
  const std::string stored = slot.ini.ReadString(slot.section, slot.key, "");
  if (!stored.empty()) return DecodePassword(stored);
  std::shared_ptr<SecretStore> store;
  {
    std::lock_guard<std::mutex> lock(keyring_mutex);
    store = keyring;
    if (!store && unreadable) *unreadable = keyring_failed;
  }
  if (!store) return "";
  SecretResult found =
      OnKeyring(slot.account, slot.kind, [&](const SecretAttributes& a) { return store->Lookup(a); });
  if (!Succeeded(store, found)) {
    if (unreadable) *unreadable = true;
    return "";
  }
  return found.status == SecretStatus::kOk ? found.secret : "";
}

void WriteStoredPassword(const PasswordSlot& slot, const std::string& plain) {
  if (std::shared_ptr<SecretStore> store = PasswordKeyring()) {
    SecretResult done = OnKeyring(slot.account, slot.kind, [&](const SecretAttributes& a) {
      return plain.empty() ? store->Remove(a) : store->Store(a, LabelOf(slot), plain);
    });
    if (Succeeded(store, done)) {
      slot.ini.WriteString(slot.section, slot.key, "");
      return;
    }
  }
  slot.ini.WriteString(slot.section, slot.key, EncodePassword(plain));
}

bool MoveStoredPasswordToKeyring(const PasswordSlot& slot) {
  const std::string stored = slot.ini.ReadString(slot.section, slot.key, "");
  if (stored.empty()) return false;
  std::shared_ptr<SecretStore> store = PasswordKeyring();
  if (!store) return false;
  // A value that does not decode stays where the user can still see it.
  const std::string plain = DecodePassword(stored);
  if (plain.empty()) return false;
  SecretResult check = OnKeyring(slot.account, slot.kind, [&](const SecretAttributes& a) {
    SecretResult stored_now = store->Store(a, LabelOf(slot), plain);
    // Read back before the file lets go of its copy.
    return stored_now.status == SecretStatus::kFailed ? stored_now : store->Lookup(a);
  });
  if (!Succeeded(store, check)) return false;
  if (check.status != SecretStatus::kOk || check.secret != plain) {
    KeyringFailed(store, "The keyring did not keep the password");
    return false;
  }
  slot.ini.WriteString(slot.section, slot.key, "");
  return true;
}

void ForgetAccountPasswords(const std::string& account) {
  if (account.empty()) return;
  for (const char* kind : {"POP3", "SMTP"}) {
    std::shared_ptr<SecretStore> store = PasswordKeyring();
    if (!store) return;
    Succeeded(store, OnKeyring(account, kind, [&](const SecretAttributes& a) { return store->Remove(a); }));
  }
}

namespace {
PasswordSlot StartupSlot() { return {*OptionsIni, "Options", "StartupPwd", "", "Startup"}; }
}  // namespace

std::string ReadStartupPassword(bool* unreadable) {
  if (unreadable) *unreadable = false;
  return OptionsIni ? ReadStoredPassword(StartupSlot(), unreadable) : "";
}

void WriteStartupPassword(const std::string& plain) {
  if (OptionsIni) WriteStoredPassword(StartupSlot(), plain);
}

bool MoveStartupPasswordToKeyring() { return OptionsIni && MoveStoredPasswordToKeyring(StartupSlot()); }

}  // namespace qm
