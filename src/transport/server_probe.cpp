#include "transport/server_probe.h"

#include "transport/lite_pop3.h"
#include "transport/lite_smtp.h"
#include "transport/tls_settings.h"

namespace qm {

namespace {

// The socket's own message is more useful than a bare "failed".
std::string FailureText(const std::string& what, const TLiteSocket& socket, std::string error) {
  if (socket.LastTlsResult().CertificateRejected) return what + ": the server's certificate is not trusted";
  // Server replies end in a line break; the report is one line per server.
  for (char& c : error)
    if (c == '\r' || c == '\n') c = ' ';
  while (!error.empty() && error.back() == ' ') error.pop_back();
  return error.empty() ? what : what + ": " + error;
}

const char* SecurityName(int security) {
  switch (SecurityFromSetting(security)) {
    case kSecurityImplicitTls: return "TLS";
    case kSecurityStartTls: return "STARTTLS";
    default: return "no encryption";
  }
}

}  // namespace

cServerProbeResult ProbePop3Server(const cAccountSettings& settings) {
  if (settings.POP3Addr.empty()) return {false, "POP3: no server given"};
  TLitePOP3 pop3;
  std::string error;
  pop3.OnError = [&error](TLiteSocket&, ErrorTypes, const std::string& text) {
    if (error.empty()) error = text;
  };
  pop3.SetServer(settings.POP3Addr);
  pop3.SetPort(Pop3PortOf(settings));
  pop3.SetTimeOut(Pop3TimeoutOf(settings));
  pop3.SetTls({SecurityFromSetting(settings.POP3Security), settings.POP3TrustedCertificate, ""});
  if (!pop3.Connect()) return {false, FailureText("POP3: could not connect", pop3, error)};
  if (!pop3.Login(settings.POP3UserName, settings.POP3Password)) {
    std::string text = FailureText("POP3: connected, but the login was refused", pop3, error);
    pop3.Quit();
    return {false, text};
  }
  pop3.Quit();
  return {true, std::string("POP3: connected (") + SecurityName(settings.POP3Security) + ") and logged in"};
}

cServerProbeResult ProbeSmtpServer(const cAccountSettings& settings) {
  if (settings.SMTPAddr.empty()) return {false, "SMTP: no server given"};
  TLiteSMTP smtp;
  std::string error;
  smtp.OnError = [&error](TLiteSocket&, ErrorTypes, const std::string& text) {
    if (error.empty()) error = text;
  };
  smtp.SetServer(settings.SMTPAddr);
  smtp.SetPort(SmtpPortOf(settings));
  smtp.SetTimeOut(SmtpTimeoutOf(settings));
  smtp.SetTls({SecurityFromSetting(settings.SMTPSecurity), settings.SMTPTrustedCertificate, ""});
  smtp.SetAuthentication(settings.SMTPAuthentificate, settings.SMTPUserName, settings.SMTPPassword);
  // Connect runs the greeting, the upgrade and the login.
  if (!smtp.Connect()) return {false, FailureText("SMTP: could not connect or log in", smtp, error)};
  smtp.Disconnect();
  return {true, std::string("SMTP: connected (") + SecurityName(settings.SMTPSecurity) + ")" +
                    (settings.SMTPAuthentificate ? " and logged in" : "")};
}

}  // namespace qm
