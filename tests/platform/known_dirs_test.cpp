#include "platform/known_dirs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace talveno {
namespace {

// A tree far larger than the index starts with, the same names under many parents and names
// that differ only in one character: every directory is found again, by its parent and name
// and by its whole path, with the host path it was added with, whatever order it is asked in.
TEST(KnownDirs, FindsEveryDirectoryOfALargeTree) {
  KnownDirs known;
  struct Dir {
    std::vector<std::string> dos;
    std::string host;
  };
  std::map<std::uint32_t, Dir> added;
  std::vector<std::uint32_t> parents = {KnownDirs::kRoot};
  added[KnownDirs::kRoot] = {};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<std::uint32_t> next;
    for (std::uint32_t parent : parents) {
      for (int i = 0; i < (depth == 0 ? 40 : 12); ++i) {
        const std::string dos = "D" + std::to_string(i);
        const std::string host = "dir " + std::to_string(i) + (i % 3 ? "" : ".long name");
        const std::uint32_t node = known.Add(parent, dos, host);
        ASSERT_NE(node, KnownDirs::kNone);
        Dir d = added[parent];
        d.dos.push_back(dos);
        d.host = d.host.empty() ? host : d.host + "/" + host;
        ASSERT_TRUE(added.emplace(node, d).second) << "node given twice: " << node;
        next.push_back(node);
      }
    }
    parents = std::move(next);
  }
  ASSERT_GT(added.size(), 6000u);
  // Backwards, so that no hint from the order of adding helps.
  for (auto it = added.rbegin(); it != added.rend(); ++it) {
    const auto& [node, d] = *it;
    if (node == KnownDirs::kRoot) continue;
    EXPECT_EQ(known.HostPath(node), d.host);
    std::vector<std::string> above(d.dos.begin(), d.dos.end() - 1);
    std::uint32_t parent = KnownDirs::kRoot;
    ASSERT_TRUE(above.empty() || known.FindNode(above, parent));
    EXPECT_EQ(known.Parent(node), parent);
    EXPECT_EQ(known.Child(parent, d.dos.back(), KnownDirs::kNone), node);
    std::string host;
    std::uint32_t found = KnownDirs::kNone;
    ASSERT_TRUE(known.Find(d.dos, host, found));
    EXPECT_EQ(found, node);
    EXPECT_EQ(host, d.host);
  }
  std::uint32_t node = 0;
  EXPECT_FALSE(known.FindNode(std::vector<std::string>{"D1", "D99"}, node));
  EXPECT_EQ(known.Child(KnownDirs::kRoot, "D", KnownDirs::kNone), KnownDirs::kNone);
  EXPECT_EQ(known.Child(KnownDirs::kNone, "D1", KnownDirs::kNone), KnownDirs::kNone);
}

// A name listed again keeps its node and takes the latest host name, which the count of host
// changes tells; the same host name again changes nothing. Clearing forgets every directory
// and numbers the nodes afresh.
TEST(KnownDirs, FollowsTheLatestHostNameAndForgetsOnClear) {
  KnownDirs known;
  const std::uint32_t a = known.Add(KnownDirs::kRoot, "A", "a");
  const std::uint32_t b = known.Add(a, "B~1", "b one");
  const std::uint64_t changes = known.HostChanges();
  EXPECT_EQ(known.Add(a, "B~1", "b one"), b);
  EXPECT_EQ(known.HostChanges(), changes);
  EXPECT_EQ(known.Add(a, "B~1", "b two"), b);
  EXPECT_NE(known.HostChanges(), changes);
  EXPECT_EQ(known.HostPath(b), "a/b two");
  EXPECT_EQ(known.HostName(b), "b two");

  const std::uint32_t generation = known.Generation();
  known.Clear();
  EXPECT_NE(known.Generation(), generation);
  std::uint32_t node = 0;
  EXPECT_FALSE(known.FindNode(std::vector<std::string>{"A"}, node));
  EXPECT_EQ(known.Child(KnownDirs::kRoot, "A", KnownDirs::kNone), KnownDirs::kNone);
  EXPECT_NE(known.Add(KnownDirs::kRoot, "A", "a"), KnownDirs::kNone);
  // A node of the numbering before is none now.
  EXPECT_EQ(known.Add(b, "C", "c"), KnownDirs::kNone);
}

// A name added again below the same parent gives the node it was given first, whether it
// comes again at once, later in a long listing, after another parent's names or after a
// look-up without a hint, and however many nodes came between.
TEST(KnownDirs, ANameAddedAgainKeepsItsNode) {
  KnownDirs known;
  const std::uint32_t a = known.Add(KnownDirs::kRoot, "A", "a");
  const std::uint32_t b = known.Add(KnownDirs::kRoot, "B", "b");
  std::vector<std::uint32_t> ofA;
  for (int i = 0; i < 100; ++i) {
    const std::string name = "N" + std::to_string(i);
    ofA.push_back(known.Add(a, name, name));
    // Early in the listing and past the names it compares among themselves.
    if (i == 3 || i == 70) {
      EXPECT_EQ(known.Add(a, "N0", "N0"), ofA[0]) << i;
      EXPECT_EQ(known.Add(a, "N" + std::to_string(i), "N" + std::to_string(i)), ofA.back());
    }
  }
  const std::uint32_t ofB = known.Add(b, "N0", "other");
  EXPECT_NE(ofB, ofA[0]);
  EXPECT_EQ(known.Add(a, "N5", "N5"), ofA[5]);
  EXPECT_EQ(known.Add(b, "N0", "other"), ofB);
  const std::uint32_t c = known.Add(ofA[7], "C", "c");
  EXPECT_EQ(known.Child(ofA[7], "C", KnownDirs::kNone), c);
  EXPECT_EQ(known.Add(ofA[7], "C", "c"), c);
  EXPECT_EQ(known.Add(ofA[7], "D", "d"), c + 1);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(known.Child(a, "N" + std::to_string(i), KnownDirs::kNone), ofA[i]) << i;
  EXPECT_EQ(known.Child(b, "N0", KnownDirs::kNone), ofB);
  EXPECT_EQ(known.Child(b, "N1", KnownDirs::kNone), KnownDirs::kNone);
}

// What no DOS listing gives is left unknown: a DOS name longer than an alias can be, a host
// name longer than a node holds, a parent that is not known.
TEST(KnownDirs, LeavesUnknownWhatNoListingGives) {
  KnownDirs known;
  EXPECT_NE(known.Add(KnownDirs::kRoot, std::string(15, 'N'), "h"), KnownDirs::kNone);
  EXPECT_EQ(known.Add(KnownDirs::kRoot, std::string(16, 'N'), "h"), KnownDirs::kNone);
  EXPECT_NE(known.Add(KnownDirs::kRoot, "LONG", std::string(0xFFFF, 'h')), KnownDirs::kNone);
  EXPECT_EQ(known.Add(KnownDirs::kRoot, "LONGER", std::string(0x10000, 'h')), KnownDirs::kNone);
  EXPECT_EQ(known.Add(KnownDirs::kNone, "A", "a"), KnownDirs::kNone);
}

}  // namespace
}  // namespace talveno
