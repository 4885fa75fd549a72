/*
 * Sends mail over SMTP on top of the socket client. Connect lets the base class read and judge the
 * greeting, then runs ExtendedGreeting. Each SendMessage issues MAIL FROM (adding SIZE and BODY
 * options only when Offers finds them in extensions_), one RCPT TO per recipient, DATA, the
 * dot-stuffed lines through the send queue, and the final dot. ExpectReply sets refused_ only when
 * the server answered with another code, and AfterFailure uses that flag to send RSET. Multi-line
 * replies are read whole because ReplyComplete waits for a last line without "-".
 */
#include "transport/lite_smtp.h"

#include <cctype>

#include "shell/text_utils.h"

namespace qm {

std::string TLiteSMTP::HeloAddress(const std::string& local_address) {
  if (IsIPAddress(local_address)) return "[" + local_address + "]";
  // A bare IPv6 address is no valid HELO argument; servers expect the literal.
  if (local_address.find(':') != std::string::npos) return "[IPv6:" + local_address + "]";
  return local_address;
}

bool TLiteSMTP::SmtpReplyComplete(std::string_view buffer) {
  // A buffer that does not end on LF still has a partial line, so more bytes are needed.
  if (buffer.empty() || buffer.back() != '\n') return false;
  std::string_view body = buffer.substr(0, buffer.size() - 1);
  // The search runs on the buffer minus its final LF, so it finds the LF before the last line and
  // `last` is that line with its CR, e.g. "250 OK\r" in "250-SIZE 100\r\n250 OK\r\n".
  size_t start = body.rfind('\n');
  std::string_view last = start == std::string_view::npos ? body : body.substr(start + 1);
  bool continued = last.size() >= 4 && last[3] == '-' && std::isdigit(static_cast<unsigned char>(last[0])) &&
                   std::isdigit(static_cast<unsigned char>(last[1])) &&
                   std::isdigit(static_cast<unsigned char>(last[2]));
  return !continued;
}

bool TLiteSMTP::Connect() {
  // The base Connect has already checked the greeting through CheckWelcome; only then does the
  // EHLO dialogue run.
  if (!TLiteSocket::Connect()) return false;
  return ExtendedGreeting();
}

bool TLiteSMTP::SendHelo() {
  // HELO lists no extensions, so after it Offers is false for SIZE, 8BITMIME and the rest.
  extensions_.clear();
  // With no channel the argument is empty, and HeloAddress returns it unchanged.
  std::string local = Channel() ? Channel()->LocalAddress() : std::string();
  WriteToSocket("HELO " + HeloAddress(local));
  if (!ReadFromSocket(true, false)) return false;
  if (ReplyCode() != "250") {
    ReportSocketError(ReceiveBuffer(), ErrorTypes::kConnectionFailed);
    return false;
  }
  return true;
}

void TLiteSMTP::Disconnect() {
  // QUIT is sent only on an open channel; its reply is read but not checked, and the base
  // Disconnect runs either way.
  if (Channel()) {
    WriteToSocket("QUIT");
    ReadFromSocket(true, false);
  }
  TLiteSocket::Disconnect();
}

bool TLiteSMTP::ExpectReply(const std::string& code) {
  // Reset at each read, so a failed read (time-out, lost connection) leaves it false and
  // AfterFailure sends no RSET into a broken dialogue.
  refused_ = false;
  if (!ReadFromSocket(true, false)) return false;
  if (ReplyCode() != code) {
    refused_ = true;
    ReportSocketError(ReceiveBuffer(), ErrorTypes::kReplyRefused);
    return false;
  }
  return true;
}

bool TLiteSMTP::Offers(const std::string& keyword) const {
  // Only the first word of each listed line is compared, ignoring case, so "AUTH PLAIN LOGIN"
  // matches "AUTH".
  for (const std::string& e : extensions_)
    if (SameTextAscii(e.substr(0, e.find(' ')), keyword)) return true;
  return false;
}

int64_t TLiteSMTP::MessageSize(const StringList& lines) {
  int64_t size = 0;
  // Each line counts its bytes, CR LF and one stuffed dot; lines "a" and ".b" give 3 + 5 = 8.
  for (const std::string& line : lines) size += static_cast<int64_t>(line.size()) + 2 + (!line.empty() && line[0] == '.');
  return size;
}

bool TLiteSMTP::AfterFailure() {
  // After a refusal the transaction is reset so the next message starts clean.
  if (refused_ && Connected()) {
    WriteToSocket("RSET");
    ReadFromSocket(true, false);
  }
  // Always false, so callers can return its result.
  return false;
}

bool TLiteSMTP::SendMessage(const StringList& lines, const std::string& from,
                            const StringList& recipients, bool eight_bit) {
  std::string mail = "MAIL FROM:<" + from + ">";
  // A server that states its limit refuses a message too large before it
  // is uploaded.
  if (Offers("SIZE")) mail += " SIZE=" + std::to_string(MessageSize(lines));
  if (eight_bit && Offers("8BITMIME")) mail += " BODY=8BITMIME";
  WriteToSocket(mail);
  if (!ExpectReply("250")) return AfterFailure();
  for (const std::string& r : recipients) {
    WriteToSocket("RCPT TO:<" + r + ">");
    if (!ExpectReply("250")) return AfterFailure();
  }
  WriteToSocket("DATA");
  if (!ExpectReply("354")) return AfterFailure();

  // The lines are not logged one by one; FireWriteToSocket logs the markers whatever the enabled
  // state.
  DisableTransferEvents();
  FireWriteToSocket("[Message body being sent...]");
  const int total = static_cast<int>(lines.size());
  int n = 0;
  std::string stuffed;
  for (const std::string& line : lines) {
    ++n;
    // Checked before each line; queued bytes are dropped and the dialogue is left mid-DATA without
    // RSET.
    if (Cancelled()) {
      DiscardQueue();
      EnableTransferEvents();
      return false;
    }
    bool sent;
    // A line starting with "." is sent with one more, e.g. ".x" as "..x", as MessageSize counts
    // it.
    if (!line.empty() && line[0] == '.') {
      stuffed.assign(1, '.');
      stuffed += line;
      sent = QueueLine(stuffed);
    } else {
      sent = QueueLine(line);
    }
    if (!sent) {
      EnableTransferEvents();
      ReportSocketError(kWriteFailedText, ErrorTypes::kReplyRefused);
      return false;
    }
    if (OnSendProgress) OnSendProgress(*this, n, total);
  }
  // Sends what stayed below SendBufferSize in the queue.
  if (!FlushQueue()) {
    EnableTransferEvents();
    ReportSocketError(kWriteFailedText, ErrorTypes::kReplyRefused);
    return false;
  }
  FireWriteToSocket("[Message body sent]");
  EnableTransferEvents();

  WriteToSocket("\r\n.");
  if (!ExpectReply("250")) return AfterFailure();
  // After the message is accepted, the result is the RSET reply.
  WriteToSocket("RSET");
  return ExpectReply("250");
}

}  // namespace qm
