#include "message/attachment_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/file_error.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

constexpr size_t kMaxNameBytes = 200;  // leaves room for " (n)" below NAME_MAX

// Cuts at a UTF-8 character boundary at or below `max` bytes.
std::string CutUtf8(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// 0 when created, else the errno of the failed exclusive create.
int CreateExclusive(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// Format characters (Unicode Cf) and C1 controls: bidirectional overrides
// and isolates would make "Invoice \u202Efdp.desktop" show as a PDF, and
// invisible ones hide what a name really is.
bool IsHiddenCharacter(uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD ||
         c == 0x70F || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0x110BD ||
         (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

// Length of the UTF-8 sequence at s[i] and its code point; 1 and the byte
// itself for a byte that starts no valid sequence.
size_t Utf8At(const std::string& s, size_t i, uint32_t& cp) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return cp = b, 1;
  cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
  for (size_t k = 1; k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return cp = b, 1;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

}  // namespace

std::string SanitizeAttachmentName(const std::string& name) {
  std::string s = name;
  size_t cut = s.find_last_of("/\\");
  if (cut != std::string::npos) s = s.substr(cut + 1);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t len = Utf8At(s, i, cp);
    bool drop = len == 1 ? cp < 32 || cp == 127 : IsHiddenCharacter(cp);
    if (!drop) out.append(s, i, len);
    i += len;
  }
  size_t dots;
  while ((dots = out.find("..")) != std::string::npos) out.erase(dots, 2);
  out = TrimBlanks(out);
  if (out.find_first_not_of('.') == std::string::npos) return "";
  if (out.size() > kMaxNameBytes) {
    std::string ext;
    size_t dot = out.rfind('.');
    if (dot != std::string::npos && out.size() - dot <= 16) ext = out.substr(dot);
    out = CutUtf8(out.substr(0, out.size() - ext.size()), kMaxNameBytes - ext.size()) + ext;
  }
  return out;
}

std::string MakeUniqueAttachmentPath(const std::string& name) {
  std::string clean = SanitizeAttachmentName(name);
  if (TrimBlanks(clean).empty()) clean = "No name";
  std::string path = AttachmentsDir + clean;
  int err = CreateExclusive(path);
  if (err == 0) return path;
  if (err != EEXIST) throw FileError::FromErrno("Cannot create file", path, err);
  std::string ext, stem = clean;
  // A leading dot starts the name, not an extension: ".bashrc (1)".
  size_t dot = clean.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    ext = clean.substr(dot);
    stem = clean.substr(0, dot);
  }
  while (!stem.empty() && stem.back() == '.') stem.pop_back();
  auto numbered = [&](long n) { return AttachmentsDir + stem + " (" + std::to_string(n) + ")" + ext; };
  long n = 1;
  for (;; ++n) {
    if (n == 32) {
      // Many copies of one name: find the end of the taken run by doubling
      // and halving instead of trying every number.
      long taken = n - 1, free = n;
      while (PathExists(numbered(free))) {
        taken = free;
        free *= 2;
      }
      while (free - taken > 1) {
        long mid = taken + (free - taken) / 2;
        (PathExists(numbered(mid)) ? taken : free) = mid;
      }
      n = std::max(n, free);
    }
    path = numbered(n);
    err = CreateExclusive(path);
    if (err == 0) return path;
    if (err != EEXIST || n > 100000000) throw FileError::FromErrno("Cannot create file", path, err);
  }
}

std::string CreateTempFileIn(const std::string& directory, const std::string& prefix, const std::string& suffix) {
  std::string path = directory + prefix + "XXXXXX" + suffix;
  int fd = ::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) throw FileError::FromErrno("Cannot create file", directory + prefix + "*" + suffix, errno);
  ::close(fd);
  return path;
}

std::string MakeTempFileName() { return CreateTempFileIn(TempDir, "Temp", ".tmp"); }

}  // namespace qm
