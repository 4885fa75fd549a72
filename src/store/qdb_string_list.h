#pragma once
// A key list of the engine: key texts in a paged array, each with its index
// entry, kept in key order (or appended in file order while loading).
#include <cstdint>
#include <string>
#include <string_view>

#include "store/qdb_list.h"

namespace qm {

inline constexpr uint32_t kQdbFlagAdmin = 1;
inline constexpr uint32_t kQdbFlagCompressed = 2;

// Where an item's body lies in the data working file.
struct TIndex {
  int32_t offset = 0;
  int32_t length = 0;  // stored length (compressed size when compressed)
  uint32_t flags = 0;
};

class TQDBStringList {
 public:
  struct Item {
    std::string key;
    TIndex index;
  };

  TQDBStringList() = default;
  ~TQDBStringList() { Clear(); }
  TQDBStringList(const TQDBStringList&) = delete;
  TQDBStringList& operator=(const TQDBStringList&) = delete;

  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool on) { case_sensitive_ = on; }
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on) { sorted_ = on; }

  size_t Count() const { return list_.Count(); }
  const std::string& Key(size_t i) const { return list_.Get(i)->key; }
  TIndex& Index(size_t i) { return list_.Get(i)->index; }
  const TIndex& Index(size_t i) const { return list_.Get(i)->index; }

  // Bytewise, or with ASCII letters folded to lower case; inline, as every
  // search runs it many times.
  int Compare(std::string_view a, std::string_view b) const {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x == y) continue;
      if (!case_sensitive_) {
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x == y) continue;
      }
      return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }

  // Binary search; true with the position when found, else false with the
  // insertion position.
  bool Find(std::string_view key, size_t& pos) const;
  // The same, for a key known to sort after every key before `from`: looks
  // near `from` first, so keys looked up in ascending order cost a walk
  // through the list rather than a search each.
  bool FindFrom(std::string_view key, size_t from, size_t& pos) const;
  // The first 8 bytes of the key as the list orders them (case folded unless
  // case-sensitive), big-endian: keys whose prefixes differ compare as their
  // prefixes do.
  uint64_t OrderPrefix(std::string_view key) const;

  // Sorted: inserts at the search position, throwing EQDBListError on a
  // duplicate. Unsorted: appends. Returns the position.
  size_t Add(std::string key, const TIndex& index);
  void Delete(size_t pos);
  void Reserve(size_t n) { list_.Reserve(n); }
  void Reverse() { list_.Reverse(); }
  void Clear();

  // True when the keys stand in strictly ascending order.
  bool InStrictOrder() const;
  // Sorts the keys (stable); throws EQDBListError when two keys are equal.
  void SortUnique();

 private:
  TQDBList<Item> list_;
  bool case_sensitive_ = false;
  bool sorted_ = true;
};

}  // namespace qm
