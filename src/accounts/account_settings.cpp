/*
 * Keeps each account's settings in Settings.ini inside the account's own folder under MailDir,
 * with passwords going through stored-password slots tied to the same ini object. LoadAccount
 * turns a bad name into default settings, while SaveAccount and TrustAccountCertificate throw
 * FileError for it. Ports and timeouts are held as strings in cAccountSettings. The Pop3PortOf,
 * SmtpPortOf and timeout helpers turn them back into numbers, using defaults when a string does
 * not parse.
 */
#include "accounts/account_settings.h"

#include <cerrno>

#include "platform/file_error.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/ini_file.h"
#include "shell/stored_passwords.h"

namespace qm {

namespace {

// Returns def whenever ParseSettingsInteger rejects the text, so a port or timeout typed as
// letters falls back instead of failing.
int NumberOr(const std::string& text, int def) {
  int v;
  return ParseSettingsInteger(text, v) ? v : def;
}

// 0, 1 or 2; anything else stored there means no TLS, as a missing key does.
int SecurityValue(int stored) { return stored == 1 || stored == 2 ? stored : 0; }

}  // namespace

std::string AccountDir(const std::string& account) { return MailDir + account + "/"; }

std::string AccountSettingsFile(const std::string& account) { return AccountDir(account) + "Settings.ini"; }

// The slot joins the ini file, the section's Password key and the account and section names.
// LoadAccount and SaveAccount both build it here, so reads and writes of a password find the same
// place.
PasswordSlot AccountPasswordSlot(IniFile& ini, const std::string& account, const std::string& section) {
  return {ini, section, "Password", account, section};
}

// Besides empty names, "." and "..", a name with '/' or NUL and a name that ExtractFileExt reports
// as ".FLD" are refused. Every function below that touches the disk checks this first.
bool IsValidAccountName(const std::string& account) {
  if (account.empty() || account == "." || account == "..") return false;
  if (account.find('/') != std::string::npos || account.find('\0') != std::string::npos) return false;
  return ExtractFileExt(account) != ".FLD";
}

// An invalid name returns default-constructed settings without opening any file. Passwords are
// read only when with_passwords is set, otherwise they stay empty.
cAccountSettings LoadAccount(const std::string& account, bool with_passwords) {
  cAccountSettings s;
  if (!IsValidAccountName(account)) return s;
  IniFile ini(AccountSettingsFile(account));
  IniFile::UpdateScope batch(ini);  // reads one parse of the file
  s.Name = ini.ReadString("User", "Name", "");
  s.Email = ini.ReadString("User", "Email", "");
  s.ReplyAddress = ini.ReadString("User", "ReplyAddress", "");
  s.Organization = ini.ReadString("User", "Organization", "");
  s.Signature = ini.ReadString("User", "Signature", "");

  s.POP3Addr = ini.ReadString("POP3", "Addr", "");
  s.POP3UserName = ini.ReadString("POP3", "UserName", "");
  if (with_passwords) s.POP3Password = ReadStoredPassword(AccountPasswordSlot(ini, account, "POP3"));
  // Security must be read before Port, because the Port default depends on it. A stored Security
  // of 2 makes a missing Port key default to kDefaultPop3ImplicitTlsPort, while 0 or 1 give
  // kDefaultPop3Port.
  s.POP3Security = SecurityValue(ini.ReadInteger("POP3", "Security", 0));
  s.POP3TrustedCertificate = ini.ReadString("POP3", "TrustedCertificate", "");
  s.POP3Port = std::to_string(
      ini.ReadInteger("POP3", "Port", s.POP3Security == 2 ? kDefaultPop3ImplicitTlsPort : kDefaultPop3Port));
  s.POP3Timeout = std::to_string(ini.ReadInteger("POP3", "Timeout", kDefaultTimeout));

  s.SMTPAddr = ini.ReadString("SMTP", "Addr", "");
  // The SMTP port default follows the same order and rule as POP3, so this read stays above the
  // Port read.
  s.SMTPSecurity = SecurityValue(ini.ReadInteger("SMTP", "Security", 0));
  s.SMTPTrustedCertificate = ini.ReadString("SMTP", "TrustedCertificate", "");
  s.SMTPPort = std::to_string(
      ini.ReadInteger("SMTP", "Port", s.SMTPSecurity == 2 ? kDefaultSmtpImplicitTlsPort : kDefaultSmtpPort));
  s.SMTPTimeout = std::to_string(ini.ReadInteger("SMTP", "Timeout", kDefaultTimeout));
  s.SMTPAuthentificate = ini.ReadBool("SMTP", "Authentificate", false);
  s.SMTPUserName = ini.ReadString("SMTP", "UserName", "");
  if (with_passwords) s.SMTPPassword = ReadStoredPassword(AccountPasswordSlot(ini, account, "SMTP"));

  s.LeaveMailOnServer = ini.ReadBool("Server", "LeaveMailOnServer", false);
  s.DoNotCheckMail = ini.ReadBool("Server", "DoNotCheckMail", false);
  s.HideWhenComposing = ini.ReadBool("Server", "HideWhenComposing", false);
  return s;
}

void SaveAccount(const std::string& account, const cAccountSettings& s) {
  // A name such as "../x" would put the settings outside the mail directory.
  if (!IsValidAccountName(account)) throw FileError("Invalid account name " + account, EINVAL);
  const std::string file = AccountSettingsFile(account);
  // The directory is checked and created only when the settings file is missing, since an existing
  // file means its folder already exists.
  if (!FileExists(file)) {
    const std::string dir = AccountDir(account);
    if (!DirectoryExists(dir) && !ForceDirectories(dir))
      throw FileError::FromErrno("Cannot create the directory", dir, errno);
  }
  IniFile ini(file);
  IniFile::UpdateScope batch(ini);  // one replacement of the file for all keys
  ini.WriteString("User", "Name", s.Name);
  ini.WriteString("User", "Email", s.Email);
  ini.WriteString("User", "ReplyAddress", s.ReplyAddress);
  ini.WriteString("User", "Organization", s.Organization);
  ini.WriteString("User", "Signature", s.Signature);

  ini.WriteString("POP3", "Addr", s.POP3Addr);
  ini.WriteString("POP3", "UserName", s.POP3UserName);
  WriteStoredPassword(AccountPasswordSlot(ini, account, "POP3"), s.POP3Password);
  // Port and timeout are written as the strings they are held in, without checking. Pop3PortOf and
  // Pop3TimeoutOf fall back to defaults if those strings do not parse.
  ini.WriteString("POP3", "Port", s.POP3Port);
  ini.WriteString("POP3", "Timeout", s.POP3Timeout);
  ini.WriteInteger("POP3", "Security", s.POP3Security);
  // An accepted certificate is kept unless replaced; the window never clears it.
  if (!s.POP3TrustedCertificate.empty()) ini.WriteString("POP3", "TrustedCertificate", s.POP3TrustedCertificate);

  ini.WriteString("SMTP", "Addr", s.SMTPAddr);
  ini.WriteString("SMTP", "Port", s.SMTPPort);
  ini.WriteString("SMTP", "Timeout", s.SMTPTimeout);
  ini.WriteInteger("SMTP", "Security", s.SMTPSecurity);
  if (!s.SMTPTrustedCertificate.empty()) ini.WriteString("SMTP", "TrustedCertificate", s.SMTPTrustedCertificate);
  ini.WriteBool("SMTP", "Authentificate", s.SMTPAuthentificate);
  ini.WriteString("SMTP", "UserName", s.SMTPUserName);
  WriteStoredPassword(AccountPasswordSlot(ini, account, "SMTP"), s.SMTPPassword);

  ini.WriteBool("Server", "LeaveMailOnServer", s.LeaveMailOnServer);
  ini.WriteBool("Server", "DoNotCheckMail", s.DoNotCheckMail);
  ini.WriteBool("Server", "HideWhenComposing", s.HideWhenComposing);
}

// Writes the single TrustedCertificate key of the given section without an UpdateScope. It creates
// the account folder if needed, so a certificate can be trusted before the account is first saved.
void TrustAccountCertificate(const std::string& account, const std::string& section,
                             const std::string& fingerprint) {
  if (!IsValidAccountName(account)) throw FileError("Invalid account name " + account, EINVAL);
  const std::string dir = AccountDir(account);
  if (!DirectoryExists(dir) && !ForceDirectories(dir))
    throw FileError::FromErrno("Cannot create the directory", dir, errno);
  IniFile ini(AccountSettingsFile(account));
  ini.WriteString(section, "TrustedCertificate", fingerprint);
}

// Example: with POP3Port "x" and POP3Security 2, this gives kDefaultPop3ImplicitTlsPort. With
// Security 0 it gives kDefaultPop3Port.
int Pop3PortOf(const cAccountSettings& s) {
  return NumberOr(s.POP3Port, s.POP3Security == 2 ? kDefaultPop3ImplicitTlsPort : kDefaultPop3Port);
}
int Pop3TimeoutOf(const cAccountSettings& s) { return NumberOr(s.POP3Timeout, kDefaultTimeout); }
int SmtpPortOf(const cAccountSettings& s) {
  return NumberOr(s.SMTPPort, s.SMTPSecurity == 2 ? kDefaultSmtpImplicitTlsPort : kDefaultSmtpPort);
}
int SmtpTimeoutOf(const cAccountSettings& s) { return NumberOr(s.SMTPTimeout, kDefaultTimeout); }

// ReplyAddress is read first and passed as the default for the Email read, so it is used only when
// IniFile gives back its default for Email. An invalid name gives "".
std::string AccountSenderAddress(const std::string& account) {
  if (!IsValidAccountName(account)) return "";
  IniFile ini(AccountSettingsFile(account));
  return ini.ReadString("User", "Email", ini.ReadString("User", "ReplyAddress", ""));
}

}  // namespace qm
