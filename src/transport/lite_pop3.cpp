#include "transport/lite_pop3.h"

#include "transport/lite_pop3_unstuffer.h"

#include <algorithm>
#include <climits>
#include <streambuf>

namespace qm {

namespace {

// Swallows the text of a message nobody waits for any more.
class cDiscardBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The size in the answer to "LIST n" ("n size ..."): 0 when there is none.
int64_t ListedSizeOf(const std::string& reply_text) {
  std::string size_text = reply_text;
  size_t blank = size_text.find(' ');
  size_text.erase(0, blank == std::string::npos ? 0 : blank + 1);
  blank = size_text.find(' ');
  if (blank != std::string::npos) size_text.erase(blank);
  return std::max<int64_t>(0, StrToIntSafe(size_text, 0));
}

}  // namespace

bool TLitePOP3::ReadOKReply() {
  refused_ = false;
  if (!ReadFromSocket(true, false)) return false;
  refused_ = ReplyCode() != "+OK";
  if (refused_) {
    const std::string& buffer = ReceiveBuffer();
    refusal_ = buffer.substr(0, std::min(buffer.find_first_of("\r\n"), kMaxShownReply));
  }
  return !refused_;
}

bool TLitePOP3::ReadBufferedOKReply() {
  refused_ = false;
  if (!ReadBufferedReply()) return false;
  refused_ = ReplyCode() != "+OK";
  if (refused_) refusal_ = LastBufferedLine().substr(0, kMaxShownReply);
  return !refused_;
}

std::string TLitePOP3::RefusalText() {
  if (refused_) return refusal_;
  const std::string& buffer = ReceiveBuffer();
  return buffer.substr(0, std::min(buffer.find_first_of("\r\n"), kMaxShownReply));
}

bool TLitePOP3::UserPassLogin(const std::string& user, const std::string& password) {
  WriteToSocket("USER " + user);
  if (!ReadOKReply()) return false;
  DisableTransferEvents();
  WriteToSocket("PASS " + password);
  FireWriteToSocket(std::string("PASS ") + kPasswordPlaceholder);
  EnableTransferEvents();
  if (!ReadOKReply()) return false;
  if (OnLoggedIn) OnLoggedIn(*this);
  return true;
}

bool TLitePOP3::GetMailboxStats() {
  WriteToSocket("STAT");
  if (!ReadOKReply()) return false;
  std::string count = ReplyText();
  size_t blank = count.find(' ');
  if (blank != std::string::npos) count.erase(blank);
  message_count_ = StrToIntSafe(count, -1);
  return message_count_ != -1;
}

bool TLitePOP3::GetUIDLList(StringList& list) {
  list.clear();
  WriteToSocket("UIDL");
  if (!ReadOKReply()) return false;
  std::string& buffer = ReceiveBuffer();
  bool status_removed = false;
  for (;;) {
    if (!status_removed) {
      size_t crlf = buffer.find("\r\n");
      if (crlf != std::string::npos) {
        buffer.erase(0, crlf + 2);
        status_removed = true;
      }
    }
    if (status_removed) {
      // Lines are taken from an offset and cut once, not one erase per line.
      size_t pos = 0;
      for (;;) {
        size_t crlf = buffer.find("\r\n", pos);
        if (crlf == std::string::npos) break;
        if (buffer.size() - pos == 3 && buffer.compare(pos, 3, ".\r\n") == 0) break;
        std::string_view line(buffer.data() + pos, crlf - pos);
        size_t blank = line.find(' ');
        if (blank != std::string_view::npos) line.remove_prefix(blank + 1);
        list.emplace_back(line);
        pos = crlf + 2;
        if (UIDLFetchProgress) UIDLFetchProgress(*this, static_cast<int>(list.size()), message_count_);
      }
      buffer.erase(0, pos);
    }
    if (buffer.size() >= 3 && buffer.compare(buffer.size() - 3, 3, ".\r\n") == 0) return true;
    if (buffer.size() > kMaxReplyLine) {
      ReportSocketError("The server's reply line exceeds " + std::to_string(kMaxReplyLine) +
                            " bytes without a line end.",
                        ErrorTypes::kConnectionFailed);
      return false;
    }
    if (!ReadFromSocket(false, true)) return false;
  }
}

int64_t TLitePOP3::ListSize(int number) {
  if (!Settle()) return -1;
  WriteToSocket("LIST " + std::to_string(number));
  if (!ReadOKReply()) return -1;
  return ListedSizeOf(ReplyText());
}

int64_t TLitePOP3::SizeLimitFor(int64_t announced) { return announced * 2 + kSizeMargin; }

bool TLitePOP3::RetrieveMessage(int number, bool headers_only, std::ostream& stream) {
  // Deletions sent ahead are answered before the retrievals behind them.
  while (!in_flight_.empty() && in_flight_.front().kind == InFlight::kDelete) {
    in_flight_.pop_front();
    if (!ReadBufferedOKReply() && !Refused()) {
      DropOutOfStep();
      return false;
    }
  }
  if (!in_flight_.empty() && in_flight_.front().number == number &&
      in_flight_.front().kind == (headers_only ? InFlight::kTop : InFlight::kRetrieve))
    return ReadSentRetrieve(number, headers_only, stream);

  const int64_t listed = ListSize(number);
  if (listed < 0) return false;
  const int msg_size = static_cast<int>(std::min<int64_t>(listed, INT32_MAX));
  if (OnBeforeBody) OnBeforeBody(*this, msg_size);
  WriteToSocket((headers_only ? "TOP " : "RETR ") + std::to_string(number) + (headers_only ? " 0" : ""));
  DisableTransferEvents();
  FireReadFromSocket("[Message content follows]");
  if (!ReadOKReply()) {
    EnableTransferEvents();
    return false;
  }
  return ReceiveMessageData(number, listed, headers_only, stream, true);
}

bool TLitePOP3::SendRetrieve(int number, bool headers_only) {
  if (!pipelining_ || !Connected()) return false;
  // Nothing left of earlier answers is meant for these commands.
  if (in_flight_.empty()) ReceiveBuffer().clear();
  const std::string list = "LIST " + std::to_string(number);
  const std::string get = headers_only ? "TOP " + std::to_string(number) + " 0" : "RETR " + std::to_string(number);
  in_flight_.push_back({headers_only ? InFlight::kTop : InFlight::kRetrieve, number});
  const bool sent = QueueLine(list) && QueueLine(get) && FlushQueue();
  if (TransferEventsEnabled()) {
    FireWriteToSocket(list);
    FireWriteToSocket(get);
  }
  return sent;
}

bool TLitePOP3::ReadSentRetrieve(int number, bool headers_only, std::ostream& stream) {
  in_flight_.pop_front();
  // The server's progress is measured from here, as from a command sent now:
  // the time spent storing the last message is not its fault.
  RestartProgress();
  if (!ReadBufferedOKReply()) {
    if (!Refused()) {
      DropOutOfStep();
      return false;
    }
    // The retrieval's own answer follows; a message sent all the same is
    // read and dropped.
    const std::string why = refusal_;
    cDiscardBuffer discard;
    std::ostream nowhere(&discard);
    DisableTransferEvents();
    const bool in_step = ReadBufferedOKReply() ? ReceiveMessageData(number, 0, headers_only, nowhere, false)
                                               : Refused();
    EnableTransferEvents();
    if (!in_step) {
      if (Connected()) DropOutOfStep();
      return false;
    }
    refused_ = true;
    refusal_ = why;
    return false;
  }
  const int64_t listed = ListedSizeOf(ReplyText());
  if (OnBeforeBody) OnBeforeBody(*this, static_cast<int>(std::min<int64_t>(listed, INT32_MAX)));
  DisableTransferEvents();
  FireReadFromSocket("[Message content follows]");
  if (!ReadBufferedOKReply()) {
    EnableTransferEvents();
    if (!Refused()) DropOutOfStep();
    return false;
  }
  return ReceiveMessageData(number, listed, headers_only, stream, false);
}

bool TLitePOP3::ReceiveMessageData(int number, int64_t listed, bool headers_only, std::ostream& stream,
                                   bool status_pending) {
  const int msg_size = static_cast<int>(std::min<int64_t>(listed, INT32_MAX));
  // A server that keeps sending far past what it announced is cut off
  // before it fills the disk (a header alone is never near the margin).
  const int64_t limit = SizeLimitFor(listed);
  PopDataUnstuffer data(stream);
  std::string& buffer = ReceiveBuffer();
  bool status_removed = !status_pending;
  struct ReceiveSizeScope {
    TLiteSocket& socket;
    size_t saved;
    ~ReceiveSizeScope() { socket.SetReceiveSize(saved); }
  } scope{*this, ReceiveSize()};
  SetReceiveSize(data_receive_size_);
  for (;;) {
    if (!status_removed) {
      size_t crlf = buffer.find("\r\n");
      if (crlf != std::string::npos) {
        buffer.erase(0, crlf + 2);
        status_removed = true;
      }
    }
    if (status_removed) {
      size_t used = 0;
      const bool done = data.Feed(buffer, &used);
      // What follows the end marker answers the next command sent ahead.
      buffer.erase(0, used);
      if (done) break;
    }
    if (data.BytesFed() > limit) {
      EnableTransferEvents();
      ReportSocketError("Message #" + std::to_string(number) + " is larger than the " + std::to_string(listed) +
                            " bytes the server announced; its retrieval was cut off.",
                        ErrorTypes::kConnectionFailed);
      // The rest is still on its way: the dialogue cannot go on.
      DropOutOfStep();
      return false;
    }
    if (!headers_only && BodyFetchProgress) BodyFetchProgress(*this, data.BytesFed(), msg_size);
    if (!ReadFromSocket(false, false)) {
      data.FlushHeld();
      EnableTransferEvents();
      // Answers still on their way could not be told apart.
      if (!in_flight_.empty()) DropOutOfStep();
      return false;
    }
  }
  EnableTransferEvents();
  // A target that failed still had the whole message read off the
  // connection, so the next command finds the dialogue in step.
  if (!data.TargetGood()) {
    ReportSocketError("The message could not be written to its file.", ErrorTypes::kConnectionFailed);
    return false;
  }
  FireReadFromSocket("[Message content received]\r\n");
  if (OnAfterBody) OnAfterBody(*this);
  return true;
}

size_t TLitePOP3::RetrievalsInFlight() const {
  return static_cast<size_t>(std::count_if(in_flight_.begin(), in_flight_.end(),
                                           [](const InFlight& f) { return f.kind != InFlight::kDelete; }));
}

bool TLitePOP3::Settle() {
  while (!in_flight_.empty()) {
    const InFlight next = in_flight_.front();
    if (next.kind == InFlight::kDelete) {
      in_flight_.pop_front();
      if (!ReadBufferedOKReply() && !Refused()) {
        DropOutOfStep();
        return false;
      }
      continue;
    }
    cDiscardBuffer discard;
    std::ostream nowhere(&discard);
    if (!ReadSentRetrieve(next.number, next.kind == InFlight::kTop, nowhere) && !Connected()) return false;
  }
  return Connected();
}

void TLitePOP3::DropOutOfStep() {
  in_flight_.clear();
  TLiteSocket::Disconnect();
}

bool TLitePOP3::DeleteFromServer(int number) {
  const std::string command = "DELE " + std::to_string(number);
  // Behind retrievals sent ahead, a deletion goes the same way; its answer
  // is read in turn.
  if (pipelining_ && !in_flight_.empty()) {
    in_flight_.push_back({InFlight::kDelete, number});
    const bool sent = QueueLine(command) && FlushQueue();
    if (TransferEventsEnabled()) FireWriteToSocket(command);
    return sent;
  }
  WriteToSocket(command);
  return ReadOKReply();
}

bool TLitePOP3::Quit() {
  if (!Settle()) return false;
  WriteToSocket("QUIT");
  return ReadOKReply();
}

}  // namespace qm
