/*
 * Checks the paged list TQDBList and the sorted key list TQDBStringList. Random inserts and erases
 * on TQDBList are run against a plain vector. The test checks capacity rules, including the
 * ceiling at which Reserve throws. Ordering, duplicate rejection, insertion points and the case
 * switch of TQDBStringList are checked on small fixed keys. A random list then shows that FindFrom
 * and OrderPrefix agree with Find and Compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store/qdb_list.h"
#include "store/qdb_string_list.h"

namespace qm {
namespace {

// The paged array against a plain vector through growth from 4 entries past
// several page-size changes, with inserts and erases at both ends and across
// page boundaries.
TEST(TqdbKeyList, PagedArrayMatchesAVectorThroughGrowth) {
  // The list stores pointers into this vector, and comparing pointers checks both order and
  // identity of entries.
  std::vector<int> values(5000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i);
  TQDBList<int> list;
  std::vector<int*> model;
  EXPECT_EQ(list.Capacity(), 4u);
  std::mt19937 rng(11);
  size_t next = 0;
  auto check = [&] {
    ASSERT_EQ(list.Count(), model.size());
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(list.Get(i), model[i]) << i;
  };
  while (next < values.size()) {
    size_t pos;
    // One insert in four goes at the front, one at the back, and half at a random position.
    switch (rng() % 4) {
      case 0: pos = 0; break;
      case 1: pos = model.size(); break;
      default: pos = model.empty() ? 0 : rng() % (model.size() + 1); break;
    }
    list.Insert(pos, &values[next]);
    model.insert(model.begin() + static_cast<long>(pos), &values[next]);
    ++next;
    // One insert in five is followed by an erase, so the list still grows on balance.
    if (rng() % 5 == 0 && !model.empty()) {
      size_t at = rng() % model.size();
      list.Erase(at);
      model.erase(model.begin() + static_cast<long>(at));
    }
    // A full comparison costs linear time, so it runs only every 97 inserts and once at the end.
    if (next % 97 == 0) check();
  }
  check();
  // Capacities are powers of four.
  size_t cap = list.Capacity();
  while (cap > 1 && cap % 4 == 0) cap /= 4;
  // For example, 4096 divides down to 1, while 8192 stops at 2.
  EXPECT_EQ(cap, 1u);
  list.Reverse();
  std::reverse(model.begin(), model.end());
  check();
  // Always erasing the middle entry drains the list across page boundaries from the inside.
  while (!model.empty()) {
    list.Erase(model.size() / 2);
    model.erase(model.begin() + static_cast<long>(model.size() / 2));
  }
  check();
}

TEST(TqdbKeyList, CapacityStopsAt4To13) {
  TQDBList<int> list;
  list.Reserve(size_t(1) << 20);
  // 2^20 is 4^10, so a power of four is kept exactly.
  EXPECT_EQ(list.Capacity(), size_t(1) << 20);
  try {
    // One more than 2^26, which is 4^13, must throw.
    list.Reserve((size_t(1) << 26) + 1);
    ADD_FAILURE();
  } catch (const EQDBListError& e) {
    EXPECT_STREQ(e.what(), "The list index is out of bounds");
  }
}

TEST(TqdbKeyList, SortedListFindsKeysAndInsertionPoints) {
  TQDBStringList list;
  for (const char* k : {"20", "3", "100", "b", "A"}) list.Add(k, TIndex{});
  std::vector<std::string> keys;
  for (size_t i = 0; i < list.Count(); ++i) keys.push_back(list.Key(i));
  // The keys are compared as text with case folded, so "100" sorts before "3" and "A" before "b".
  EXPECT_EQ(keys, (std::vector<std::string>{"100", "20", "3", "A", "b"}));
  size_t pos;
  EXPECT_TRUE(list.Find("a", pos));
  EXPECT_EQ(pos, 3u);
  EXPECT_FALSE(list.Find("25", pos));
  // No key matches "25", so pos is where it would go, between "20" and "3".
  EXPECT_EQ(pos, 2u);
  EXPECT_FALSE(list.Find("zz", pos));
  EXPECT_EQ(pos, 5u);
  // Under case folding "B" duplicates "b", and the sorted list rejects it.
  EXPECT_THROW(list.Add("B", TIndex{}), EQDBListError);
  list.SetCaseSensitive(true);
  // Now the comparison is exact, so "a" no longer matches "A".
  EXPECT_FALSE(list.Find("a", pos));
  list.SetSorted(false);
  list.Add("0", TIndex{});  // appended, out of order
  EXPECT_EQ(list.Key(5), "0");
  EXPECT_FALSE(list.InStrictOrder());
}

// Searching on from a position gives what a whole search gives, from every
// start that no key before it rules out, both ways of comparing; prefixes
// order keys as the list does wherever they differ.
TEST(TqdbKeyList, SearchFromAPositionAndPrefixesAgreeWithTheWholeSearch) {
  for (bool case_sensitive : {false, true}) {
    SCOPED_TRACE(case_sensitive ? "case-sensitive" : "case folded");
    TQDBStringList list;
    list.SetCaseSensitive(case_sensitive);
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i) {
      std::string k = std::to_string(rng() % 1000);
      if (i % 3 == 0) k = "Key-" + k + "-long";
      size_t pos;
      if (!list.Find(k, pos)) list.Add(k, TIndex{});
    }
    std::vector<std::string> probes;
    for (size_t i = 0; i < list.Count(); i += 7) probes.push_back(list.Key(i));
    // The probes add the empty key, case variants, a bare prefix and keys beyond every stored one.
    for (const char* k : {"", "0", "999", "KEY-5", "key-5-long", "Key-", "zzz", "Key-1000-long"}) probes.push_back(k);
    for (const std::string& key : probes) {
      size_t want;
      const bool found = list.Find(key, want);
      for (size_t from = 0; from <= want; ++from) {
        // pos is preset so that a FindFrom that leaves it unset fails the check.
        size_t pos = 12345;
        ASSERT_EQ(list.FindFrom(key, from, pos), found) << key << " from " << from;
        ASSERT_EQ(pos, want) << key << " from " << from;
      }
      for (size_t i = 0; i < list.Count(); ++i) {
        const uint64_t a = list.OrderPrefix(key), b = list.OrderPrefix(list.Key(i));
        // Equal prefixes prove nothing, but differing ones must order the two keys as Compare
        // does.
        if (a != b) ASSERT_EQ(a < b, list.Compare(key, list.Key(i)) < 0) << key << " vs " << list.Key(i);
      }
    }
  }
}

}  // namespace
}  // namespace qm
