// Start-up's choice between reading the configuration file and showing the configuration
// screen, over a host directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/startup.h"
#include "platform/hostdos.h"
#include "support/testenv.h"

namespace talveno {
namespace {

using testing::TempDir;
using testing::TestEnv;

const std::string kBuiltinFile =
    "1.1\r\n\"\",0\r\n7,0\r\n0,7\r\n7,0\r\n7,0\r\n14,0\r\n7,0\r\n7,0\r\n7,0\r\n7,0\r\n1\r\n\x1a";
const std::string kOwnFile =
    "1.1\r\n\"\",0\r\n3,1\r\n0,7\r\n7,0\r\n7,0\r\n14,0\r\n7,0\r\n7,0\r\n7,0\r\n7,0\r\n4\r\n\x1a";

struct StartEnv {
  StartEnv() : env(std::make_unique<HostDos>(std::map<char, std::string>{{'C', dir.path()}}, dir.path())) {}
  std::string Host() const { return dir.path() + "/talveno.cfg"; }
  std::string Saved() const {
    std::ifstream in(Host(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Put(const std::string& bytes) const { std::ofstream(Host(), std::ios::binary) << bytes; }
  // Runs the program; after start-up it goes on to the browser, which the script leaves
  // waiting for keys, so the run ends there with the script exhausted.
  int Start(const std::string& tail) {
    try {
      return env.Run([&] { Talveno(env.s, tail); });
    } catch (const std::exception&) {  // KeysExhausted
      return -2;
    }
  }
  TempDir dir;
  TestEnv env;
  State& s = env.s;
};

TEST(CfgStartupTest, NoFileOpensTheScreenFirstAndF2SavesTheChoice) {
  StartEnv e;
  e.env.keys.PushExt(key::Right);  // Column Headings: 7 -> 9
  e.env.keys.PushExt(key::F2);
  e.Start("");
  EXPECT_EQ(e.s.CfgMissing, "YES");
  EXPECT_EQ(e.s.ConfigVersion, 1.1f);
  EXPECT_EQ(e.s.ColorTable[1].Fg, 9);
  std::string want = kBuiltinFile;
  want.replace(11, 1, "9");
  EXPECT_EQ(e.Saved(), want);
}

TEST(CfgStartupTest, NoFileAndEscWritesNothing) {
  StartEnv e;
  e.env.keys.PushExt(key::Right);
  e.env.keys.PushChar('\x1b');
  e.Start("");
  EXPECT_EQ(e.s.ColorTable[1].Fg, 9);  // in force for this run only
  EXPECT_FALSE(std::filesystem::exists(e.Host()));
}

TEST(CfgStartupTest, ExistingFileIsReadWithoutTheScreen) {
  StartEnv e;
  e.Put(kOwnFile);
  e.Start("");
  EXPECT_EQ(e.s.CfgMissing, "NO");
  EXPECT_EQ(e.s.ColorTable[1].Fg, 3);
  EXPECT_EQ(e.s.ColorTable[1].Bg, 1);
  EXPECT_EQ(e.s.SortCriterion, 4);
  EXPECT_EQ(e.Saved(), kOwnFile);
}

TEST(CfgStartupTest, SwitchCFShowsBuiltInValuesAndF2OverwritesTheFile) {
  StartEnv e;
  e.Put(kOwnFile);
  e.env.keys.PushExt(key::F2);
  e.Start("/CF");
  EXPECT_EQ(e.s.ColorTable[1].Fg, 7);
  EXPECT_EQ(e.s.ColorTable[1].Bg, 0);
  EXPECT_EQ(e.Saved(), kBuiltinFile);
}

TEST(CfgStartupTest, FileThatCannotBeOpenedEndsThroughTheTrap) {
  struct Case {
    const char* name;
    bool unreadableFile;  // else a directory named talveno.cfg
    int code;
  };
  const Case cases[] = {{"a directory", false, 75}, {"no read permission", true, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unreadableFile && geteuid() == 0) continue;  // permissions do not bind the superuser
    StartEnv e;
    if (c.unreadableFile) {
      e.Put(kOwnFile);
      ASSERT_EQ(chmod(e.Host().c_str(), 0), 0);
    } else {
      e.dir.Mkdir("talveno.cfg");
    }
    EXPECT_EQ(e.Start(""), 1);
    EXPECT_EQ(e.env.Row(1), PadRight("Serious error - Code = " + NumberItem(c.code), 80));
    EXPECT_EQ(e.env.Row(2), PadRight("Current Module = TALVENO", 80));
    EXPECT_EQ(e.env.Row(3), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace talveno
