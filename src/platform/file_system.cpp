/*
 * POSIX file and directory helpers for "/" separated paths. Reads load whole files into strings.
 * Writes go through WriteFileAtomically, which fills a hidden temporary file beside the target and
 * renames it over the target, with optional fsync of file and directory. Read and write failures
 * throw FileError, while the create, remove, rename and test helpers report through their bool
 * result. The path-string helpers only split text and never touch the disk.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_error.h"

namespace qm {

namespace {

bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// A write may take only part of the data or be interrupted by a signal, so the loop resumes after
// the bytes written and retries on EINTR.
void WriteAll(int fd, std::string_view data, const std::string& path) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw FileError::FromErrno("Cannot write file", path, errno);
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
}

}  // namespace

// stat follows symbolic links, so a link to a regular file counts; PathExists uses lstat and so
// also reports a dangling link.
bool FileExists(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

int64_t FileSizeOf(const std::string& path) {
  struct stat st;
  if (!StatPath(path, st)) return -1;
  return static_cast<int64_t>(st.st_size);
}

// A directory already there, even one made meanwhile by another process, counts as success.
bool CreateDir(const std::string& path) {
  std::string p = ExcludeTrailingSlash(path);
  if (p.empty()) return false;
  // Mail and settings are the user's alone; the umask may only tighten this.
  return ::mkdir(p.c_str(), 0700) == 0 || DirectoryExists(p);
}

bool ForceDirectories(const std::string& path) {
  std::string p = ExcludeTrailingSlash(path);
  if (p.empty()) return false;
  if (DirectoryExists(p)) return true;
  // For "/a/b/" the parents are "/a" and then "/". ExcludeTrailingSlash leaves "/" as it is, and
  // the parent != p test stops at a path that is its own parent.
  std::string parent = ExcludeTrailingSlash(ExtractFilePath(p));
  if (!parent.empty() && parent != p && !DirectoryExists(parent)) {
    if (!ForceDirectories(parent)) return false;
  }
  return CreateDir(p);
}

std::string ReadFileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError::FromErrno("Cannot open file", path, errno);
  std::string out;
  struct stat st;
  // The fstat size only reserves memory; the loop reads to end of file whatever the size.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      throw FileError::FromErrno("Cannot read file", path, e);
    }
    if (r == 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> TryReadFileBytes(const std::string& path) {
  try {
    // Only FileError becomes nullopt; any other exception propagates.
    return ReadFileBytes(path);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

void WriteFileAtomically(const std::string& path, std::string_view data, bool durable) {
  std::string dir = ExtractFilePath(path);
  if (dir.empty()) dir = "./";
  // "/home/u/mail.ini" is written through "/home/u/.mail.ini.XXXXXX" with the X's replaced.
  // Staying in the same directory keeps the rename on one file system, where it replaces the
  // target in one step.
  std::string tmpl = dir + "." + ExtractFileName(path) + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) throw FileError::FromErrno("Cannot create file", path, errno);
  std::string tmp(buf.data());
  try {
    // Keep the permissions of the file being replaced, if any; a new file
    // keeps the temporary file's 0600.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    WriteAll(fd, data, path);
    if (durable && ::fsync(fd) != 0) throw FileError::FromErrno("Cannot write file", path, errno);
    if (::close(fd) != 0) {
      // fd is cleared before the throw so the handler does not close the descriptor a second time.
      fd = -1;
      throw FileError::FromErrno("Cannot write file", path, errno);
    }
    fd = -1;
    if (::rename(tmp.c_str(), path.c_str()) != 0)
      throw FileError::FromErrno("Cannot replace file", path, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  if (!durable) return;
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

StringList LoadLinesFromFile(const std::string& path) {
  auto data = TryReadFileBytes(path);
  if (!data) return {};
  return SplitLines(*data);
}

void SaveLinesToFile(const std::string& path, const StringList& lines) {
  WriteFileAtomically(path, JoinLines(lines));
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveDirectory(const std::string& path) {
  return ::rmdir(ExcludeTrailingSlash(path).c_str()) == 0;
}

bool RemoveDirectoryTree(const std::string& path) {
  std::string p = ExcludeTrailingSlash(path);
  struct stat st;
  // lstat makes a symbolic link to a directory get unlinked rather than descended into.
  if (::lstat(p.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlink(p.c_str()) == 0;
  // A failure does not stop the walk: every entry is tried, and the result is false if any removal
  // failed.
  bool ok = true;
  for (const auto& e : ListDirectory(p)) {
    std::string child = p + "/" + e.name;
    struct stat cst;
    if (::lstat(child.c_str(), &cst) == 0 && S_ISDIR(cst.st_mode)) ok = RemoveDirectoryTree(child) && ok;
    else ok = (::unlink(child.c_str()) == 0) && ok;
  }
  return (::rmdir(p.c_str()) == 0) && ok;
}

bool RenamePath(const std::string& from, const std::string& to) {
  return ::rename(ExcludeTrailingSlash(from).c_str(), ExcludeTrailingSlash(to).c_str()) == 0;
}

bool CopyFileTo(const std::string& from, const std::string& to) {
  auto data = TryReadFileBytes(from);
  if (!data) return false;
  try {
    WriteFileAtomically(to, *data);
  } catch (const FileError&) {
    return false;
  }
  return true;
}

std::vector<DirEntry> ListDirectory(const std::string& path) {
  std::vector<DirEntry> out;
  std::string p = ExcludeTrailingSlash(path);
  // An empty path lists the root, and a directory that cannot be opened gives an empty list.
  DIR* d = ::opendir(p.empty() ? "/" : p.c_str());
  if (!d) return out;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry de;
    de.name = name;
    // stat-based, so a link to a directory is marked as a directory.
    de.is_directory = DirectoryExists(p + "/" + name);
    out.push_back(std::move(de));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string ExtractFilePath(const std::string& path) {
  size_t pos = path.rfind('/');
  if (pos == std::string::npos) return "";
  return path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t pos = path.rfind('/');
  if (pos == std::string::npos) return path;
  return path.substr(pos + 1);
}

std::string ExtractFileExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  // The extension keeps its dot and comes from the last dot of the file name only: "a/b.tar.gz"
  // gives ".gz", and "x.d/file" gives "".
  size_t pos = name.rfind('.');
  if (pos == std::string::npos) return "";
  return name.substr(pos);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  std::string dir = ExtractFilePath(path);
  std::string name = ExtractFileName(path);
  size_t pos = name.rfind('.');
  // ChangeFileExt("dir/x.txt", ".bak") gives "dir/x.bak"; a name without a dot just gets the
  // extension appended.
  if (pos != std::string::npos) name.resize(pos);
  return dir + name + ext;
}

std::string IncludeTrailingSlash(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  return path + "/";
}

std::string ExcludeTrailingSlash(const std::string& path) {
  // Only one trailing slash is removed, and "/" stays "/".
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

std::string SystemTempDir() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  return IncludeTrailingSlash(dir);
}

std::string CreateUniqueFile(const std::string& dir, const std::string& prefix, const std::string& suffix) {
  std::string tmpl = IncludeTrailingSlash(dir) + prefix + "XXXXXX" + suffix;
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // The suffix length tells mkostemps where the X's end. The file is created empty and closed, and
  // only its name is returned.
  int fd = ::mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) throw FileError::FromErrno("Cannot create file", tmpl, errno);
  ::close(fd);
  return std::string(buf.data());
}

std::string ExecutablePath() {
  char buf[4096];
  // readlink writes no terminating NUL, so one byte of the buffer is kept free for it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = '\0';
  return buf;
}

}  // namespace qm
