/*
 * Implements the key list's searches and upkeep over a paged array of owned Item pointers. Find is
 * a binary search, and FindFrom gallops forward from a known position before bisecting. Add,
 * Delete and Clear keep each item owned by the list exactly once. Every search and order check
 * goes through Compare, so the case-sensitivity setting decides the order the keys must already be
 * in.
 */
#include "store/qdb_string_list.h"

#include <algorithm>
#include <memory>
#include <vector>


namespace qm {

bool TQDBStringList::Find(std::string_view key, size_t& pos) const {
  // Signed, so an empty list gives high = -1: the loop is skipped and pos is 0.
  long low = 0, high = static_cast<long>(list_.Count()) - 1;
  bool found = false;
  while (low <= high) {
    long mid = (low + high) / 2;
    // An equal key ends the search at once, since low becomes mid while high drops below it;
    // otherwise low ends as the insertion position.
    int c = Compare(list_.Get(static_cast<size_t>(mid))->key, key);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        low = mid;
      }
    }
  }
  pos = static_cast<size_t>(low);
  return found;
}

bool TQDBStringList::FindFrom(std::string_view key, size_t from, size_t& pos) const {
  const size_t n = list_.Count();
  // Gallop: the key is usually a few entries on.
  size_t low = std::min(from, n), step = 1, high = low;
  // Example: from 2, n 20, key belonging at 9. The entries checked are 2, 3, 5 and 9, leaving low
  // 6 and high 9 for the bisection below.
  while (high < n && Compare(list_.Get(high)->key, key) < 0) {
    low = high + 1;
    high += step;
    step *= 2;
  }
  // The gallop can step past the end; n then serves as the bound where "not less" holds.
  high = std::min(high, n);
  // The first entry in [low, high) not less than the key; the entry at high
  // (when there is one) is not less.
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (Compare(list_.Get(mid)->key, key) < 0) low = mid + 1;
    else high = mid;
  }
  pos = low;
  // The bisection never stops early, so this lands on the first of any equal keys.
  return low < n && Compare(list_.Get(low)->key, key) == 0;
}

uint64_t TQDBStringList::OrderPrefix(std::string_view key) const {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) {
    // Short keys are padded with zero bytes: "ab" gives 0x6162000000000000, and "AB" gives the
    // same when case-insensitive.
    unsigned char c = i < key.size() ? static_cast<unsigned char>(key[i]) : 0;
    if (!case_sensitive_ && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    v = (v << 8) | c;
  }
  return v;
}

size_t TQDBStringList::Add(std::string key, const TIndex& index) {
  // Starts at the end, so an unsorted list appends; for a sorted one Find replaces it with the
  // insertion position.
  size_t pos = list_.Count();
  if (sorted_ && Find(key, pos)) throw EQDBListError(qdb_msg::kDuplicate);
  auto item = std::make_unique<Item>(Item{std::move(key), index});
  // The unique_ptr frees the item if Insert throws; ownership passes to the list only once the
  // pointer is stored.
  list_.Insert(pos, item.get());
  item.release();
  return pos;
}

void TQDBStringList::Delete(size_t pos) {
  // The pointer is taken before Erase drops it from the list, then freed here.
  Item* item = list_.Get(pos);
  list_.Erase(pos);
  delete item;
}

void TQDBStringList::Clear() {
  for (size_t i = 0; i < list_.Count(); ++i) delete list_.Get(i);
  list_.Clear();
}

bool TQDBStringList::InStrictOrder() const {
  for (size_t i = 1; i < list_.Count(); ++i) {
    // >= 0 also rejects equal neighbours, so a duplicate fails the check.
    if (Compare(list_.Get(i - 1)->key, list_.Get(i)->key) >= 0) return false;
  }
  return true;
}

void TQDBStringList::SortUnique() {
  // Sorts a copy of the pointers and writes them back by Set, so no item is freed or doubled. With
  // a stable sort, any duplicates end up adjacent and keep their old relative order.
  std::vector<Item*> items(list_.Count());
  for (size_t i = 0; i < items.size(); ++i) items[i] = list_.Get(i);
  std::stable_sort(items.begin(), items.end(),
                   [this](const Item* a, const Item* b) { return Compare(a->key, b->key) < 0; });
  // Every pointer goes back before a duplicate is reported, so the list still
  // owns each item exactly once.
  for (size_t i = 0; i < items.size(); ++i) list_.Set(i, items[i]);
  for (size_t i = 1; i < items.size(); ++i)
    if (Compare(items[i - 1]->key, items[i]->key) == 0) throw EQDBListError(qdb_msg::kDuplicate);
}

}  // namespace qm
