#include "platform/textscreen.h"

#include <gtest/gtest.h>

namespace talveno {
namespace {

TEST(TextScreenTest, LinesBeforeTheFirstScreenOperationAreConsoleLines) {
  TextScreen screen;
  screen.PrintLine("NF:50 is Invalid");
  screen.Print("TALVENO ");
  screen.PrintLine("aborted");
  EXPECT_FALSE(screen.FullScreen());
  EXPECT_EQ(screen.ConsoleOutput(), "NF:50 is Invalid\nTALVENO aborted\n");
  EXPECT_EQ(screen.RowText(1), std::string(80, ' '));
  screen.Locate(1, 1);
  EXPECT_TRUE(screen.FullScreen());
}

TEST(TextScreenTest, WriteEndingInColumn80StaysOnItsRowAndExtraIsDropped) {
  TextScreen screen;
  screen.Cls();
  screen.Locate(25, 75);
  screen.Print("123456789");
  EXPECT_EQ(screen.RowText(25).substr(74), "123456");
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.RowText(24), std::string(80, ' '));
}

TEST(TextScreenTest, WriteALineScrollsOnlyBelowRow25) {
  TextScreen screen;
  screen.Cls();
  for (int i = 1; i <= 25; ++i) screen.PrintLine("line " + std::to_string(i));
  EXPECT_EQ(screen.RowText(1).substr(0, 6), "line 2");
  EXPECT_EQ(screen.RowText(24).substr(0, 7), "line 25");
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(TextScreenTest, ClearFillsInTheCurrentColours) {
  TextScreen screen;
  screen.Color(14, 1);
  screen.Locate(3, 3);
  screen.Print("x");
  screen.Color(7, 0);
  screen.Cls();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(screen.At(r, c), (Cell{' ', 7, 0}));
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(TextScreenTest, ARowVersionChangesOnlyWithThatRowsCells) {
  TextScreen screen;
  screen.Cls();
  const std::uint64_t row1 = screen.RowVersion(1);
  const std::uint64_t row25 = screen.RowVersion(25);
  screen.Locate(25, 1);
  screen.Print("bottom");
  EXPECT_EQ(screen.RowVersion(1), row1);
  EXPECT_NE(screen.RowVersion(25), row25);
  EXPECT_EQ(screen.RowVersion(25), screen.Version());
  const std::uint64_t written = screen.RowVersion(25);
  screen.Locate(25, 1);
  screen.Print("bottom");  // the same cells again: no change
  EXPECT_EQ(screen.RowVersion(25), written);
  screen.Color(1, 2);
  screen.Locate(25, 1);
  screen.Print("b");  // same character, other colours
  EXPECT_NE(screen.RowVersion(25), written);
  EXPECT_EQ(screen.RowVersion(1), row1);
  const std::uint64_t beforeCls = screen.RowVersion(1);
  screen.Cls();
  EXPECT_NE(screen.RowVersion(1), beforeCls);
  EXPECT_EQ(screen.RowVersion(1), screen.RowVersion(25));
  const std::uint64_t beforeScroll = screen.RowVersion(3);
  screen.Locate(25, 1);
  screen.PrintLine();
  EXPECT_NE(screen.RowVersion(3), beforeScroll);
  TextScreen other;
  EXPECT_NE(other.RowVersion(1), screen.RowVersion(1));
}

}  // namespace
}  // namespace talveno
