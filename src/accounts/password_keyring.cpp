/*
 * Chooses the password keyring for this run and moves passwords out of the settings files into it.
 * When QUILLMAR_KEYRING is "off", OpenPasswordKeyring installs no keyring. Otherwise it opens the
 * desktop secret store with the password schema and installs whatever comes back. Only when a
 * store was returned does it call MovePasswordsToKeyring. That function moves the start-up
 * password first, then each account's POP3 and SMTP slot, and stops once PasswordKeyring() is
 * null.
 */
#include "accounts/password_keyring.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "accounts/account_list.h"
#include "accounts/account_settings.h"
#include "platform/desktop_secret_store.h"
#include "shell/report_error.h"
#include "shell/stored_passwords.h"

namespace qm {

void OpenPasswordKeyring(std::chrono::milliseconds timeout) {
  const char* setting = std::getenv("QUILLMAR_KEYRING");
  if (setting && std::strcmp(setting, "off") == 0) {
    SetPasswordKeyring(nullptr);
    return;
  }
  KeyringSchema schema{kPasswordSchemaName, {std::begin(kPasswordAttributes), std::end(kPasswordAttributes)}};
  std::shared_ptr<SecretStore> store = OpenDesktopSecretStore(schema, timeout);
  // A null store is installed as well, so a run without a Secret Service uses no keyring.
  SetPasswordKeyring(store);
  if (store) MovePasswordsToKeyring();
}

int MovePasswordsToKeyring() {
  int moved = 0;
  try {
    if (MoveStartupPasswordToKeyring()) ++moved;
    for (const std::string& account : ListAccounts()) {
      // The check runs before each account, so one keyring failure stops the moves for all later
      // accounts.
      if (!PasswordKeyring()) break;  // it failed and has been reported
      IniFile ini(AccountSettingsFile(account));
      for (const char* section : {"POP3", "SMTP"})
        if (MoveStoredPasswordToKeyring(AccountPasswordSlot(ini, account, section))) ++moved;
    }
  } catch (const std::exception& e) {
    // A settings file that cannot be written keeps its password.
    ReportError(QuotedStr(e.what()) + " has occured while moving passwords to the keyring");
  }
  return moved;
}

}  // namespace qm
