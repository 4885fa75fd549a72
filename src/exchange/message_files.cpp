/*
 * Detects which one-file-per-message store a directory is and lists its message files with
 * whatever read and replied state that store keeps. Maildir state comes from the ":2," info at the
 * end of each file name, MH state from the unseen and replied lines of .mh_sequences, and .eml
 * files carry none, so their state is left to the headers. The detection functions and
 * ListMessageFiles share no state: the store kind is passed in by value.
 */
#include "exchange/message_files.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "exchange/mbox_reader.h"
#include "platform/file_system.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

// Only names of one to nine digits count, so atol later never sees more than nine digits; "1a", ""
// and a ten-digit name are not taken as MH messages.
bool IsNumber(const std::string& name) {
  return !name.empty() && name.size() < 10 && name.find_first_not_of("0123456789") == std::string::npos;
}

// The name must be longer than the suffix, so a file named just ".eml" does not count; the suffix
// compare ignores ASCII case, so "A.EML" matches.
bool IsEmlName(const std::string& name) {
  return name.size() > 4 && SameTextAscii(std::string_view(name).substr(name.size() - 4), ".eml");
}

// The numbers of one MH sequence line ("unseen: 1-3 7").
std::set<long> SequenceNumbers(const std::string& dir, const std::string& sequence) {
  std::set<long> numbers;
  // `dir` must already end in "/" because the file name is appended directly. A missing or
  // unreadable file gives an empty set, which for "unseen" makes every message read.
  auto text = TryReadFileBytes(dir + ".mh_sequences");
  if (!text) return numbers;
  for (const std::string& line : SplitLines(*text)) {
    size_t colon = line.find(':');
    // Lines of other sequences are skipped; the name before the colon is trimmed, then compared
    // exactly.
    if (colon == std::string::npos || TrimBlanks(line.substr(0, colon)) != sequence) continue;
    std::string rest = line.substr(colon + 1);
    size_t at = 0;
    while (at < rest.size()) {
      // Items are split on single spaces; a double space gives an empty item, which is skipped
      // below.
      size_t end = rest.find(' ', at);
      if (end == std::string::npos) end = rest.size();
      std::string item = rest.substr(at, end - at);
      at = end + 1;
      if (item.empty()) continue;
      size_t dash = item.find('-');
      // atol stops at the dash, so "1-3" gives from 1 and to 3, and a lone "7" gives 7 to 7; a
      // reversed range such as "5-2" inserts nothing.
      long from = std::atol(item.c_str());
      long to = dash == std::string::npos ? from : std::atol(item.c_str() + dash + 1);
      // A range spanning more than ten million numbers is dropped rather than filling the set.
      if (to - from > 10000000) continue;
      for (long n = from; n <= to; ++n) numbers.insert(n);
    }
  }
  return numbers;
}

}  // namespace

bool IsMaildir(const std::string& dir) {
  const std::string d = IncludeTrailingSlash(dir);
  return DirectoryExists(d + "cur") && DirectoryExists(d + "new");
}

bool IsMHFolder(const std::string& dir) {
  const std::string d = IncludeTrailingSlash(dir);
  // Either the sequences file or one numbered file that is not an mbox is enough; an empty
  // directory is not MH.
  if (FileExists(d + ".mh_sequences")) return true;
  // A numbered file is an MH message unless it is an mbox named by a year.
  for (const DirEntry& e : ListDirectory(d))
    if (!e.is_directory && IsNumber(e.name) && !cMboxReader::LooksLikeMbox(d + e.name)) return true;
  return false;
}

bool HasEmlFiles(const std::string& dir) {
  for (const DirEntry& e : ListDirectory(IncludeTrailingSlash(dir)))
    if (!e.is_directory && IsEmlName(e.name)) return true;
  return false;
}

void MaildirFlags(const std::string& name, bool& read, bool& answered) {
  read = answered = false;
  // rfind takes the last ":2,", so a colon earlier in the name does no harm: "123.host:2,RS" sets
  // both flags; other flags such as F or T are ignored.
  size_t info = name.rfind(":2,");
  if (info == std::string::npos) return;
  for (char c : name.substr(info + 3)) {
    if (c == 'S') read = true;
    if (c == 'R') answered = true;
  }
}

std::vector<cMessageFile> ListMessageFiles(const std::string& dir, TMessageFileStore store) {
  std::vector<cMessageFile> files;
  const std::string d = IncludeTrailingSlash(dir);
  switch (store) {
    case TMessageFileStore::Maildir:
      for (const char* sub : {"cur/", "new/"})
        for (const DirEntry& e : ListDirectory(d + sub)) {
          if (e.is_directory || e.name.empty() || e.name[0] == '.') continue;
          cMessageFile f;
          f.path = d + sub + e.name;
          // MaildirFlags resets both flags first, so a name without info leaves read and answered
          // false.
          MaildirFlags(e.name, f.read, f.answered);
          // Mail in new/ is unseen; in cur/ without the info part
          // (Thunderbird's maildir) the headers tell.
          f.state_known = sub[0] == 'n' || e.name.find(":2,") != std::string::npos;
          files.push_back(std::move(f));
        }
      break;
    case TMessageFileStore::MH: {
      std::set<long> unseen = SequenceNumbers(d, "unseen");
      std::set<long> replied = SequenceNumbers(d, "replied");
      std::vector<long> numbers;
      for (const DirEntry& e : ListDirectory(d))
        if (!e.is_directory && IsNumber(e.name)) numbers.push_back(std::atol(e.name.c_str()));
      // Directory listing order is not relied on; numbers are sorted ascending and the path is
      // rebuilt from each number.
      std::sort(numbers.begin(), numbers.end());
      for (long n : numbers) {
        cMessageFile f;
        f.path = d + std::to_string(n);
        // Read unless listed in unseen; without a sequences file every message counts as read, and
        // state_known is still set.
        f.read = !unseen.count(n);
        f.answered = replied.count(n) > 0;
        f.state_known = true;
        files.push_back(std::move(f));
      }
      break;
    }
    case TMessageFileStore::Eml:
      for (const DirEntry& e : ListDirectory(d))
        if (!e.is_directory && IsEmlName(e.name)) files.push_back(cMessageFile{d + e.name});
      break;
  }
  return files;
}

}  // namespace qm
