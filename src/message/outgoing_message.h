#pragma once
// Turns a composed message record into the text handed to the SMTP server.
#include "platform/text_lines.h"
#include "store/mail_message.h"

namespace qm {

// Clears `lines` and fills them with the message's header lines, as stored
// with the record. The BCC line is among them; it never goes out.
void BuildHeaderLines(const cMailMessage& msg, StringList& lines);

// The complete message text, one line per entry, without the BCC line:
// joined with CR LF it is what the server receives; no line passes the
// wire's limit. Without `eight_bit` (a server that takes no 8-bit text) the
// text goes as quoted-printable. An attachment file that no longer exists
// or cannot be read throws qm::FileError.
StringList BuildMessageLines(const cMailMessage& msg, bool eight_bit = true);

// The MIME part of the message text alone: the MIME-Version and content
// header lines, an empty line and the body, multipart with the attachment
// files in Base64 when there are any (a message taken out to another client).
StringList BuildMimeLines(const cMailMessage& msg);

}  // namespace qm
