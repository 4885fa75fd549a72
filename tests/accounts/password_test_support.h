#pragma once
// An account saved with given passwords, and what its Settings.ini holds.
#include <string>

#include "accounts/account_settings.h"
#include "shell/ini_file.h"

namespace qm {

inline void SaveWithPasswords(const std::string& account, const std::string& pop3, const std::string& smtp) {
  cAccountSettings s;
  s.POP3Addr = "pop.example.invalid";
  s.POP3Password = pop3;
  s.SMTPAuthentificate = true;
  s.SMTPPassword = smtp;
  SaveAccount(account, s);
}

// The Password key of the account's [POP3] or [SMTP] section; "?" when absent.
inline std::string StoredPasswordValue(const std::string& account, const std::string& section) {
  return IniFile(AccountSettingsFile(account)).ReadString(section, "Password", "?");
}

}  // namespace qm
