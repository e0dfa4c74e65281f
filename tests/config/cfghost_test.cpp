// The configuration file on the host file system, through the host DOS layer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/cfgfile.h"
#include "platform/hostdos.h"
#include "support/testenv.h"

namespace talveno {
namespace {

using testing::TempDir;
using testing::TestEnv;
namespace fs = std::filesystem;

// The bytes of a save with built-in values: the version, a text with a number, nine foreground and
// background pairs starting at ColorTable[1], the sort criterion and a closing 0x1A byte.
const std::string kBuiltinFile =
    "1.1\r\n\"\",0\r\n7,0\r\n0,7\r\n7,0\r\n7,0\r\n14,0\r\n7,0\r\n7,0\r\n7,0\r\n7,0\r\n1\r\n\x1a";

struct HostEnv {
  HostEnv() : env(std::make_unique<HostDos>(std::map<char, std::string>{{'C', dir.path()}}, dir.path())) {
    env.Prepare();
  }
  std::string Host(const std::string& name) const { return dir.path() + "/" + name; }
  std::string Slurp(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Host(name), std::ios::binary) << bytes;
  }
  // The directory iterator promises no order, so comparing the result with a list works only while
  // a single entry is expected.
  std::vector<std::string> Names() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir.path())) v.push_back(e.path().filename());
    return v;
  }
  // Members are built in the order declared: dir must stand before env, whose drive C: is mapped
  // to dir.path(), and env before s, which refers into it.
  TempDir dir;
  TestEnv env;
  State& s = env.s;
};

TEST(CfgHostTest, SavedFileIsTheBytesAndIsReadBack) {
  HostEnv h;
  // An older, shorter file is there first, so the save has to replace contents and not merely
  // create a file.
  h.Put("talveno.cfg", "1.1\r\n\"old\",3\r\n1,2\r\n");
  ASSERT_EQ(h.env.Run([&] { WriteConfig(h.s); }), -1);
  EXPECT_EQ(h.Slurp("talveno.cfg"), kBuiltinFile);
  EXPECT_EQ(h.Names(), std::vector<std::string>{"talveno.cfg"});  // no temporary file left

  h.s.ColorTable[2].Fg = 4;
  h.s.ColorTable[2].Bg = 14;
  h.s.SortCriterion = 3;
  WriteConfig(h.s);
  WriteConfig(h.s);
  const std::string saved = h.Slurp("talveno.cfg");
  EXPECT_EQ(saved, ConfigFileBytes(h.s));

  // The second environment has its own directory and state, so 4, 14 and 3 can come only from the
  // saved bytes; the built-in values are 0, 7 and 1.
  HostEnv reader;
  reader.Put("talveno.cfg", saved);
  ASSERT_EQ(reader.s.DosSvc.ReadFile("C:\\talveno.cfg", 1 << 16, reader.s.CfgContents), 0);
  ReadConfig(reader.s);
  EditConfigFile(reader.s);
  EXPECT_EQ(reader.s.ColorTable[2].Fg, 4);
  EXPECT_EQ(reader.s.ColorTable[2].Bg, 14);
  EXPECT_EQ(reader.s.SortCriterion, 3);
}

// Neither replaced (the directory is read-only) nor written in place (so is the file).
TEST(CfgHostTest, ReadOnlyFileInAReadOnlyDirectoryEndsTheRunAndKeepsIt) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  HostEnv h;
  const std::string old = "1.1\r\n\"\",0\r\n3,1\r\n";
  h.Put("talveno.cfg", old);
  ASSERT_EQ(chmod(h.Host("talveno.cfg").c_str(), 0444), 0);
  // The directory is locked only once the file is in it; 0555 still lets Slurp and Names read.
  ASSERT_EQ(chmod(h.dir.path().c_str(), 0555), 0);
  EXPECT_EQ(h.env.Run([&] { WriteConfig(h.s); }), 1);
  // Removing entries needs write permission on the directory, so it is given back before dir is
  // destroyed.
  chmod(h.dir.path().c_str(), 0755);
  EXPECT_EQ(h.Slurp("talveno.cfg"), old);
  EXPECT_EQ(h.Names(), std::vector<std::string>{"talveno.cfg"});
  EXPECT_EQ(h.env.Row(24), PadRight("Configuration not saved to C:\\talveno.cfg", 80));
  EXPECT_NE(h.env.Row(25).find("ermission denied"), std::string::npos) << h.env.Row(25);
}

TEST(CfgHostTest, DirectoryNamedLikeTheFileCannotBeReplaced) {
  HostEnv h;
  // The inner directory keeps talveno.cfg from being empty, and finding it afterwards shows that
  // the failed save left it alone.
  h.dir.Mkdir("talveno.cfg/keep");
  EXPECT_EQ(h.env.Run([&] { WriteConfig(h.s); }), 1);
  EXPECT_TRUE(fs::is_directory(h.Host("talveno.cfg/keep")));
  EXPECT_EQ(h.env.Row(24), PadRight("Configuration not saved to C:\\talveno.cfg", 80));
  EXPECT_NE(h.env.Row(25).find("talveno.cfg"), std::string::npos) << h.env.Row(25);
  EXPECT_EQ(h.Names(), std::vector<std::string>{"talveno.cfg"});
}

}  // namespace
}  // namespace talveno
