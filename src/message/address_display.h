#pragma once
// Address fields of received mail (To, CC, Reply-To) as people read them.
// The record keeps them as the message had them; these give the text for the
// viewer, the message list and the compose fields.
#include <string>

namespace qm {

// Decodes the encoded words of display names and comments in an address
// list ("=?utf-8?B?SsO2cmc=?= <j@y.de>" gives "Jörg <j@y.de>"). A decoded
// name holding characters that mean something in an address list ("," ";"
// "<" ">" "@" quotes...) is put in quotes, so the text still splits into
// the same addresses when it is sent again.
std::string DecodeAddressesForDisplay(const std::string& raw);

}  // namespace qm
