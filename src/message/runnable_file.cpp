/*
 * Decides whether a saved attachment is a program, script, installer or shortcut, and makes file
 * names show hidden characters. ClassifyRunnableFile tests the file's first bytes, then its
 * extension against a fixed table, then its execute permission bits, and returns the first match.
 * VisibleFileName replaces control and Unicode format characters with a visible "<U+XXXX>" code.
 */
#include "message/runnable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "message/mime_types.h"
#include "platform/file_system.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

// One table row: the extension without its dot, a kind shown to the user, and the MIME type
// reported for it.
struct KnownExtension {
  const char* ext;
  const char* kind;
  const char* mime_type;
};

constexpr KnownExtension kRunnableExtensions[] = {
    {"desktop", "desktop entry", "application/x-desktop"},
    {"kdelnk", "desktop entry", "application/x-desktop"},
    {"sh", "script", "application/x-shellscript"},
    {"bash", "script", "application/x-shellscript"},
    {"zsh", "script", "application/x-shellscript"},
    {"csh", "script", "application/x-csh"},
    {"ksh", "script", "application/x-shellscript"},
    {"py", "script", "text/x-python"},
    {"pl", "script", "application/x-perl"},
    {"rb", "script", "application/x-ruby"},
    {"run", "program", "application/x-executable"},
    {"bin", "program", "application/x-executable"},
    {"appimage", "program", "application/vnd.appimage"},
    {"elf", "program", "application/x-executable"},
    {"so", "program library", "application/x-sharedlib"},
    {"jar", "Java program", "application/java-archive"},
    {"exe", "Windows program", "application/x-msdownload"},
    {"com", "Windows program", "application/x-msdownload"},
    {"scr", "Windows program", "application/x-msdownload"},
    {"msi", "Windows installer", "application/x-msi"},
    {"bat", "Windows script", "application/x-bat"},
    {"cmd", "Windows script", "application/x-bat"},
    {"ps1", "Windows script", "text/x-powershell"},
    {"vbs", "Windows script", "text/vbscript"},
    {"lnk", "shortcut", "application/x-ms-shortcut"},
    {"deb", "software package", "application/vnd.debian.binary-package"},
    {"rpm", "software package", "application/x-rpm"},
    {"flatpakref", "software package", "application/vnd.flatpak.ref"},
};

std::string FirstBytes(const std::string& path, size_t count) {
  // With O_NOFOLLOW the open fails on a symbolic link, so a link's target is never read and the
  // result is empty.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return "";
  std::string out(count, '\0');
  ssize_t got = ::read(fd, out.data(), count);
  ::close(fd);
  // A read may return fewer bytes than asked; only those are kept, and an error (-1) gives an
  // empty string.
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

RunnableFile Runnable(const char* kind, std::string mime_type) {
  RunnableFile f;
  f.runnable = true;
  f.kind = kind;
  f.mime_type = std::move(mime_type);
  return f;
}

// Unicode format characters that change how a name reads.
bool IsFormatCharacter(uint32_t cp) {
  return cp == 0x061C || cp == 0x00AD || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

}  // namespace

RunnableFile ClassifyRunnableFile(const std::string& path) {
  // An unreadable or empty file gives an empty head, so every content test fails and only the
  // extension and mode checks can match.
  const std::string head = FirstBytes(path, 512);
  // The content first: it is what the desktop goes by.
  if (head.compare(0, 4, "\x7f" "ELF") == 0) return Runnable("program (ELF executable)", "application/x-executable");
  // The marker may appear anywhere in the first 512 bytes, not only at the start.
  if (head.find("[Desktop Entry]") != std::string::npos) return Runnable("desktop entry", "application/x-desktop");
  if (head.compare(0, 2, "#!") == 0) return Runnable("script", "application/x-shellscript");
  if (head.compare(0, 2, "MZ") == 0) return Runnable("Windows program", "application/x-msdownload");
  std::string name = ExtractFileName(path);
  // rfind takes the last dot, so "photo.jpg.exe" is judged by "exe"; a name without a dot skips
  // the table.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = name.substr(dot + 1);
    for (const KnownExtension& known : kRunnableExtensions) {
      if (SameTextAscii(ext, known.ext)) return Runnable(known.kind, known.mime_type);
    }
  }
  struct stat st {};
  // 0111 tests the owner, group and other execute bits; only regular files count, and stat follows
  // links.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0)
    return Runnable("file marked as executable", GetMimeTypeForFile(path));
  // Not runnable: only the MIME type is filled in.
  RunnableFile plain;
  plain.mime_type = GetMimeTypeForFile(path);
  return plain;
}

std::string VisibleFileName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Length from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4; any other
    // byte is taken alone.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + len > name.size()) len = 1;
    // 0x7F >> len keeps the lead byte's payload bits: 0x1F for len 2, 0x0F for 3, 0x07 for 4.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    // For E2 80 8B: 0x2, then 0x80, then 0x200B (a zero-width space), which is written as
    // "<U+200B>".
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
    // A byte below 0x20 is an ASCII control character; a tab becomes "<U+0009>".
    if (IsFormatCharacter(cp) || (len == 1 && c < 0x20)) {
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04X>", cp);
      out += code;
    } else {
      out.append(name, i, len);
    }
    i += len;
  }
  return out;
}

}  // namespace qm
