#include "store/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "store/qdb_container.h"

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
  bool Sync() override { return ::fdatasync(fd_.get()) == 0; }
  int Descriptor() const override { return fd_.get(); }

 private:
  QdbFd fd_;
};

class PosixFileSystem : public StoreFileSystem {
 public:
  std::unique_ptr<StoreFile> Open(const std::string& path, bool create) override {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixFile>(fd);
  }
  bool Exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }
  bool Rename(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str()) == 0;
  }
  bool SyncDirectory(const std::string& dir) override {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }
};

}  // namespace

StoreFileSystem& RealStoreFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace qm
