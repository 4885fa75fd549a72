#include "platform/process_working_dir.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/file_system.h"
#include "platform/private_runtime_dir.h"

namespace qm {

namespace {

bool IsPrivateDir(const std::string& path) {
  std::string why;
  return qm::IsPrivateDir(path, why);
}

bool MakePrivateDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateDir(path);
}

// A process id written in decimal, nothing else.
bool ParsePid(const char* name, pid_t& pid) {
  if (!*name) return false;
  long value = 0;
  for (const char* c = name; *c; ++c) {
    if (*c < '0' || *c > '9' || value > 100'000'000) return false;
    value = value * 10 + (*c - '0');
  }
  pid = static_cast<pid_t>(value);
  return value > 0;
}

bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The files of a scratch directory (it holds no directories), then itself.
void RemoveScratchDir(const std::string& dir) {
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") ::unlink((dir + name).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(dir.c_str());
}

}  // namespace

int RemoveDeadProcessDirs(const std::string& parent) {
  int removed = 0;
  DIR* d = ::opendir(parent.c_str());
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    pid_t pid = 0;
    if (!ParsePid(e->d_name, pid) || pid == ::getpid() || !ProcessIsGone(pid)) continue;
    const std::string dir = IncludeTrailingSlash(parent) + e->d_name;
    if (!IsPrivateDir(dir)) continue;
    RemoveScratchDir(dir + "/");
    ++removed;
  }
  ::closedir(d);
  return removed;
}

std::string ProcessWorkingDir(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::string> made;  // by parent, for made_by
  static pid_t made_by = 0;
  std::lock_guard<std::mutex> guard(mutex);
  // A forked child gets directories of its own.
  if (made_by != ::getpid()) {
    made.clear();
    made_by = ::getpid();
  }
  const std::string parent = SystemTempDir() + name + "-" + std::to_string(::getuid());
  if (auto it = made.find(parent); it != made.end() && IsPrivateDir(it->second)) return it->second;
  if (!MakePrivateDir(parent)) return "";
  RemoveDeadProcessDirs(parent);
  const std::string own = parent + "/" + std::to_string(::getpid());
  if (!MakePrivateDir(own)) return "";
  return made[parent] = own + "/";
}

}  // namespace qm
