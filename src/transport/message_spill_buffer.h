#pragma once
// Where a retrieved message lands before it is parsed: in memory while it is
// small enough, so most messages never touch the disk twice, and in a file
// once it grows past the limit, so a huge one is not held in memory.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace qm {

class cMessageSpillBuffer : public std::streambuf {
 public:
  // `file_path` names the file to spill into when it is first needed; it is
  // created (or emptied) then.
  cMessageSpillBuffer(size_t memory_limit, std::function<std::string()> file_path);
  ~cMessageSpillBuffer() override;
  cMessageSpillBuffer(const cMessageSpillBuffer&) = delete;
  cMessageSpillBuffer& operator=(const cMessageSpillBuffer&) = delete;

  // Starts a new message; the memory kept from the last one is reused.
  void Reset();
  // Ends the message: a spilled one is closed. False when a write failed.
  bool Finish();
  bool Spilled() const { return spilled_; }
  // The message (when not spilled) and the file holding it (when spilled).
  std::string_view Text() const { return memory_; }
  const std::string& Path() const { return path_; }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int_type overflow(int_type c) override;

 private:
  bool Spill();

  size_t limit_;
  std::function<std::string()> file_path_;
  std::string memory_;
  std::string path_;
  std::FILE* file_ = nullptr;
  bool spilled_ = false;
  bool failed_ = false;
};

}  // namespace qm
