/*
 * An in-memory StoreFileSystem that maps each path to a shared Node, so every File opened on a
 * name, and both name maps, point at the same bytes. Each Node keeps two copies of its contents:
 * data, which File writes change, and synced, which File::Sync copies data into. SyncDirectory
 * snapshots which names lead to which nodes. PowerCut brings that snapshot back and resets each
 * node in it to its synced bytes, so a test can write, sync in any order, cut, and then check what
 * survived through Content and Names.
 */
#pragma once
// A file system in memory that keeps, beside what was written, what was
// synced: PowerCut() forgets every write and every name change not yet
// synced, as a power failure would.
#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/store_files.h"

namespace qm {

class PowerCutFileSystem : public StoreFileSystem {
 public:
  // Shared by the name maps and every open File. id comes from the same counter as CreateUnique
  // names, so it is unique within one instance.
  struct Node {
    std::string data, synced;
    uint64_t id = 0;
    bool read_only = false;
  };

  // With create set, a missing path gets a fresh node. An existing path always shares its node, so
  // two Files on one name see each other's writes.
  std::unique_ptr<StoreFile> Open(const std::string& path, bool create) override {
    auto it = names_.find(path);
    if (it == names_.end()) {
      if (!create) {
        errno = ENOENT;
        return nullptr;
      }
      it = names_.emplace(path, NewNode()).first;
    }
    return std::make_unique<File>(it->second);
  }
  std::unique_ptr<StoreFile> OpenForReading(const std::string& path) override { return Open(path, false); }
  std::unique_ptr<StoreFile> CreateUnique(const std::string& dir, const std::string& prefix,
                                          std::string& path) override {
    // The path is plain concatenation, so dir must end in a separator: "/tmp/" + "x" with the
    // counter at 2 gives "/tmp/x3". Node ids use the same counter, so the numbers skip.
    path = dir + prefix + std::to_string(++unique_);
    return CreateNew(path);
  }
  std::unique_ptr<StoreFile> CreateNew(const std::string& path) override {
    if (names_.count(path)) {
      errno = EEXIST;
      return nullptr;
    }
    return Open(path, true);
  }
  bool Exists(const std::string& path) override { return names_.count(path) > 0; }
  bool Writable(const std::string& path) override {
    auto it = names_.find(path);
    return it != names_.end() && !it->second->read_only;
  }
  // Reports success even when the path is absent. A File still open keeps its node alive through
  // its shared_ptr.
  bool Remove(const std::string& path) override {
    names_.erase(path);
    return true;
  }
  bool Rename(const std::string& from, const std::string& to) override {
    auto it = names_.find(from);
    if (it == names_.end()) {
      errno = ENOENT;
      return false;
    }
    // The target name is replaced if it exists. The node is taken before the old name is erased.
    names_[to] = it->second;
    names_.erase(from);
    return true;
  }
  bool SyncDirectory(const std::string&) override {
    // Copies pointers, not nodes, so a node's synced bytes stay independent of whether its name is
    // durable.
    durable_names_ = names_;
    return true;
  }
  void CopyMode(const std::string&, StoreFile&) override {}
  std::string WorkingDir() override { return "/tmp/"; }

  // A file created and synced whose directory was never synced loses its name here. A node written
  // "ab", synced, then given "c" reads "ab" again.
  void PowerCut() {
    names_ = durable_names_;
    for (auto& [path, node] : names_) node->data = node->synced;
  }
  // The bytes a reader sees now.
  std::string Content(const std::string& path) const {
    auto it = names_.find(path);
    return it == names_.end() ? std::string() : it->second->data;
  }
  // Names there now (for a test to look at what is left).
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& [path, node] : names_) out.push_back(path);
    return out;
  }

 private:
  class File : public StoreFile {
   public:
    explicit File(std::shared_ptr<Node> node) : node_(std::move(node)) {}
    bool ReadAt(int64_t offset, void* buf, size_t n) override {
      // A read that runs past the end fails with errno set to 0 rather than returning fewer bytes.
      if (offset < 0 || static_cast<size_t>(offset) + n > node_->data.size()) {
        errno = 0;
        return false;
      }
      node_->data.copy(static_cast<char*>(buf), n, static_cast<size_t>(offset));
      return true;
    }
    bool WriteAt(int64_t offset, const void* buf, size_t n) override {
      std::string& d = node_->data;
      // Writing past the end grows the string, and resize fills any gap with zero bytes.
      if (d.size() < static_cast<size_t>(offset) + n) d.resize(static_cast<size_t>(offset) + n);
      d.replace(static_cast<size_t>(offset), n, static_cast<const char*>(buf), n);
      return true;
    }
    int64_t Size() override { return static_cast<int64_t>(node_->data.size()); }
    bool Truncate(int64_t size) override {
      node_->data.resize(static_cast<size_t>(size));
      return true;
    }
    bool Sync() override {
      node_->synced = node_->data;
      return true;
    }
    bool Lock(bool) override { return true; }
    uint64_t Identity() override { return node_->id; }

   private:
    std::shared_ptr<Node> node_;
  };

  std::shared_ptr<Node> NewNode() {
    auto node = std::make_shared<Node>();
    node->id = ++unique_;
    return node;
  }

  // Each map holds its own pointers to the shared nodes, and unique_ numbers both unique names and
  // node ids.
  std::map<std::string, std::shared_ptr<Node>> names_, durable_names_;
  uint64_t unique_ = 0;
};

}  // namespace qm
