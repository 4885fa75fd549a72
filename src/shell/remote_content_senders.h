#pragma once
// Senders whose messages may load their remote images without asking. The
// list is a settings file of its own in AppDir, one address a value:
//   [Senders]
//   Sender1=ann@example.org
#include <string>

#include "platform/text_lines.h"

namespace qm {

// AppDir + "RemoteContent.ini".
std::string RemoteContentSendersFile();

class RemoteContentSenders {
 public:
  explicit RemoteContentSenders(std::string path = RemoteContentSendersFile());

  // Addresses compare without regard to ASCII case; "" is never on the list.
  bool Contains(const std::string& address) const;
  // Adds the address unless it is there already. Throws qm::FileError when
  // the file cannot be replaced.
  void Add(const std::string& address);
  StringList Addresses() const;

 private:
  std::string path_;
};

}  // namespace qm
