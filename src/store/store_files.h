#pragma once
// The file access of the store's journal, behind one small interface, so a
// test can put a file system in its place that forgets every write not yet
// synced (a power cut). Errors are returned (false, errno set), never thrown.
#include <cstdint>
#include <memory>
#include <string>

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
  // The operating system's descriptor, for reading in place; -1 when the file
  // has none (its bytes are then read through ReadAt).
  virtual int Descriptor() const { return -1; }
};

class StoreFileSystem {
 public:
  virtual ~StoreFileSystem() = default;
  // Opens for reading and writing; with `create` a missing file is made
  // empty. Null (errno set) on failure.
  virtual std::unique_ptr<StoreFile> Open(const std::string& path, bool create) = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual bool Remove(const std::string& path) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Names created, renamed or removed in the directory reach the disk.
  virtual bool SyncDirectory(const std::string& dir) = 0;
};

// The operating system's files.
StoreFileSystem& RealStoreFileSystem();

}  // namespace qm
