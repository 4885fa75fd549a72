#pragma once
// Reads a file a block at a time, by lines or by byte counts, so that a
// mail store of any size passes through a bounded buffer.
#include <cstdint>
#include <string>

namespace qm {

class cChunkReader {
 public:
  // Opens the file; throws qm::FileError.
  explicit cChunkReader(const std::string& path);
  ~cChunkReader();
  cChunkReader(const cChunkReader&) = delete;
  cChunkReader& operator=(const cChunkReader&) = delete;

  // The next line without its LF (a CR before it is dropped too); false at
  // the end of the file. A last line without LF is returned as a line; a
  // line longer than 64 MB comes in pieces of that size.
  bool ReadLine(std::string& line);
  // Up to `count` bytes appended to `out`; fewer only at the end.
  size_t ReadBytes(size_t count, std::string& out);
  // Puts bytes back in front of what is still to be read.
  void Unread(const std::string& bytes);
  // True when the bytes still to be read begin with `prefix`.
  bool PeekStartsWith(const std::string& prefix);
  bool AtEnd();

  // Bytes consumed so far, and the file's size when opened.
  int64_t Position() const { return position_; }
  int64_t Size() const { return size_; }

 private:
  // False when nothing more could be read.
  bool Fill();
  std::string path_;
  int fd_ = -1;
  std::string buf_;
  size_t pos_ = 0;
  bool eof_ = false;
  int64_t position_ = 0;
  int64_t size_ = 0;
};

}  // namespace qm
