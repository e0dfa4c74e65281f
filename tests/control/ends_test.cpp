/*
 * Checks how the program stops: the exit question, the trap for run-time errors, the report of a
 * failed DOS call and the abort when an internal table is full. Apart from the test that waits at
 * the question, the routines run inside env.Run, which gives -1 when they come back to the caller
 * and the exit code when they end the program. What the user is left with is then read from the
 * screen rows, the console output or the commands given to the interpreter.
 */
#include "control/ends.h"

#include <gtest/gtest.h>

#include "screen/lines.h"
#include "support/testenv.h"

namespace talveno {
namespace {

using testing::TestEnv;

class EndsTest : public ::testing::Test {
 protected:
  // Puts text in the list area and on the bottom line, so that a test can tell a resume, which
  // keeps both, from an exit, which wipes them.
  void SetUp() override {
    env.Prepare();
    env.s.StartDrv = "D:";
    env.s.StartDir = "\\UTIL";
    env.s.Scr.Cls();
    env.s.Scr.Locate(10, 1);
    env.s.Scr.Print("list row");
    env.s.BottomLineMsg = "Press F1 for help";
    OtptBottomLine(env.s);
  }
  TestEnv env;
};

TEST_F(EndsTest, EscResumesWithTheMessageLineBlank) {
  env.keys.PushChar('Y');  // upper case is ignored
  env.keys.PushExt(key::F1);
  env.keys.PushChar('\x1b');
  EXPECT_EQ(env.Run([&] { ExitPgm(env.s); }), -1);
  EXPECT_EQ(env.Row(24), std::string(80, ' '));
  EXPECT_EQ(env.Row(10).substr(0, 8), "list row");
  EXPECT_EQ(env.Row(25).substr(0, 17), "Press F1 for help");
  EXPECT_TRUE(env.interp.lines.empty());
}

TEST_F(EndsTest, QuestionWaitsWithTheClockRunning) {
  env.keys.AllowIdle(3);
  EXPECT_THROW(ExitPgm(env.s), KeysExhausted);
  EXPECT_EQ(env.Row(24).substr(0, 22), "Y = Exit  ESC = Resume");
  EXPECT_EQ(env.Row(1).substr(70, 8), "12:34:56");
  EXPECT_GE(env.keys.Idles(), 3);
}

TEST_F(EndsTest, LowerCaseYRestoresStartLocationAndEndsCleanly) {
  // The checks below want 7 on 0 in every row, so the final clear must not take over this
  // background.
  env.s.ColorTable[State::ColorMsgLine].Bg = 1;
  env.keys.PushChar('y');
  EXPECT_EQ(env.Run([&] { ExitPgm(env.s); }), 0);
  EXPECT_EQ(env.interp.lines, (std::vector<std::string>{"D:", "CD \\UTIL"}));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(env.Row(row), std::string(80, ' '));
    EXPECT_EQ(env.screen.At(row, 40).fg, 7);
    EXPECT_EQ(env.screen.At(row, 40).bg, 0);
  }
}

TEST(ErrorHandlerTest, MissingFileAtStartUpBecomesAFlag) {
  TestEnv env;
  env.Prepare();
  env.s.CurrentModule = "TALVENO";
  // Code 53 is forgiven while the module is TALVENO: the handler sets the flag and returns. Under
  // the module name ReadConfig the same code ends the program, as the next test shows.
  EXPECT_EQ(env.Run([&] { ErrorHandler(env.s, 53); }), -1);
  EXPECT_EQ(env.s.CfgMissing, "YES");
  EXPECT_FALSE(env.screen.FullScreen());
}

TEST(ErrorHandlerTest, OtherFailuresClearAndReport) {
  struct Case {
    int code;
    std::string module;
  };
  for (const Case& c : {Case{76, "TALVENO"}, Case{75, "TALVENO"}, Case{53, "ReadConfig"}}) {
    TestEnv env;
    env.Prepare();
    env.s.CurrentModule = c.module;
    EXPECT_EQ(env.Run([&] { ErrorHandler(env.s, c.code); }), 1);
    // A positive number is printed with a blank in place of its sign and another after it, hence
    // two blanks before the code and one behind.
    EXPECT_EQ(env.Row(1), PadRight("Serious error - Code =  " + std::to_string(c.code) + " ", 80));
    EXPECT_EQ(env.Row(2), PadRight("Current Module = " + c.module, 80));
    EXPECT_EQ(env.Row(3), std::string(80, ' '));
  }
}

TEST(OtptDOSErrorTest, ThreeLinesBelowTheCallersLine) {
  TestEnv env;
  env.Prepare();
  env.s.Scr.PrintLine("DOS call to get default drive failed");
  env.s.DosErrCode = 2;
  env.s.DosErrClass = 8;
  env.s.DosErrAction = 3;
  env.s.CurrentModule = "DirFetch";
  EXPECT_EQ(env.Run([&] { OtptDOSError(env.s); }), 1);
  EXPECT_EQ(env.screen.ConsoleOutput(),
            "DOS call to get default drive failed\n"
            "with return code  2 , Error class\n"
            "code  8 , and recommended\n"
            "action code  3 in module DirFetch\n");
}

TEST(TableFullTest, ClearsInGreyOnBlackAndPrintsFromTheCorner) {
  TestEnv env;
  env.Prepare();
  // Other colours are set first, so grey on black can come only from TableFull itself; row 20
  // holds no text and shows the colour of the clear.
  env.s.Scr.Color(1, 2);
  env.s.Scr.Cls();
  EXPECT_EQ(env.Run([&] { TableFull(env.s, "Number of paths exceeded 500 - Use /NP: to expand internal table size"); }), 1);
  EXPECT_EQ(TrimRight(env.Row(1)), "Number of paths exceeded 500 - Use /NP: to expand internal table size");
  EXPECT_EQ(TrimRight(env.Row(2)), "as explained in TALVENO.DOC");
  EXPECT_EQ(TrimRight(env.Row(3)), "TALVENO aborted");
  EXPECT_EQ(env.screen.At(20, 1).bg, 0);
  EXPECT_EQ(env.screen.At(1, 1).fg, 7);
}

}  // namespace
}  // namespace talveno
