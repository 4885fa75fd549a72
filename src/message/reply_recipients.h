#pragma once
// Who a reply goes to, and the header lines that thread a reply or forward
// under the message it answers.
#include <string>

#include "platform/text_lines.h"
#include "store/mail_message.h"

namespace qm {

struct ReplyAddresses {
  std::string to;
  std::string cc;
};

// Reply: Reply-To, else From. Reply all: that, and the original To and CC
// as copies. Addresses in `own` (the account's) are left out, and so is any
// repeat; a message the user sent himself is answered to its own To and CC.
// The BCC of the original never takes part.
ReplyAddresses ReplyRecipients(const cMailMessage& source, bool reply_all, const StringList& own);

// "In-Reply-To:" and "References:" lines for an answer to `source` (empty
// when it has no Message-ID).
StringList ThreadingHeaders(const cMailMessage& source);

// The In-Reply-To and References lines (with their continuation lines) of a
// stored header, to be written again when the header is rebuilt.
StringList ThreadingLinesOf(const StringList& header_lines);

}  // namespace qm
