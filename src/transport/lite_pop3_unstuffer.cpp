#include "transport/lite_pop3_unstuffer.h"

namespace qm {

void PopDataUnstuffer::WriteLinePart(std::string_view part) {
  if (part.empty()) return;
  std::string joined;
  if (pending_crs_ > 0) {
    // CRs that ended the previous part belong in front of this one.
    joined.assign(pending_crs_, '\r');
    joined.append(part);
    part = joined;
    pending_crs_ = 0;
  }
  // Any run of CRs before an LF is one line end: some servers send a file
  // stored with CR LF as CR CR LF.
  const bool has_lf = part.back() == '\n';
  const size_t end = part.size() - (has_lf ? 1 : 0);
  size_t crs = 0;
  while (crs < end && part[end - 1 - crs] == '\r') ++crs;
  if (has_lf) {
    if (crs > 0) {
      out_.append(part.substr(0, end - crs));
      pending_crlf_ = true;
      after_crlf_ = true;
    } else {
      out_.append(part);
      after_crlf_ = false;
    }
    line_decided_ = false;
  } else {
    out_.append(part.substr(0, end - crs));
    pending_crs_ = crs;
  }
}

bool PopDataUnstuffer::Feed(std::string_view data, size_t* used) {
  const size_t given = data.size();
  while (!data.empty() && !done_) {
    if (!line_decided_) {
      line_start_.push_back(data[0]);
      data.remove_prefix(1);
      ++fed_;
      const std::string& s = line_start_;
      bool drop_dot = false;
      if (s[0] == '.') {
        if (s.size() == 1) continue;
        if (s[1] == '\r') {
          if (s.size() == 2) continue;
          if (s[2] == '\n') {
            if (after_crlf_) {
              done_ = true;  // the end marker; the line end before it goes too
              pending_crlf_ = false;
              break;
            }
          } else {
            drop_dot = true;
          }
        } else if (s[1] != '\n') {
          drop_dot = true;
        }
      }
      line_decided_ = true;
      if (pending_crlf_) {
        out_.append("\r\n");
        pending_crlf_ = false;
      }
      std::string start = drop_dot ? s.substr(1) : s;
      line_start_.clear();
      WriteLinePart(start);
      continue;
    }
    size_t lf = data.find('\n');
    size_t take = lf == std::string_view::npos ? data.size() : lf + 1;
    WriteLinePart(data.substr(0, take));
    data.remove_prefix(take);
    fed_ += static_cast<int64_t>(take);
  }
  FlushOut();
  if (used) *used = given - data.size();
  return done_;
}

void PopDataUnstuffer::FlushHeld() {
  if (pending_crlf_) out_.append("\r\n");
  out_.append(pending_crs_, '\r');
  out_.append(line_start_);
  pending_crlf_ = false;
  pending_crs_ = 0;
  line_start_.clear();
  FlushOut();
}

void PopDataUnstuffer::FlushOut() {
  if (out_.empty()) return;
  // A NUL would end the text for whatever reads it as a C string; the
  // message is kept whole with a blank in its place.
  for (size_t nul = out_.find('\0'); nul != std::string::npos; nul = out_.find('\0', nul + 1)) out_[nul] = ' ';
  target_.write(out_.data(), static_cast<std::streamsize>(out_.size()));
  out_.clear();
}

}  // namespace qm
