#include "screen/lines.h"

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace talveno {
namespace {

using testing::TestEnv;

class LinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Prepare();
    env.clock.Set({9, 5, 7});
  }
  TestEnv env;
};

TEST_F(LinesTest, TopLineColumnsAndClock) {
  env.s.TopLineMsg = "Directory: \\DOS\\A-PATH-LONGER-THAN-THE-FORTY-COLUMNS-OF-THE-FIELD";
  OtptTopLine(env.s);
  const std::string row = env.Row(1);
  EXPECT_EQ(row.substr(0, 14), "TALVENO 1.1   ");
  EXPECT_EQ(row.substr(14, 40), "Directory: \\DOS\\A-PATH-LONGER-THAN-THE-F");
  EXPECT_EQ(row.substr(54, 16), std::string(16, ' '));
  EXPECT_EQ(row.substr(70, 8), "09:05:07");
  EXPECT_EQ(row.substr(78), "  ");
  EXPECT_EQ(env.screen.CursorRow(), 1);
  EXPECT_EQ(env.screen.CursorCol(), 1);
  EXPECT_EQ(env.s.CurrentModule, "OtptTopLine");

  env.clock.Set({23, 59, 58});
  OtptTopLine(env.s);
  EXPECT_EQ(env.Row(1).substr(70, 8), "23:59:58");
}

TEST_F(LinesTest, LinesUseTheirColourItems) {
  env.s.ColorTable[State::ColorTopBotLine].Fg = 1;
  env.s.ColorTable[State::ColorTopBotLine].Bg = 2;
  env.s.ColorTable[State::ColorColHeads].Fg = 3;
  env.s.ColorTable[State::ColorMsgLine].Fg = 5;
  env.s.BottomLineMsg = "Press F1 for help";
  env.s.MsgLineTxt = "Y = Exit  ESC = Resume";
  OtptTopLine(env.s);
  OtptColHeads(env.s);
  OtptMsgLine(env.s);
  OtptBottomLine(env.s);
  for (int col : {1, 40, 80}) {
    EXPECT_EQ(env.screen.At(1, col).fg, 1);
    EXPECT_EQ(env.screen.At(1, col).bg, 2);
    EXPECT_EQ(env.screen.At(2, col).fg, 3);
    EXPECT_EQ(env.screen.At(24, col).fg, 5);
    EXPECT_EQ(env.screen.At(25, col).fg, 1);
    EXPECT_EQ(env.screen.At(25, col).bg, 2);
  }
  EXPECT_EQ(env.Row(24), "Y = Exit  ESC = Resume" + std::string(58, ' '));
  EXPECT_EQ(env.Row(25), "Press F1 for help" + std::string(63, ' '));
}

TEST_F(LinesTest, ColumnHeadingsFollowTheBasis) {
  OtptColHeads(env.s);
  const std::string used =
      "Directory       Size        Date       Time  Att   Files     Dirs  % Used Space ";
  EXPECT_EQ(env.Row(2), used);
  env.s.PctBasisTxt = env.s.PctTotalTxt;
  OtptColHeads(env.s);
  EXPECT_EQ(env.Row(2).substr(66, 13), "% Total Space");
  EXPECT_EQ(env.Row(2)[79], ' ');
}

TEST_F(LinesTest, ProgressNameCutsALongBottomMessage) {
  env.s.BottomLineMsg = "Reading File Information plus more text";
  OtptBottomLine(env.s);
  env.s.FileNm[1] = "COMMAND.COM";
  OtptCurrFileNm(env.s, 1);
  EXPECT_EQ(env.Row(25), "Reading File Information plus COMMAND.COM" + std::string(39, ' '));
}

TEST_F(LinesTest, WritingRow25ToColumn80NeverScrolls) {
  OtptTopLine(env.s);
  env.s.BottomLineMsg = "bottom";
  env.s.Scr.Locate(25, 1);
  env.s.Scr.Print(std::string(80, 'x'));
  EXPECT_EQ(env.Row(1).substr(0, 11), "TALVENO 1.1");
  EXPECT_EQ(env.Row(25), std::string(80, 'x'));
}

}  // namespace
}  // namespace talveno
