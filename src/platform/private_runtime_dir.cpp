/*
 * Picks a directory for sockets that only the current user can reach. $XDG_RUNTIME_DIR is tried
 * first and used only when IsPrivateDir accepts it; otherwise a 0700 directory named after `name`
 * and the uid is made in the temporary directory and must pass the same check. IsForeignSocket
 * screens a socket path before it is connected to or removed.
 */
#include "platform/private_runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_system.h"

namespace qm {

bool IsPrivateDir(const std::string& path, std::string& why) {
  struct stat st {};
  // lstat rather than stat, so a symbolic link is judged as itself and fails the directory test
  // instead of being followed.
  if (::lstat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = "it is not a directory";
    return false;
  }
  if (st.st_uid != ::getuid()) {
    why = "it belongs to another user";
    return false;
  }
  // 077 covers every group and other permission bit, so a 0750 or 0701 directory is refused.
  if ((st.st_mode & 077) != 0) {
    why = "other users can enter it";
    return false;
  }
  return true;
}

std::string PrivateRuntimeDir(const std::string& name, std::string& error) {
  std::string why;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    std::string dir = ExcludeTrailingSlash(runtime);
    if (IsPrivateDir(dir, why)) return dir + "/";
  }
  std::string own = SystemTempDir() + name + "-" + std::to_string(::getuid());
  // EEXIST is accepted so a directory left by an earlier run is reused; the check below refuses it
  // if another user made it or opened it up.
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "Cannot create " + own + ": " + std::strerror(errno);
    return "";
  }
  if (!IsPrivateDir(own, why)) {
    error = "Cannot use " + own + ": " + why;
    return "";
  }
  return own + "/";
}

bool IsForeignSocket(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid();
}

}  // namespace qm
