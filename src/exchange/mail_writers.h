#pragma once
// Writers of the three export forms; each takes the message lines of one
// message at a time, so a mailbox of any size streams through.
#include <cstdio>
#include <string>

#include "platform/date_time.h"
#include "platform/text_lines.h"

namespace qm {

// "From " line of an mbox: sender address and the date in asctime form.
std::string MboxFromLine(const std::string& address, TDateTime date);

// One mboxrd file, written to a temporary file beside it and renamed over
// it at Commit. Throws qm::FileError.
class cMboxrdWriter {
 public:
  explicit cMboxrdWriter(const std::string& path);
  ~cMboxrdWriter();
  cMboxrdWriter(const cMboxrdWriter&) = delete;
  cMboxrdWriter& operator=(const cMboxrdWriter&) = delete;
  void Add(const StringList& lines, const std::string& from_line);
  void Commit();

 private:
  std::string path_, temp_;
  std::FILE* file_ = nullptr;
};

// A maildir: each message written into tmp/ and moved into cur/ with its
// flags ("R" replied, "S" seen). Throws qm::FileError.
class cMaildirWriter {
 public:
  explicit cMaildirWriter(const std::string& dir);
  void Add(const StringList& lines, bool read, bool answered);

 private:
  std::string dir_;
  long counter_ = 0;
};

// A directory of .eml files "000001.eml", ... each written atomically.
class cEmlWriter {
 public:
  explicit cEmlWriter(const std::string& dir);
  void Add(const StringList& lines);

 private:
  std::string dir_;
  int counter_ = 0;
};

// Lines joined with LF (mbox, maildir) or CR LF (.eml), one after each.
std::string JoinWith(const StringList& lines, const char* eol);

}  // namespace qm
