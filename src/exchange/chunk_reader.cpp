/*
 * Serves a file's bytes from one string buffer. buf_ holds the unread bytes from pos_ on, and Fill
 * appends the next block after dropping what was already consumed. ReadLine, ReadBytes,
 * PeekStartsWith and AtEnd all refill through Fill on demand. position_ counts bytes handed out,
 * line ends included, and Unread winds it back.
 */
#include "exchange/chunk_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_error.h"

namespace qm {

namespace {
// Each read asks for 1 MiB, and a line with no LF within 64 MiB is handed out in 64 MiB pieces.
constexpr size_t kBlock = 1 << 20;
constexpr size_t kMaxLine = 64 << 20;
}

cChunkReader::cChunkReader(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw FileError("Cannot open file \"" + path + "\". " + std::strerror(errno), errno);
  struct stat st{};
  if (::fstat(fd_, &st) == 0) size_ = st.st_size;
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

cChunkReader::~cChunkReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool cChunkReader::Fill() {
  if (eof_) return false;
  // Dropping the consumed prefix keeps the buffer to the unread bytes plus one block, and it
  // leaves pos_ at 0, which ReadLine relies on.
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  size_t had = buf_.size();
  buf_.resize(had + kBlock);
  ssize_t n;
  do {
    n = ::read(fd_, buf_.data() + had, kBlock);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    buf_.resize(had);
    throw FileError("Cannot read file \"" + path_ + "\". " + std::strerror(errno), errno);
  }
  buf_.resize(had + static_cast<size_t>(n));
  // Once the end is seen, no further read is tried, and every later call returns false at once.
  if (n == 0) eof_ = true;
  return n > 0;
}

bool cChunkReader::ReadLine(std::string& line) {
  size_t scanned = pos_;
  for (;;) {
    size_t nl = buf_.find('\n', scanned);
    if (nl != std::string::npos) {
      size_t end = nl;
      // Only a CR inside this line is removed: for "ab\r\n" the line is "ab", while position_
      // still advances by 4.
      if (end > pos_ && buf_[end - 1] == '\r') --end;
      line.assign(buf_, pos_, end - pos_);
      position_ += static_cast<int64_t>(nl + 1 - pos_);
      pos_ = nl + 1;
      return true;
    }
    // This is counted from pos_, and Fill leaves pos_ at 0, so after a refill it is the index
    // where the new bytes start and the old bytes are not searched again.
    scanned = buf_.size() - pos_;
    // A file without line ends is still read a bounded piece at a time.
    if (scanned >= kMaxLine) {
      line.assign(buf_, pos_, kMaxLine);
      position_ += static_cast<int64_t>(kMaxLine);
      pos_ += kMaxLine;
      return true;
    }
    if (!Fill()) break;
  }
  if (pos_ >= buf_.size()) return false;
  line.assign(buf_, pos_, std::string::npos);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  position_ += static_cast<int64_t>(buf_.size() - pos_);
  pos_ = buf_.size();
  return true;
}

size_t cChunkReader::ReadBytes(size_t count, std::string& out) {
  size_t got = 0;
  while (got < count) {
    if (pos_ >= buf_.size() && !Fill()) break;
    size_t take = std::min(count - got, buf_.size() - pos_);
    out.append(buf_, pos_, take);
    pos_ += take;
    got += take;
  }
  position_ += static_cast<int64_t>(got);
  return got;
}

void cChunkReader::Unread(const std::string& bytes) {
  buf_.erase(0, pos_);
  // Any bytes can be put back, not only those just read; ten bytes take position_ from 100 to 90.
  buf_.insert(0, bytes);
  pos_ = 0;
  position_ -= static_cast<int64_t>(bytes.size());
}

bool cChunkReader::PeekStartsWith(const std::string& prefix) {
  while (buf_.size() - pos_ < prefix.size())
    if (!Fill()) return false;
  return buf_.compare(pos_, prefix.size(), prefix) == 0;
}

bool cChunkReader::AtEnd() { return pos_ >= buf_.size() && !Fill(); }

}  // namespace qm
