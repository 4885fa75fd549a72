#pragma once
// Address lists as header fields hold them ("Doe, Jane" <jane@x>, group:
// a@x, b@x;, bob@x (Bob)): quoted strings, comments, groups, angle and bare
// addresses, encoded words in display names. Everything that splits or
// joins addresses goes through here, so a comma inside a name never makes a
// recipient of its own.
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_lines.h"

namespace qm {

struct MailAddress {
  std::string name;     // display name, unquoted and decoded (UTF-8); may be empty
  std::string address;  // local-part@domain, without angle brackets; may lack an "@"
};

// Every mailbox of the list in order; groups give their members (an empty
// group gives none). Empty entries ("a@x,,b@x") are skipped. Never throws.
std::vector<MailAddress> ParseAddressList(std::string_view text);

// The bare addresses of the list, in order.
StringList AddressesOf(std::string_view text);

// "name <address>", the name quoted when it holds anything but words; the
// bare address without a name.
std::string FormatAddress(const MailAddress& address);
// The entries joined with ", ".
std::string FormatAddressList(const std::vector<MailAddress>& list);

// Where the entry being typed at the end of a list begins: after the last
// "," or ";" outside quotes, comments and angle brackets, blanks skipped.
size_t LastEntryStart(std::string_view text);

// Whether two addresses are the same mailbox (the domain ignoring case).
bool SameAddress(std::string_view a, std::string_view b);

}  // namespace qm
