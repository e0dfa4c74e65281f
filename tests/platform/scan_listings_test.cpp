#include "platform/scan_listings.h"

#include <gtest/gtest.h>

namespace talveno::testing {
namespace {

// A scan on one thread forms a directory's host path from its parent's kept one: always the
// path the known directories build, also once a host name above it changed.
TEST(ScanListingsHostPaths, AreThePathsTheKnownDirectoriesBuild) {
  KnownDirs dirs;
  ScanListings scan;
  scan.threads = 1;
  scan.Begin();
  scan.Claim(0, dirs, -1, 0);
  const std::uint32_t a = dirs.Add(KnownDirs::kRoot, "A", "alpha");
  const std::uint32_t b = dirs.Add(a, "B", "beta");
  const std::uint32_t c = dirs.Add(b, "C", "gamma");
  const std::uint32_t d = dirs.Add(a, "D", "delta");
  EXPECT_EQ(scan.HostPathOf(a), "alpha");
  scan.KeepHostPath(a, "alpha");
  EXPECT_EQ(scan.HostPathOf(b), "alpha/beta");
  scan.KeepHostPath(b, "alpha/beta");
  EXPECT_EQ(scan.HostPathOf(d), "alpha/delta");  // a sibling of one kept, from their parent
  dirs.Add(KnownDirs::kRoot, "A", "alpha~2");    // listed again under another host name
  EXPECT_EQ(scan.HostPathOf(c), "alpha~2/beta/gamma");
  scan.End(nullptr);
}

}  // namespace
}  // namespace talveno::testing
