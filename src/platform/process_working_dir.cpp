/*
 * Gives each process a scratch directory <temp>/<name>-<uid>/<pid>/, made 0700 and checked
 * private, and sweeps away the sibling directories of processes that have exited.
 * ProcessWorkingDir caches its answer per parent path under a mutex and records which pid filled
 * the cache, so a forked child clears the cache and makes its own directory. The sweep runs only
 * when the cache misses, before the own directory is made.
 */
#include "platform/process_working_dir.h"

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
bool ParsePid(const std::string& name, pid_t& pid) {
  if (name.empty()) return false;
  long value = 0;
  for (const char c : name) {
    // The cap is checked before each multiply, so the value cannot overflow: "1234567890" is
    // refused because 123456789 already exceeds 100,000,000 when the last digit arrives.
    if (c < '0' || c > '9' || value > 100'000'000) return false;
    value = value * 10 + (c - '0');
  }
  pid = static_cast<pid_t>(value);
  // "0" and "00" parse but are refused: kill with pid 0 would probe the caller's own process
  // group.
  return value > 0;
}

// Signal 0 only tests for existence; EPERM means the process runs under another user and is alive,
// so only ESRCH counts as gone.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int RemoveDeadProcessDirs(const std::string& parent) {
  int removed = 0;
  for (const DirEntry& e : ListDirectory(parent)) {
    pid_t pid = 0;
    if (!ParsePid(e.name, pid) || pid == ::getpid() || !ProcessIsGone(pid)) continue;
    const std::string dir = IncludeTrailingSlash(parent) + e.name;
    // Checked before removal so that a link, or a directory of another user or open to others, is
    // never emptied.
    if (!IsPrivateDir(dir)) continue;
    RemoveDirectoryTree(dir);
    ++removed;
  }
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
  // A cached directory is reused only while it still passes the privacy check; when it has been
  // removed or altered it is made again.
  if (auto it = made.find(parent); it != made.end() && IsPrivateDir(it->second)) return it->second;
  if (!MakePrivateDir(parent)) return "";
  RemoveDeadProcessDirs(parent);
  const std::string own = parent + "/" + std::to_string(::getpid());
  if (!MakePrivateDir(own)) return "";
  return made[parent] = own + "/";
}

}  // namespace qm
