#pragma once
// What the program was started with: a mailto: request or a file to send.
#include <string>
#include <vector>

namespace qm {

struct CommandLineInfo {
  bool has_command_line = false;
  std::string address;   // new-message address
  std::string subject;   // new-message subject
  std::string body;      // new-message text
  std::string attach;    // attachment path
};

// `args` excludes the program name. "-newmail" in any case takes the next
// argument as a mailto: URL; any other argument is a file to attach (the last
// wins), its path as given. has_command_line is false when nothing was asked
// for (a bare "-newmail").
CommandLineInfo ParseCommandLine(const std::vector<std::string>& args);

// A mailto: URL: the first 7 characters ("mailto:") dropped, the address
// before "?", then "&"-separated fields: subject, body and further "to"
// addresses. Everything percent-decoded and in its own case.
void SplitMailtoUrl(const std::string& url, std::string& address, std::string& subject,
                    std::string* body = nullptr);

}  // namespace qm
