/*
 * Writes exported messages to disk. The mbox writer streams into a hidden temporary file beside
 * the target, and only Commit (flush, fsync, rename) replaces the target; destroying it
 * uncommitted deletes the temporary file instead. The maildir writer puts each message in tmp/ and
 * renames it into cur/ with its flags in the name. The .eml writer picks numbered names that are
 * still free. Failures become FileError carrying the errno of the failing call.
 */
#include "exchange/mail_writers.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/file_error.h"
#include "platform/file_system.h"

namespace qm {

namespace {

// Any run of '>' before "From " gets one more, so ">From x" becomes ">>From x" and a reader strips
// exactly one.
bool NeedsFromQuote(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && line[n] == '>') ++n;
  return line.compare(n, 5, "From ") == 0;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  // errno is saved before building the error, which may change it.
  int err = errno;
  throw FileError::FromErrno(what, path, err);
}

std::string HostName() {
  char buf[256] = {};
  // Zeroed buffer and size - 1 keep the name terminated even when truncated.
  if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "localhost";
  std::string h(buf);
  // "/" and ":" have a meaning in maildir names.
  for (char& c : h)
    if (c == '/' || c == ':') c = '_';
  return h;
}

}  // namespace

std::string JoinWith(const StringList& lines, const char* eol) {
  size_t size = 0;
  const size_t n = std::strlen(eol);
  for (const std::string& l : lines) size += l.size() + n;
  std::string out;
  out.reserve(size);
  for (const std::string& l : lines) {
    out += l;
    out += eol;
  }
  return out;
}

std::string MboxFromLine(const std::string& address, TDateTime date) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string sender = address;
  // An empty sender or one with blanks would shift the space-separated fields, so a fixed sender
  // is used.
  if (sender.empty() || sender.find_first_of(" \t\r\n") != std::string::npos) sender = "MAILER-DAEMON";
  // A date of 0 or less stands for now; the % 7 and % 12 keep the table indexes in range.
  struct tm t = DateTimeToTm(date > 0 ? date : Now());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d", kDays[t.tm_wday % 7], kMonths[t.tm_mon % 12],
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  return "From " + sender + " " + buf;
}

cMboxrdWriter::cMboxrdWriter(const std::string& path) : path_(path) {
  // A temporary file in the same directory lets the rename replace the target within one file
  // system.
  temp_ = CreateUniqueFile(ExtractFilePath(path), "." + ExtractFileName(path) + ".", ".tmp");
  file_ = std::fopen(temp_.c_str(), "wb");
  if (!file_) {
    int err = errno;
    RemoveFile(temp_);
    throw FileError::FromErrno("Cannot create file", temp_, err);
  }
}

cMboxrdWriter::~cMboxrdWriter() {
  // A non-null file_ means Commit was never reached, so the target is left as it was.
  if (file_) {
    std::fclose(file_);
    RemoveFile(temp_);
  }
}

void cMboxrdWriter::Add(const StringList& lines, const std::string& from_line) {
  std::string text = from_line + "\n";
  for (const std::string& l : lines) {
    if (NeedsFromQuote(l)) text += '>';
    text += l;
    text += '\n';
  }
  text += '\n';
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Fail("Cannot write file", temp_);
}

void cMboxrdWriter::Commit() {
  // If this throws, file_ stays open and the destructor removes the temporary file.
  if (std::fflush(file_) != 0 || ::fsync(fileno(file_)) != 0) Fail("Cannot write file", temp_);
  std::fclose(file_);
  file_ = nullptr;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    int err = errno;
    RemoveFile(temp_);
    throw FileError::FromErrno("Cannot rename file", path_, err);
  }
}

cMaildirWriter::cMaildirWriter(const std::string& dir) : dir_(IncludeTrailingSlash(dir)) {
  for (const char* sub : {"cur", "new", "tmp"})
    if (!ForceDirectories(dir_ + sub)) Fail("Cannot create directory", dir_ + sub);
}

void cMaildirWriter::Add(const StringList& lines, bool read, bool answered) {
  // The host is looked up once for the whole process.
  static const std::string host = HostName();
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string unique = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()) + ".Q" +
                             std::to_string(++counter_) + "P" + std::to_string(getpid()) + "." + host;
  const std::string tmp = dir_ + "tmp/" + unique;
  WriteFileAtomically(tmp, JoinWith(lines, "\n"));
  // Flags stay in ASCII order: read and answered gives ":2,RS".
  std::string flags = std::string(answered ? "R" : "") + (read ? "S" : "");
  const std::string cur = dir_ + "cur/" + unique + ":2," + flags;
  if (!RenamePath(tmp, cur)) {
    int err = errno;
    RemoveFile(tmp);
    throw FileError::FromErrno("Cannot rename file", cur, err);
  }
}

cEmlWriter::cEmlWriter(const std::string& dir) : dir_(IncludeTrailingSlash(dir)) {
  if (!ForceDirectories(dir_)) Fail("Cannot create directory", dir_);
}

void cEmlWriter::Add(const StringList& lines) {
  char name[32];
  do {  // an earlier export into the same directory is kept
    // The counter is not reset, so with 000001.eml and 000002.eml present, the first write is
    // 000003.eml.
    std::snprintf(name, sizeof name, "%06d.eml", ++counter_);
  } while (PathExists(dir_ + name));
  WriteFileAtomically(dir_ + name, JoinWith(lines, "\r\n"));
}

}  // namespace qm
