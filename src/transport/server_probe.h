#pragma once
// Tries an account's servers the way the tasks will use them: POP3 connect
// and login, SMTP connect, greeting, upgrade and login. Nothing is fetched
// or sent. Blocks for up to the time-outs; run it off the window thread.
#include <string>

#include "accounts/account_settings.h"

namespace qm {

struct cServerProbeResult {
  bool Ok = false;
  // One line for the user: what worked, or the first thing that failed.
  std::string Text;
};

cServerProbeResult ProbePop3Server(const cAccountSettings& settings);
cServerProbeResult ProbeSmtpServer(const cAccountSettings& settings);

}  // namespace qm
