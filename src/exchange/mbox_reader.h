#pragma once
// Reads the messages of an mbox file one at a time: the From-line forms
// (mboxo, mboxrd) and the Content-Length forms (mboxcl, mboxcl2), LF or
// CR LF line ends. Only one message is held in memory at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "exchange/chunk_reader.h"
#include "exchange/source_message.h"

namespace qm {

enum class TMboxVariant {
  Auto,     // Content-Length when it holds, else From lines; ">From" unquoted as mboxrd
  Mboxo,    // only ">From " unquoted
  Mboxrd,   // one ">" removed from every ">...>From "
  Mboxcl,   // Content-Length; ">From " unquoted
  Mboxcl2,  // Content-Length; nothing unquoted
};

// "mboxo", "mboxrd", "mboxcl", "mboxcl2" or "auto"; false for other names.
bool ParseMboxVariant(const std::string& name, TMboxVariant& variant);

class cMboxReader {
 public:
  // Throws qm::FileError when the file cannot be opened.
  explicit cMboxReader(const std::string& path, TMboxVariant variant = TMboxVariant::Auto);

  // True when the file is empty or begins (after blank lines) with a
  // "From " line.
  static bool LooksLikeMbox(const std::string& path);

  // The next message without its From line, with its read state from its
  // headers; false at the end. Throws qm::FileError on a read failure and
  // std::runtime_error when the file does not start with a From line.
  bool Next(cSourceMessage& out);

  int64_t Position() const { return in_.Position(); }
  int64_t Size() const { return in_.Size(); }

 private:
  bool ReadByLength(int64_t length, std::string& text, bool& bare_from);
  void ReadByLines(std::string& text);
  void AppendBodyLine(const std::string& line, std::string& text, bool keep_quotes);

  std::string path_;
  TMboxVariant variant_;
  cChunkReader in_;
  bool started_ = false;
  bool have_from_ = false;  // the From line of the next message was consumed
  std::string line_;
};

}  // namespace qm
