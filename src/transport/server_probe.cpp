/*
 * Checks an account's POP3 or SMTP server by building a socket from its settings and running
 * connect and login. The first error text the socket reports is captured. The outcome becomes one
 * line for the user.
 */
#include "transport/server_probe.h"

#include "transport/lite_pop3.h"
#include "transport/lite_smtp.h"
#include "transport/tls_settings.h"

namespace qm {

namespace {

// The socket's own message is more useful than a bare "failed".
std::string FailureText(const std::string& what, const TLiteSocket& socket, std::string error) {
  // A rejected certificate is reported instead of any captured error text.
  if (socket.LastTlsResult().CertificateRejected) return what + ": the server's certificate is not trusted";
  // Server replies end in a line break; the report is one line per server.
  for (char& c : error)
    if (c == '\r' || c == '\n') c = ' ';
  while (!error.empty() && error.back() == ' ') error.pop_back();
  // "-ERR bad\r\n" becomes "-ERR bad  " and then "-ERR bad", giving "POP3: could not connect: -ERR
  // bad".
  return error.empty() ? what : what + ": " + error;
}

const char* SecurityName(int security) {
  switch (SecurityFromSetting(security)) {
    case kSecurityImplicitTls: return "TLS";
    case kSecurityStartTls: return "STARTTLS";
    default: return "no encryption";
  }
}

// The server as the account names it; the first error the socket reports
// lands in `error`.
void Aim(TLiteSocket& socket, const std::string& server, int port, int timeout, int security,
         const std::string& trusted, std::string& error) {
  // The handler keeps only the first error, so later follow-on errors do not hide the cause. It
  // holds a reference to error, which lives in the same probe function as the socket.
  socket.OnError = [&error](TLiteSocket&, ErrorTypes, const std::string& text) {
    if (error.empty()) error = text;
  };
  socket.SetServer(server);
  socket.SetPort(port);
  socket.SetTimeOut(timeout);
  socket.SetTls({SecurityFromSetting(security), trusted, ""});
}

}  // namespace

cServerProbeResult ProbePop3Server(const cAccountSettings& settings) {
  if (settings.POP3Addr.empty()) return {false, "POP3: no server given"};
  TLitePOP3 pop3;
  std::string error;
  Aim(pop3, settings.POP3Addr, Pop3PortOf(settings), Pop3TimeoutOf(settings), settings.POP3Security,
      settings.POP3TrustedCertificate, error);
  if (!pop3.Connect()) return {false, FailureText("POP3: could not connect", pop3, error)};
  if (!pop3.Login(settings.POP3UserName, settings.POP3Password)) {
    std::string text = FailureText("POP3: connected, but the login was refused", pop3, error);
    // The session is ended even after a refused login, once the report text has been taken.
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
  Aim(smtp, settings.SMTPAddr, SmtpPortOf(settings), SmtpTimeoutOf(settings), settings.SMTPSecurity,
      settings.SMTPTrustedCertificate, error);
  smtp.SetAuthentication(settings.SMTPAuthentificate, settings.SMTPUserName, settings.SMTPPassword);
  // Connect runs the greeting, the upgrade and the login.
  if (!smtp.Connect()) return {false, FailureText("SMTP: could not connect or log in", smtp, error)};
  smtp.Disconnect();
  // " and logged in" is added only when authentication was on, since otherwise Connect attempts no
  // login.
  return {true, std::string("SMTP: connected (") + SecurityName(settings.SMTPSecurity) + ")" +
                    (settings.SMTPAuthentificate ? " and logged in" : "")};
}

}  // namespace qm
