/*
 * Checks the fixed lines of the screen: the top line with its clock, the column headings, the
 * message line, the bottom line and the file name shown on it during progress. Each test sets
 * texts, colours or the clock in the state, calls the paint functions and compares whole rows or
 * column ranges. Several tests repaint after changing one thing at a time, to show that whatever
 * is on the screen or in the line buffer beforehand, the result is right. Offsets into a row count
 * from 0, screen columns from 1.
 */
#include "screen/lines.h"

#include <gtest/gtest.h>

#include "control/startup.h"
#include "support/testenv.h"

namespace talveno {
namespace {

using testing::TestEnv;

class LinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Prepare();
    // The tests below write FileNm[1] to FileNm[3], so the tables must have room for three entries
    // first.
    GrowFileTables(env.s, 3);  // the names shown as counted
    env.clock.Set({9, 5, 7});
  }
  TestEnv env;
};

TEST_F(LinesTest, TopLineColumnsAndClock) {
  env.s.TopLineMsg = "Directory: \\DOS\\A-PATH-LONGER-THAN-THE-FORTY-COLUMNS-OF-THE-FIELD";
  OtptTopLine(env.s);
  const std::string row = env.Row(1);
  // The fields add up to the full row: 14 + 40 + 16 + 8 + 2 = 80. The message is cut at 40
  // characters, so a long path never reaches the clock.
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

  // Fields out of range are written as "%02d" writes their last two digits.
  env.clock.Set({-5, 7, 123});
  OtptTopLine(env.s);
  // 123 seconds leave 23, while -5 already fills two places with its sign.
  EXPECT_EQ(env.Row(1).substr(70, 8), "-5:07:23");
  env.clock.Set({-15, -3, 0});
  OtptTopLine(env.s);
  // The sign is kept beside both digits, so -15 takes three places and the time grows to nine,
  // ending at column 79 instead of 78.
  EXPECT_EQ(env.Row(1).substr(70, 9), "-15:-3:00");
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
  // The first, a middle and the last column together show that the colours cover the full width,
  // also behind the blanks. Rows 1 and 25 share one colour item.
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
  // The longer heading starts one column earlier than "% Used Space", at 67 instead of 68, so both
  // end at column 79.
  EXPECT_EQ(env.Row(2).substr(66, 13), "% Total Space");
  EXPECT_EQ(env.Row(2)[79], ' ');
}

TEST_F(LinesTest, ProgressNameCutsALongBottomMessage) {
  env.s.BottomLineMsg = "Reading File Information plus more text";
  OtptBottomLine(env.s);
  env.s.FileNm[1] = "COMMAND.COM";
  OtptCurrFileNm(env.s, 1);
  // The name field starts at column 31, right after the 30 characters up to "plus ". The name
  // replaces "more text", and blanks fill the row: 30 + 11 + 39 = 80.
  EXPECT_EQ(env.Row(25), "Reading File Information plus COMMAND.COM" + std::string(39, ' '));
}

TEST_F(LinesTest, WritingRow25ToColumn80NeverScrolls) {
  OtptTopLine(env.s);
  env.s.BottomLineMsg = "bottom";
  env.s.Scr.Locate(25, 1);
  // The last character lands in the bottom right cell, where moving on to a next line would scroll
  // the screen and take the top line away.
  env.s.Scr.Print(std::string(80, 'x'));
  EXPECT_EQ(env.Row(1).substr(0, 11), "TALVENO 1.1");
  EXPECT_EQ(env.Row(25), std::string(80, 'x'));
}

TEST_F(LinesTest, TopLineIsDrawnAgainAfterAnythingItShowsChanged) {
  env.s.TopLineMsg = "Scanning";
  OtptTopLine(env.s);
  const std::string line = env.Row(1);
  // Row 1 overwritten by another writer: the next call restores it.
  env.s.Scr.Locate(1, 20);
  env.s.Scr.Print("xx");
  // Message, time and colours are as before, so comparing those alone would not be enough to
  // notice the damaged row.
  OtptTopLine(env.s);
  EXPECT_EQ(env.Row(1), line);
  EXPECT_EQ(env.s.TopLineBuf, line);
  // Another row changing leaves it as it is; a new message, time or colour shows.
  env.s.Scr.Locate(25, 1);
  env.s.Scr.Print("bottom");
  OtptTopLine(env.s);
  EXPECT_EQ(env.Row(1), line);
  env.s.TopLineMsg = "Sizes";
  OtptTopLine(env.s);
  EXPECT_EQ(env.Row(1).substr(14, 10), "Sizes     ");
  EXPECT_EQ(env.s.TopLineBuf.str().substr(14, 10), "Sizes     ");
  env.clock.Set({10, 0, 0});
  OtptTopLine(env.s);
  EXPECT_EQ(env.Row(1).substr(70, 8), "10:00:00");
  // Only the colour differs now, the text being the same as in the last call; both ends of the row
  // must still take it.
  env.s.ColorTable[State::ColorTopBotLine].Fg = 4;
  OtptTopLine(env.s);
  EXPECT_EQ(env.screen.At(1, 1).fg, 4);
  EXPECT_EQ(env.screen.At(1, 80).fg, 4);
  // The buffer changed by another hand is made the line again.
  env.s.TopLineBuf = "";
  OtptTopLine(env.s);
  EXPECT_EQ(env.s.TopLineBuf, env.Row(1));
  EXPECT_EQ(env.screen.CursorRow(), 1);
  EXPECT_EQ(env.screen.CursorCol(), 1);
}

TEST_F(LinesTest, ProgressNameAfterALongerOneLeavesOnlyBlanksBehindIt) {
  const std::string blanks30(30, ' ');
  env.s.FileNm[1] = "LONGER.TXT";
  env.s.FileNm[2] = "B.C";
  env.s.FileNm[3] = "LONGNAME.EXT";
  OtptCurrFileNm(env.s, 1);
  OtptCurrFileNm(env.s, 2);
  // "LONGER.TXT" is seven characters longer than "B.C", and those seven cells must turn blank.
  EXPECT_EQ(env.Row(25), blanks30 + "B.C" + std::string(47, ' '));
  // The cursor stops right behind the name, not behind the blanks: 31 + 3 = 34 here, and 31 + 12 =
  // 43 for the longest name.
  EXPECT_EQ(env.screen.CursorCol(), 34);
  OtptCurrFileNm(env.s, 3);
  EXPECT_EQ(env.Row(25), blanks30 + "LONGNAME.EXT" + std::string(38, ' '));
  EXPECT_EQ(env.screen.CursorCol(), 43);
  OtptCurrFileNm(env.s, 2);
  EXPECT_EQ(env.Row(25), blanks30 + "B.C" + std::string(47, ' '));
  // Row 25 written by another hand: the whole field is written again.
  env.s.Scr.Locate(25, 60);
  env.s.Scr.Print("yyyy");
  // The name is the one already shown, yet the stray text at columns 60 to 63, far behind it, has
  // to go.
  OtptCurrFileNm(env.s, 2);
  EXPECT_EQ(env.Row(25), blanks30 + "B.C" + std::string(47, ' '));
  // Other colours: every cell of the field takes them.
  env.s.ColorTable[State::ColorTopBotLine].Bg = 3;
  OtptCurrFileNm(env.s, 2);
  // The name covers only columns 31 to 33; the blanks up to column 80 must change colour with it.
  for (int col = 31; col <= 80; ++col) EXPECT_EQ(env.screen.At(25, col).bg, 3) << col;
  EXPECT_EQ(env.Row(25), blanks30 + "B.C" + std::string(47, ' '));
}

}  // namespace
}  // namespace talveno
