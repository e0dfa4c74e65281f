#include "platform/dos_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace talveno {
namespace {

// `n` records named "<tag>.<k>", with sizes telling them apart.
std::vector<CompactEntry> Records(int tag, int n) {
  std::vector<CompactEntry> out(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const std::string name = std::to_string(tag) + "." + std::to_string(k);
    EXPECT_TRUE(out[static_cast<std::size_t>(k)].Set(name, 0x20, 1, 2,
                                                     std::uint64_t(tag) * 1000 + k));
  }
  return out;
}

void ExpectKept(const ListingSnapshot& snap, std::uint32_t key, int tag, int n) {
  ListingSnapshot::Span span;
  ASSERT_TRUE(snap.Find(key, span)) << key;
  ASSERT_EQ(span.count, static_cast<std::uint32_t>(n)) << key;
  const std::vector<CompactEntry> want = Records(tag, n);
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(span.first[k].Name(), want[static_cast<std::size_t>(k)].Name()) << key;
    EXPECT_EQ(span.first[k].Size(), want[static_cast<std::size_t>(k)].Size()) << key;
  }
}

// Listings placed by fillers on threads of their own, of every size up to past a block, are
// filed by the snapshot's thread beside listings it copies itself, and read back whole.
TEST(ListingSnapshot, PlacedOnOtherThreadsAndFiledAlike) {
  ListingSnapshot snap;
  constexpr int kThreads = 4, kEach = 40;
  std::vector<std::vector<ListingSnapshot::Span>> placed(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&snap, &placed, t] {
      ListingSnapshot::Filler filler(snap);
      for (int j = 0; j < kEach; ++j) {
        const int tag = t * kEach + j;
        placed[static_cast<std::size_t>(t)].push_back(filler.Place(Records(tag, tag * 97 % 700)));
      }
    });
  }
  // Meanwhile this thread copies listings of keys of its own.
  for (int j = 0; j < kEach; ++j) {
    const std::vector<CompactEntry> own = Records(1000 + j, j * 31 % 300);
    ASSERT_TRUE(snap.Put(static_cast<std::uint32_t>(1000 + j), own.data(), own.size()));
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int j = 0; j < kEach; ++j)
      ASSERT_TRUE(snap.Adopt(static_cast<std::uint32_t>(t * kEach + j),
                             placed[static_cast<std::size_t>(t)][static_cast<std::size_t>(j)]));

  for (int tag = 0; tag < kThreads * kEach; ++tag)
    ExpectKept(snap, static_cast<std::uint32_t>(tag), tag, tag * 97 % 700);
  for (int j = 0; j < kEach; ++j)
    ExpectKept(snap, static_cast<std::uint32_t>(1000 + j), 1000 + j, j * 31 % 300);

  // A key is filed once: a second listing for it, placed or copied, is refused.
  ListingSnapshot::Filler filler(snap);
  EXPECT_FALSE(snap.Adopt(0, filler.Place(Records(7, 3))));
  const std::vector<CompactEntry> again = Records(8, 2);
  EXPECT_FALSE(snap.Put(0, again.data(), again.size()));
  ExpectKept(snap, 0, 0, 0);
  ListingSnapshot::Span none;
  EXPECT_FALSE(snap.Find(500, none));
}

// A last name of any length a DOS name has, none up to twelve characters.
std::string LastName(std::uint32_t key) {
  return std::string("ABCDEFGH.XYZ").substr(0, key % 13);
}

// Results and listings kept by keys scattered far apart, on both sides of where one block of
// keys ends, come back for their own key only; a key never kept, below, between or above
// them, finds nothing, and each key takes one result. A result no DOS listing gives (a last
// name too long or holding a NUL, a count of entries past what a result holds) is not kept.
TEST(ListingSnapshot, KeysFarApartKeepTheirOwn) {
  ListingSnapshot snap;
  const std::vector<std::uint32_t> keys = {0,    1,    2047, 2048,   2049,   4095,
                                           4100, 4106, 4107, 100000, 2097151};
  for (std::uint32_t key : keys) {
    DirFiles files;
    files.entries = key + 1;
    files.files = static_cast<std::int32_t>(key % 1000);
    files.bytes = static_cast<float>(key) * 2;
    files.lastName = LastName(key);
    ASSERT_TRUE(snap.PutFiles(key, files)) << key;
    const std::vector<CompactEntry> own = Records(static_cast<int>(key % 5000), 3);
    ASSERT_TRUE(snap.Put(key, own.data(), own.size())) << key;
  }
  for (std::uint32_t key : keys) {
    DirFiles files;
    ASSERT_TRUE(snap.FindFiles(key, files)) << key;
    EXPECT_EQ(files.entries, key + 1);
    EXPECT_EQ(files.files, static_cast<std::int32_t>(key % 1000));
    EXPECT_EQ(files.bytes, static_cast<float>(key) * 2);
    EXPECT_EQ(files.lastName, LastName(key));
    ExpectKept(snap, key, static_cast<int>(key % 5000), 3);
    EXPECT_FALSE(snap.PutFiles(key, DirFiles{})) << key;
  }
  DirFiles odd;
  odd.lastName = "ABCDEFGH.XYZW";
  EXPECT_FALSE(snap.PutFiles(3, odd));
  odd.lastName = std::string("AB\0C", 4);
  EXPECT_FALSE(snap.PutFiles(4, odd));
  odd.lastName = "A";
  odd.entries = std::int64_t(1) << 32;
  EXPECT_FALSE(snap.PutFiles(5, odd));
  odd.entries = (std::int64_t(1) << 32) - 2;  // the most a result holds
  ASSERT_TRUE(snap.PutFiles(6, odd));
  DirFiles most;
  ASSERT_TRUE(snap.FindFiles(6, most));
  EXPECT_EQ(most.entries, odd.entries);
  for (std::uint32_t key : {3u, 4u, 5u, 2046u, 2050u, 4096u, 99999u, 1000000u, 2097150u,
                            4000000000u}) {
    DirFiles files;
    ListingSnapshot::Span span;
    EXPECT_FALSE(snap.FindFiles(key, files)) << key;
    EXPECT_FALSE(snap.Find(key, span)) << key;
  }
}

}  // namespace
}  // namespace talveno
