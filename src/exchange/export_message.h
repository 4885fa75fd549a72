#pragma once
// A stored message turned back into message text for another client: the
// header lines as stored, without those that described the original MIME
// structure or another client's state, followed by the body and the
// attachment files rebuilt as MIME by the outgoing assembly.
#include <string>

#include "platform/text_lines.h"
#include "store/mail_message.h"

namespace qm {

// With `with_status` the read and replied state goes into Status and
// X-Status header lines (mbox and .eml); a maildir keeps it in the name.
StringList BuildExportLines(const cMailMessage& msg, bool with_status);

}  // namespace qm
