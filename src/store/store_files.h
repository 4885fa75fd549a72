#pragma once
// The file access of the store (mailbox files, their journals and the
// engine's working files) behind one small interface, so a test can put a
// file system in its place that forgets every write not yet synced (a power
// cut). Errors are returned (false or null, errno set), never thrown.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class StoreFile {
 public:
  virtual ~StoreFile() = default;
  // False at a premature end of file or on an error.
  virtual bool ReadAt(int64_t offset, void* buf, size_t n) = 0;
  virtual bool WriteAt(int64_t offset, const void* buf, size_t n) = 0;
  virtual int64_t Size() = 0;  // -1 on error
  virtual bool Truncate(int64_t size) = 0;
  // The file's data reach the disk (fdatasync).
  virtual bool Sync() = 0;
  // The operating system's descriptor, for copying in the kernel; -1 when
  // the file has none (its bytes then go through ReadAt).
  virtual int Descriptor() const { return -1; }
  // Takes the advisory lock without waiting; false (EBUSY) when another
  // holder has it.
  virtual bool Lock(bool exclusive) = 0;
  // Tells this file apart from another under the same name: a rewrite gives
  // a new identity, and so does another program's copy.
  virtual uint64_t Identity() = 0;
};

class StoreFileSystem {
 public:
  virtual ~StoreFileSystem() = default;
  // Opens for reading and writing; with `create` a missing file is made
  // empty. Null (errno set) on failure.
  virtual std::unique_ptr<StoreFile> Open(const std::string& path, bool create) = 0;
  virtual std::unique_ptr<StoreFile> OpenForReading(const std::string& path) = 0;
  // Makes a new empty file "<dir><prefix>XXXXXX" under a name no file had,
  // and returns it with its path.
  virtual std::unique_ptr<StoreFile> CreateUnique(const std::string& dir, const std::string& prefix,
                                                  std::string& path) = 0;
  // Makes a new empty file under `path`; null (EEXIST) when one is there.
  virtual std::unique_ptr<StoreFile> CreateNew(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // False when the file may only be read (its mode, or our rights).
  virtual bool Writable(const std::string& path) = 0;
  virtual bool Remove(const std::string& path) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Names created, renamed or removed in the directory reach the disk.
  virtual bool SyncDirectory(const std::string& dir) = 0;
  // Gives `file` the permissions of the file at `like` (when there is one).
  virtual void CopyMode(const std::string& like, StoreFile& file) = 0;
  // Where the engine keeps its working files (ends in "/").
  virtual std::string WorkingDir() = 0;
  // The names in `dir` that start with `prefix`; none where the file system
  // cannot list.
  virtual std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& prefix) {
    (void)dir;
    (void)prefix;
    return {};
  }
};

// The operating system's files.
StoreFileSystem& RealStoreFileSystem();

// Writes `bytes` as the whole of `path`: to a new file in its directory,
// synced and renamed over it, the directory synced. False (errno set) on
// failure, the old file untouched.
bool WriteWholeFile(StoreFileSystem& fs, const std::string& path, const std::string& bytes);

}  // namespace qm
