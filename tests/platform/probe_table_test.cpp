#include "platform/probe_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace talveno {
namespace {

// A key with a value; key 0 marks the empty entry. Keys of one `group` share their hash, so
// they probe past each other.
struct Entry {
  std::uint32_t key = 0;
  std::uint32_t value = 0;
  bool empty() const { return key == 0; }
  std::uint64_t hash() const { return HashOf(key); }
  static std::uint64_t HashOf(std::uint32_t key) { return key % 7 == 0 ? 7 : key; }
};

template <class Table>
void FillAndCheck(Table& table, std::uint32_t keys) {
  auto same = [](std::uint32_t key) { return [key](const Entry& e) { return e.key == key; }; };
  for (std::uint32_t k = 1; k <= keys; ++k) {
    bool added = false;
    Entry& e = table.Insert(Entry::HashOf(k), same(k), added);
    ASSERT_TRUE(added) << k;
    e = Entry{k, k * 3};
  }
  EXPECT_EQ(table.size(), keys);
  // Every key is found with its value once the table has grown over them, again only once.
  for (std::uint32_t k = 1; k <= keys; ++k) {
    const Entry* e = std::as_const(table).Find(Entry::HashOf(k), same(k));
    ASSERT_NE(e, nullptr) << k;
    EXPECT_EQ(e->value, k * 3) << k;
    bool added = true;
    EXPECT_EQ(table.Insert(Entry::HashOf(k), same(k), added).value, k * 3) << k;
    EXPECT_FALSE(added) << k;
  }
  EXPECT_EQ(table.size(), keys);
  EXPECT_EQ(std::as_const(table).Find(Entry::HashOf(keys + 7), same(keys + 7)), nullptr);
  EXPECT_EQ(std::as_const(table).Find(Entry::HashOf(keys + 1), same(keys + 1)), nullptr);
}

// Keys that share a hash, past every growth from the slots held in place to the heap and
// after a Reset back to them, are each found once with their value; absent keys are not.
TEST(ProbeTable, KeepsEveryKeyThroughGrowthAndReset) {
  ProbeTable<Entry, 64> inlineFirst;
  FillAndCheck(inlineFirst, 2000);
  inlineFirst.Reset(10);
  EXPECT_EQ(inlineFirst.size(), 0u);
  EXPECT_EQ(inlineFirst.Find(Entry::HashOf(1), [](const Entry& e) { return e.key == 1; }),
            nullptr);
  FillAndCheck(inlineFirst, 30);

  ProbeTable<Entry> onHeap(1000);
  FillAndCheck(onHeap, 5000);
}

}  // namespace
}  // namespace talveno
