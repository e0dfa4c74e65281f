// The directory read takes every host name whole, whatever its length, and knows which names
// take an alias without looking at them twice.
#include "platform/dos_listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/testenv.h"

namespace talveno {
namespace {

using testing::TempDir;

DirRead ReadDir(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  struct stat st;
  EXPECT_EQ(fstat(fd, &st), 0);
  return ReadHostDirectory(fd, st, false, "*.*", 0x3F, true, kNoTime);
}

// Names of every length from 1 to 255 bytes, so that the name ends at every place in the
// kernel's padded records, some with a "~", a blank or bytes past ASCII; "." and ".." are
// left out of the table, names that only begin with dots are not.
TEST(ReadHostDirectory, EveryNameWholeAtEveryLength) {
  TempDir t;
  std::set<std::string> made;
  const std::string fill = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t n = 1; n <= 255; ++n) {
    std::string name;
    while (name.size() < n) name += fill[(name.size() * 7 + n) % fill.size()];
    if (n % 5 == 0) name[n / 2] = '~';
    if (n % 7 == 0) name[0] = ' ';
    if (n % 11 == 0 && n >= 2) name.replace(n - 2, 2, "\xC3\xA9");
    if (n <= 3) name = std::string(n, '.') + "x";
    made.insert(name);
  }
  for (const std::string& name : made) t.File(name);
  const DirRead r = ReadDir(t.path());
  ASSERT_EQ(r.status, DirRead::Ok);
  std::set<std::string> read;
  for (std::size_t i = 0; i < r.names.size(); ++i) read.emplace(r.names.Host(i));
  EXPECT_EQ(read, made);
  EXPECT_EQ(r.names.size(), made.size());
}

// Directories of names of 255 bytes around the number whose records fill the read buffer
// (116 after "." and ".."), and of names of mixed lengths, list every name once, whether the
// last read fills the buffer or leaves room.
TEST(ReadHostDirectory, EveryNameAroundAFullBuffer) {
  TempDir t;
  for (std::size_t k = 100; k <= 240; k += k < 130 ? 1 : 37) {
    const std::string dir = t.Mkdir("d" + std::to_string(k));
    std::set<std::string> made;
    for (std::size_t i = 0; i < k; ++i) {
      std::string name = std::to_string(i) + "-";
      name += std::string((k % 2 || i % 3 == 0 ? 255 : 40 + i % 200) - name.size(), 'n');
      made.insert(name);
      t.File("d" + std::to_string(k) + "/" + name);
    }
    const DirRead r = ReadDir(dir);
    ASSERT_EQ(r.status, DirRead::Ok);
    std::set<std::string> read;
    for (std::size_t i = 0; i < r.names.size(); ++i) read.emplace(r.names.Host(i));
    EXPECT_EQ(r.names.size(), k);
    EXPECT_EQ(read, made) << k << " names";
  }
}

// A table knows whether every name is its own DOS name, and gives aliases to exactly the
// names that are not, with kept names holding "~" left as they are.
TEST(NameTable, AliasesGoToTheNamesThatAreNotKept) {
  struct Case {
    std::vector<std::string> hosts;
    bool allKept;
  };
  const Case cases[] = {
      {{"README", "A~1", "MAKEFILE"}, true},
      {{"README", "a long name.txt", "A~1"}, false},
      {{"LONGNA~1.TXT", "long name.txt", ".hidden"}, false},
      {{}, true},
  };
  for (const Case& c : cases) {
    NameTable table;
    for (const std::string& h : c.hosts) ASSERT_TRUE(table.Add(h));
    EXPECT_EQ(table.AllKept(), c.allKept);
    table.Alias();
    std::set<std::string> dos;
    for (std::size_t i = 0; i < c.hosts.size(); ++i) {
      const std::string_view d = table.Dos(i);
      if (dosnames::IsKeptName(c.hosts[i])) {
        EXPECT_EQ(d, c.hosts[i]);
      } else {
        EXPECT_NE(d.find('~'), std::string_view::npos) << c.hosts[i];
        EXPECT_TRUE(dosnames::IsKeptName(d)) << d;
      }
      EXPECT_TRUE(dos.insert(dosnames::Fold(d)).second) << d << ": given twice";
    }
    table.Clear();
    EXPECT_TRUE(table.AllKept());
  }
}

}  // namespace
}  // namespace talveno
