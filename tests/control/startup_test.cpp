/*
 * Checks the state that start-up builds and how much of it Initialization clears. The first test
 * runs CreateFixedTables and then ReadData itself, while the others call Prepare on the TestEnv
 * and then grow the tables, whose rows are used from 1. The thread test does its work in a forked
 * child, which reports to the parent by exit code alone.
 */
#include "control/startup.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "support/testenv.h"

namespace talveno {
namespace {

using testing::TestEnv;

TEST(StartupTest, BuiltInDataAndDefaults) {
  TestEnv env;
  CreateFixedTables(env.s);
  ReadData(env.s);
  EXPECT_EQ(env.s.SwNm[1], "NF");
  EXPECT_EQ(env.s.SwNm[3], "CF");
  EXPECT_EQ(env.s.SortNames[6], PadRight("Size Descending", 30));
  const ColorItem& bar = env.s.ColorTable[State::ColorHiliteBar];
  EXPECT_EQ(bar.Row, 7);
  EXPECT_EQ(bar.Fg, 0);
  EXPECT_EQ(bar.Bg, 7);
  EXPECT_EQ(bar.Label, PadRight("Highlight Bar", 20));
  EXPECT_EQ(env.s.ColorTable[State::ColorHelpText].Fg, 14);
  EXPECT_EQ(env.s.PctBasisTxt, env.s.PctUsedTxt);
  EXPECT_EQ(env.s.MapPageSize, 21);
  EXPECT_EQ(env.s.CurrentModule, "ReadData");
}

// The tables grow on the program's own thread: under a limit of one process for the user, where
// no thread can start, they are still made.
TEST(StartupTest, TablesAreMadeWhereNoThreadCanStart) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take on a user with no processes";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Soft and hard limit are both one, which the child itself uses up. The groups must be dropped
    // before setuid, which takes away the right to change them.
    const rlimit one{1, 1};
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 ||
        setrlimit(RLIMIT_NPROC, &one) != 0)
      _exit(3);
    try {
      // A thread that starts shows that the limit has no effect, so the child ends with 3 and the
      // parent skips. Past this probe, 0 means tables of the right size, 1 a wrong size and 2 an
      // exception.
      std::thread([] {}).join();
      _exit(3);  // the limit does not hold here
    } catch (const std::system_error&) {
    }
    try {
      TestEnv env;
      env.Prepare(100, 30);
      GrowPathTables(env.s, 30);
      // Thirty rows plus row 0 make 31.
      _exit(env.s.DirNm.size() == 31 && env.s.DirPctDisk.size() == 31 ? 0 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no limit on processes to be had here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StartupTest, InitializationClearsTheDirectoryTableOnly) {
  TestEnv env;
  env.Prepare(100, 30);
  GrowPathTables(env.s, 30);
  GrowFileTables(env.s, 1);
  for (int i = 1; i <= 30; ++i) {
    env.s.DirNm[i] = "\\X";
    env.s.DirBytes[i] = 5;
    env.s.DirFileCnt[i] = 2;
    env.s.DirAttr[i] = " D    ";
  }
  env.s.CurrPath = "\\X";
  env.s.FileNm[1] = "KEEP.ME";
  env.s.SlcdDrv = "D:";
  env.s.FileMask = "\\*.EXE";
  env.s.SortCriterion = 4;
  Initialization(env.s);
  EXPECT_EQ(env.s.DirNm.size(), 1u);  // the rows used are given back
  EXPECT_EQ(env.s.DirBytes.size(), 1u);
  // Growing again shows that the rows come back blank, without the values set above.
  GrowPathTables(env.s, 30);
  for (int i = 1; i <= 30; ++i) {
    EXPECT_EQ(env.s.DirNm[i], "");
    EXPECT_EQ(env.s.DirBytes[i], 0);
    EXPECT_EQ(env.s.DirFileCnt[i], 0);
    EXPECT_EQ(env.s.DirAttr[i], "      ");
  }
  EXPECT_EQ(env.s.CurrPath, "");
  EXPECT_EQ(env.s.FileNm[1], PadRight("KEEP.ME", 12));
  EXPECT_EQ(env.s.SlcdDrv, "D:");
  EXPECT_EQ(env.s.FileMask, "\\*.EXE");
  EXPECT_EQ(env.s.SortCriterion, 4);
}

}  // namespace
}  // namespace talveno
