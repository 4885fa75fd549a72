/*
 * Implements the store's file interface on POSIX calls. PosixFile wraps one descriptor for
 * positional reads and writes, data syncs, non-blocking flock locks and an identity taken from the
 * mailbox file tag. PosixFileSystem opens, creates, lists, removes and renames files by path; each
 * open passes O_CLOEXEC, and new files get mode 0600. WriteWholeFile uses only the interface, so
 * it behaves the same over a substitute file system.
 */
#include "store/store_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/file_system.h"
#include "platform/process_working_dir.h"
#include "store/qdb_container.h"
#include "store/qdb_journal.h"

namespace qm {

namespace {

class PosixFile : public StoreFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  bool ReadAt(int64_t offset, void* buf, size_t n) override { return QdbReadAt(fd_.get(), offset, buf, n); }
  bool WriteAt(int64_t offset, const void* buf, size_t n) override {
    return QdbWriteAt(fd_.get(), offset, buf, n);
  }
  int64_t Size() override {
    struct stat st;
    return ::fstat(fd_.get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  }
  bool Truncate(int64_t size) override { return ::ftruncate(fd_.get(), size) == 0; }
  // fdatasync skips metadata such as times but still flushes a changed size.
  bool Sync() override { return ::fdatasync(fd_.get()) == 0; }
  int Descriptor() const override { return fd_.get(); }
  bool Lock(bool exclusive) override {
    // LOCK_NB makes a held lock fail at once; EWOULDBLOCK becomes EBUSY as the interface promises,
    // while other errno values pass through.
    if (::flock(fd_.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) errno = EBUSY;
    return false;
  }
  // The same tag the journal header records, so a journal can be matched against the file it is
  // open beside.
  uint64_t Identity() override { return MailboxFileTag(fd_.get()); }

 private:
  QdbFd fd_;
};

// A failed open gives null with errno left by the call.
std::unique_ptr<StoreFile> Wrap(int fd) { return fd < 0 ? nullptr : std::make_unique<PosixFile>(fd); }

class PosixFileSystem : public StoreFileSystem {
 public:
  std::unique_ptr<StoreFile> Open(const std::string& path, bool create) override {
    // The mode 0600 applies only when the file is created; an existing file keeps its own.
    return Wrap(::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600));
  }
  std::unique_ptr<StoreFile> OpenForReading(const std::string& path) override {
    return Wrap(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  }
  std::unique_ptr<StoreFile> CreateUnique(const std::string& dir, const std::string& prefix,
                                          std::string& path) override {
    // Empty dir means the current directory; otherwise dir must end in a separator, as the prefix
    // is appended directly.
    std::string tmpl = (dir.empty() ? std::string("./") : dir) + prefix + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkostemp replaces the six X's in place, so the name needs a writable, terminated buffer;
    // path is set only on success.
    auto file = Wrap(::mkostemp(name.data(), O_CLOEXEC));
    if (file) path = name.data();
    return file;
  }
  std::unique_ptr<StoreFile> CreateNew(const std::string& path) override {
    return Wrap(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  }
  bool Exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  bool Writable(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // A write bit in the mode is required besides access(W_OK), which grants root writing whatever
    // the mode.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
  }
  // A missing file counts as removed.
  bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }
  bool Rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str()) == 0;
  }
  bool SyncDirectory(const std::string& dir) override {
    // A directory is synced through a descriptor opened on it.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }
  void CopyMode(const std::string& like, StoreFile& file) override {
    struct stat st;
    // 07777 keeps the permission, setuid, setgid and sticky bits. A missing file, or one without a
    // descriptor, is left as it is.
    if (::stat(like.c_str(), &st) == 0 && file.Descriptor() >= 0) ::fchmod(file.Descriptor(), st.st_mode & 07777);
  }
  std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& prefix) override {
    // Read by hand: every open for writing asks, and ListDirectory would
    // stat each file of the folder besides.
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string_view(e->d_name).substr(0, prefix.size()) == prefix) names.emplace_back(e->d_name);
      ::closedir(d);
    }
    return names;
  }
  // Scratch files a killed process leaves are removed by the next one.
  std::string WorkingDir() override {
    const std::string dir = ProcessWorkingDir("quillmar-work");
    // Falls back to the system temporary directory when no per-process working directory is
    // available.
    return dir.empty() ? SystemTempDir() : dir;
  }
};

}  // namespace

StoreFileSystem& RealStoreFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

bool WriteWholeFile(StoreFileSystem& fs, const std::string& path, const std::string& bytes) {
  std::string tmp;
  // The temporary file lies in the target's own directory, so the rename stays on one file system
  // and replaces the old file in one step. For example, "/m/in" gives "/m/.in.XXXXXX" when
  // ExtractFilePath yields "/m/".
  auto file = fs.CreateUnique(ExtractFilePath(path), "." + ExtractFileName(path) + ".", tmp);
  if (!file) return false;
  if (!file->WriteAt(0, bytes.data(), bytes.size()) || !file->Sync() || !fs.Rename(tmp, path)) {
    // Saved because closing and removing can change errno; the caller sees the error of the step
    // that failed.
    const int e = errno;
    file.reset();
    fs.Remove(tmp);
    errno = e;
    return false;
  }
  // Makes the new name durable; once the rename has happened the result is true whatever this
  // returns.
  fs.SyncDirectory(ExtractFilePath(path));
  return true;
}

}  // namespace qm
