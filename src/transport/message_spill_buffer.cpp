/*
 * Collects a retrieved message as a streambuf. Bytes stay in memory_ until a write would pass
 * limit_; Spill then creates the file named by the callback, moves the memory into it, and later
 * writes go to the file. A failed open or write sets failed_, after which every write returns 0 so
 * the stream sets badbit. Finish closes the file and reports the result; Reset returns to memory
 * for the next message.
 */
#include "transport/message_spill_buffer.h"

namespace qm {

cMessageSpillBuffer::cMessageSpillBuffer(size_t memory_limit, std::function<std::string()> file_path)
    : limit_(memory_limit), file_path_(std::move(file_path)) {}

cMessageSpillBuffer::~cMessageSpillBuffer() {
  if (file_) std::fclose(file_);
}

void cMessageSpillBuffer::Reset() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  memory_.clear();
  path_.clear();
  spilled_ = false;
  failed_ = false;
}

bool cMessageSpillBuffer::Spill() {
  path_ = file_path_();
  file_ = std::fopen(path_.c_str(), "wb");
  spilled_ = true;
  // spilled_ is set even when opening or writing fails; the caller then marks the buffer failed.
  if (!file_ || std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) return false;
  memory_.clear();
  return true;
}

std::streamsize cMessageSpillBuffer::xsputn(const char* data, std::streamsize count) {
  if (failed_) return 0;
  const size_t n = static_cast<size_t>(count);
  // With limit 1000 and 900 held, a 200-byte write spills, while a 100-byte write reaching exactly
  // 1000 stays in memory.
  if (!spilled_ && memory_.size() + n > limit_ && !Spill()) {
    failed_ = true;
    return 0;
  }
  if (!spilled_) {
    memory_.append(data, n);
    return count;
  }
  if (std::fwrite(data, 1, n, file_) != n) {
    failed_ = true;
    return 0;
  }
  return count;
}

cMessageSpillBuffer::int_type cMessageSpillBuffer::overflow(int_type c) {
  // EOF is no character: nothing is written and success is returned.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

bool cMessageSpillBuffer::Finish() {
  if (file_) {
    // fclose writes out what the file still buffers, so its failure counts as a failed write.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }
  return !failed_;
}

}  // namespace qm
