/*
 * Provides the blocking client under the protocol classes. Connect opens a plain or implicit-TLS
 * channel, reads the greeting and lets the subclass's CheckWelcome judge it. Every read goes
 * through ReceiveChunk, which polls in slices of at most kPollSliceMs so cancellation is noticed,
 * applies TimeOut to each wait, and drops a server sending too little per period counted from
 * RestartProgress. ReadFromSocket and ReadBufferedReply use ReceiveUntil to gather whole replies
 * and split the first line into code and text. Writes go out directly through WriteToSocket
 * (logged) or through a queue sent at SendBufferSize.
 */
#include "transport/lite_socket.h"

#include <algorithm>
#include <chrono>

#include "platform/tcp_connection.h"

namespace qm {

namespace {
using Clock = std::chrono::steady_clock;
}

TLiteSocket::TLiteSocket() = default;

TLiteSocket::~TLiteSocket() {
  // Closed without events: the owner may already be gone.
  if (channel_) channel_->Close();
}

std::unique_ptr<SocketChannel> TLiteSocket::OpenChannel(std::string& error) {
  // A negative TimeOut counts as 0; 30 seconds gives 30000 ms.
  int timeout_ms = std::max(time_out_, 0) * 1000;
  unsigned int address = 0;
  std::unique_ptr<SocketChannel> plain;
  // A numeric address is connected to directly, without a name lookup.
  if (IsIPAddress(server_, &address))
    plain = TcpConnection::OpenIPv4(address, port_, timeout_ms, error);
  else
    plain = TcpConnection::Open(server_, port_, timeout_ms, error);
  // Without implicit TLS the plain channel is used; a STARTTLS upgrade comes later in the
  // dialogue.
  if (!plain || tls_.Security != kSecurityImplicitTls) return plain;
  return WrapInTls(std::move(plain), error);
}

bool TLiteSocket::Connect() {
  // A leftover channel is closed without events, and the flags and last TLS result are cleared
  // before the new attempt.
  if (channel_) {
    channel_->Close();
    channel_.reset();
  }
  connected_ = false;
  tls_result_ = TlsHandshakeResult();
  if (OnBeforeConnect) OnBeforeConnect(*this);
  std::string error;
  channel_ = OpenChannel(error);
  if (!channel_) {
    ReportSocketError(error.empty() ? "Could not connect" : error, ErrorTypes::kConnectionFailed);
    return false;
  }
  RestartProgress();
  // Read as a parsed reply so ReplyCode holds the greeting's code for CheckWelcome; a failed read
  // is already reported.
  if (!ReadFromSocket(true, false)) return false;
  welcoming_message_ = receive_buffer_;
  if (CheckWelcome()) {
    connected_ = true;
    if (OnConnect) OnConnect(*this);
    return true;
  }
  // The whole greeting is the error text; the channel stays open while connected_ stays false.
  ReportSocketError(receive_buffer_, ErrorTypes::kConnectionFailed);
  return false;
}

void TLiteSocket::Disconnect() {
  if (OnDisconnecting) OnDisconnecting(*this);
  // OnDisconnecting always fires, OnDisconnect only when a channel was closed.
  bool was_open = channel_ != nullptr;
  if (channel_) {
    channel_->Close();
    channel_.reset();
  }
  connected_ = false;
  if (was_open && OnDisconnect) OnDisconnect(*this);
}

// Used on read failures: no QUIT and no OnDisconnecting, and OnDisconnect fires even without a
// channel.
void TLiteSocket::LoseConnection() {
  if (channel_) {
    channel_->Close();
    channel_.reset();
  }
  connected_ = false;
  if (OnDisconnect) OnDisconnect(*this);
}

bool TLiteSocket::ReceiveChunk(bool append) {
  if (!channel_) {
    ReportSocketError("Not connected", ErrorTypes::kConnectionFailed);
    return false;
  }
  // The time-out counts from the start of each wait for a chunk.
  timed_out_ = false;
  // With TimeOut 30 the wait ends after 30 seconds, polled in slices of up to 800 ms.
  auto deadline = Clock::now() + std::chrono::seconds(std::max(time_out_, 0));
  for (;;) {
    if (Cancelled()) {
      LoseConnection();
      ReportSocketError(kStoppedText, ErrorTypes::kConnectionFailed);
      return false;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The slice is the time left capped at 800 ms and never negative: 300 ms left waits 300 ms, a
    // passed deadline polls with 0.
    int slice = static_cast<int>(std::clamp<long long>(left, 0, kPollSliceMs));
    WaitResult waited = channel_->WaitReadable(slice);
    if (waited == WaitResult::kFailed) {
      std::string why = channel_->LastError();
      LoseConnection();
      ReportSocketError(why, ErrorTypes::kConnectionFailed);
      return false;
    }
    if (waited == WaitResult::kTimedOut) {
      // Unlike the other failures, a time-out keeps the connection.
      if (Clock::now() >= deadline) {
        timed_out_ = true;
        ReportSocketError(kTimeoutText, ErrorTypes::kReadTimeout);
        return false;
      }
      continue;
    }
    // Resized on each receive because SetReceiveSize may have changed the size.
    chunk_.resize(receive_size_);
    ReceiveResult got = channel_->Receive(chunk_.data(), chunk_.size());
    switch (got.kind) {
      case ReceiveResult::kData:
        progress_bytes_ += static_cast<int64_t>(got.count);
        // The rate is checked only when data comes: once max(TimeOut, 1) seconds have passed since
        // the last restart, at least 512 bytes must have come, e.g. 400 bytes in 31 s with TimeOut
        // 30 drops the connection; otherwise a new period starts.
        if (Clock::now() - progress_start_ >= std::chrono::seconds(std::max(time_out_, 1))) {
          if (progress_bytes_ < kMinBytesPerTimeOut) {
            const std::string text = "The server sent only " + std::to_string(progress_bytes_) + " bytes in " +
                                     std::to_string(std::max(time_out_, 1)) + " seconds.";
            timed_out_ = true;
            LoseConnection();
            ReportSocketError(text, ErrorTypes::kReadTimeout);
            return false;
          }
          progress_start_ = Clock::now();
          progress_bytes_ = 0;
        }
        if (append)
          receive_buffer_.append(chunk_.data(), got.count);
        else
          receive_buffer_.assign(chunk_.data(), got.count);
        return true;
      // Nothing was read; it waits again against the same deadline.
      case ReceiveResult::kWouldBlock:
        continue;
      case ReceiveResult::kClosed:
        LoseConnection();
        ReportSocketError(kClosedText, ErrorTypes::kConnectionFailed);
        return false;
      case ReceiveResult::kFailed: {
        std::string why = channel_->LastError();
        LoseConnection();
        ReportSocketError(why, ErrorTypes::kConnectionFailed);
        return false;
      }
    }
  }
}

// One chunk is always received first, even when the buffer already holds a reply.
bool TLiteSocket::ReadFromSocket(bool parse_reply, bool append) {
  if (!ReceiveChunk(append)) return false;
  if (parse_reply) {
    size_t line_length = 0;
    if (!ReceiveUntil([this] { return ReplyComplete(receive_buffer_); })) return false;
    // Code and text come from the first line only; without a line end the whole buffer is used.
    if (!FindFirstLineEnd(receive_buffer_, line_length)) line_length = receive_buffer_.size();
    SplitReplyLine(std::string_view(receive_buffer_).substr(0, line_length), reply_code_, reply_text_);
  } else {
    // Without parsing there is no code and the raw bytes are the text.
    reply_code_.clear();
    reply_text_ = receive_buffer_;
  }
  if (transfer_events_ && OnReadFromSocket) OnReadFromSocket(*this, receive_buffer_);
  return true;
}

bool TLiteSocket::ReceiveUntil(const std::function<bool()>& complete) {
  // Iterative: a server that never ends its line must not grow the stack.
  while (!complete()) {
    // Checked before each further receive on the whole buffer, so a reply of several lines counts
    // in full against the limit.
    if (receive_buffer_.size() > kMaxReplyLine) {
      ReportSocketError("The server's reply line exceeds " + std::to_string(kMaxReplyLine) +
                            " bytes without a line end.",
                        ErrorTypes::kConnectionFailed);
      return false;
    }
    if (!ReceiveChunk(true)) return false;
  }
  return true;
}

bool TLiteSocket::ReadBufferedReply() {
  size_t line_length = 0;
  if (!ReceiveUntil([&] { return FindFirstLineEnd(receive_buffer_, line_length); })) return false;
  // The line end is two bytes for CR LF and one for a lone LF; with "+OK\r\nX", 5 bytes go and "X"
  // stays for the next call.
  const size_t line_end = receive_buffer_.compare(line_length, 2, "\r\n") == 0 ? 2 : 1;
  last_line_.assign(receive_buffer_, 0, line_length);
  SplitReplyLine(last_line_, reply_code_, reply_text_);
  if (transfer_events_ && OnReadFromSocket) OnReadFromSocket(*this, receive_buffer_.substr(0, line_length + line_end));
  receive_buffer_.erase(0, line_length + line_end);
  return true;
}

void TLiteSocket::RestartProgress() {
  progress_start_ = Clock::now();
  progress_bytes_ = 0;
}

bool TLiteSocket::AwaitData() {
  if (!channel_) return false;
  // Unlike ReceiveChunk, nothing is reported, the connection stays, and cancellation ends the wait
  // with false.
  const auto deadline = Clock::now() + std::chrono::seconds(std::max(time_out_, 0));
  while (!Cancelled()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const WaitResult waited = channel_->WaitReadable(static_cast<int>(std::clamp<long long>(left, 0, kPollSliceMs)));
    if (waited == WaitResult::kReady) return true;
    // A poll that times out before the deadline just loops.
    if (waited == WaitResult::kFailed || Clock::now() >= deadline) return false;
  }
  return false;
}

bool TLiteSocket::ReplyComplete(const std::string& buffer) const {
  size_t line_length = 0;
  return FindFirstLineEnd(buffer, line_length);
}

bool TLiteSocket::SendRaw(std::string_view bytes) {
  // False when no channel is open.
  return channel_ && channel_->SendAll(bytes, kSendWaitMs);
}

bool TLiteSocket::QueueLine(std::string_view line) {
  send_queue_.append(line);
  send_queue_.append("\r\n");
  // With size 0 each line is sent at once; with 65536, lines gather until the queue reaches that
  // many bytes.
  if (send_queue_.size() < send_buffer_size_ && send_buffer_size_ > 0) return true;
  return FlushQueue();
}

bool TLiteSocket::FlushQueue() {
  if (send_queue_.empty()) return true;
  bool sent = SendRaw(send_queue_);
  // Cleared even when sending failed, so those bytes are never sent again.
  send_queue_.clear();
  return sent;
}

bool TLiteSocket::WriteToSocket(std::string_view line) {
  // Each command starts a new measure of the server's progress.
  RestartProgress();
  std::string out;
  out.reserve(line.size() + 2);
  out.append(line);
  out.append("\r\n");
  bool sent = SendRaw(out);
  // The event gets the line without CR LF and fires even when the send failed.
  if (transfer_events_ && OnWriteToSocket) OnWriteToSocket(*this, std::string(line));
  return sent;
}

void TLiteSocket::ReportSocketError(const std::string& text, ErrorTypes err_type) {
  if (OnError) OnError(*this, err_type, text);
}

void TLiteSocket::FireReadFromSocket(const std::string& text) {
  if (OnReadFromSocket) OnReadFromSocket(*this, text);
}

void TLiteSocket::FireWriteToSocket(const std::string& text) {
  if (OnWriteToSocket) OnWriteToSocket(*this, text);
}

}  // namespace qm
