#include "platform/name_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fd.h"
#include "support/testenv.h"

namespace talveno {
namespace {

// A kept name finds the entry spelled exactly so, else the first that differs only in case in
// byte order, whether the directory's table is at hand or not (a lookup without one need not
// read the directory), also for one file under two spellings.
TEST(NameCache, KeptNamesFindTheSameEntryWithAndWithoutATable) {
  testing::TempDir t;
  for (const char* name : {"talveno.cfg", "TALVENO.CFG", "Mixed.Txt", "mixed.TXT", "only.dat",
                           "same.txt"})
    t.File(name, 1);
  ASSERT_EQ(::link((t.path() + "/same.txt").c_str(), (t.path() + "/SAME.TXT").c_str()), 0);
  const struct {
    const char* dos;
    const char* host;  // empty: none
  } cases[] = {{"talveno.cfg", "talveno.cfg"}, {"TALVENO.CFG", "TALVENO.CFG"},
               {"Talveno.cfg", "TALVENO.CFG"}, {"MIXED.TXT", "Mixed.Txt"},
               {"mixed.TXT", "mixed.TXT"},     {"ONLY.DAT", "only.dat"},
               {"same.txt", "same.txt"},       {"Same.Txt", "SAME.TXT"},
               {"none.txt", ""}};
  Fd dir(::open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  ASSERT_EQ(fstat(dir.get(), &st), 0);
  for (bool tableFirst : {false, true}) {
    NameCache cache;
    int err = 0;
    if (tableFirst) {
      ASSERT_NE(cache.TableFor(dir.get(), st, err), nullptr);
    }
    for (const auto& c : cases) {
      std::string host, canon;
      const Look look = cache.LookUp(dir.get(), st, c.dos, host, canon, err);
      if (*c.host == '\0') {
        EXPECT_EQ(look, Look::Missing) << c.dos;
        continue;
      }
      ASSERT_EQ(look, Look::Found) << c.dos << (tableFirst ? ", table first" : "");
      EXPECT_EQ(host, c.host) << c.dos << (tableFirst ? ", table first" : "");
      EXPECT_EQ(canon, c.host) << c.dos << (tableFirst ? ", table first" : "");
    }
  }
}

}  // namespace
}  // namespace talveno
