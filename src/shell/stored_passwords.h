#pragma once
// Where passwords live: in the desktop's keyring when the program has one
// (SetPasswordKeyring), the settings file's key then staying empty; otherwise
// in the settings file in the stored form (password_encoding.h).
//
// A password found in the file wins over the keyring: it was written while the
// keyring could not take it, so it is the newer one. The first failure of the
// keyring (locked, a refused unlock prompt, no answer in time) is reported
// once, and for the rest of the run passwords are read from and written to
// the files; nothing is removed from the keyring then and nothing is lost.
#include <memory>
#include <string>

#include "platform/secret_store.h"
#include "shell/ini_file.h"

namespace qm {

// The keyring for this run; nullptr: none (the settings files only).
void SetPasswordKeyring(std::shared_ptr<SecretStore> keyring);
std::shared_ptr<SecretStore> PasswordKeyring();

// One password: the settings file and key it has (or had) in the stored
// form, and whose it is. `account` is empty for the start-up password;
// `kind` is "POP3", "SMTP" or "Startup".
struct PasswordSlot {
  IniFile& ini;
  std::string section;
  std::string key;
  std::string account;
  std::string kind;
};

// The plain password, empty when there is none. `unreadable`, when given, is
// set when the password is in a keyring that failed to give it.
std::string ReadStoredPassword(const PasswordSlot& slot, bool* unreadable = nullptr);
// Stores `plain` (the empty text removes it). May throw qm::FileError from
// the settings file.
void WriteStoredPassword(const PasswordSlot& slot, const std::string& plain);
// Moves a password found in the settings file into the keyring; the file's
// key is emptied only once the keyring has it. True when moved.
bool MoveStoredPasswordToKeyring(const PasswordSlot& slot);
// Removes the account's passwords from the keyring.
void ForgetAccountPasswords(const std::string& account);

// Options / StartupPwd of OptionsIni.
std::string ReadStartupPassword(bool* unreadable = nullptr);
void WriteStartupPassword(const std::string& plain);
bool MoveStartupPasswordToKeyring();

// The keyring's schema: the attributes every password is stored under.
extern const char* const kPasswordSchemaName;
extern const char* const kPasswordAttributes[3];

}  // namespace qm
