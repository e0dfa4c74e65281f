#include "platform/textscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A field written in place of Locate, Print of the padded text and Locate after it: both
// screens hold the same cells and cursor at each look, after runs of steps that nothing looked
// at in between, and a field that rewrites what the cells hold changes no version.
TEST(TextScreenTest, AFieldIsItsPrintsWhateverLooksAtTheScreenNext) {
  struct Step {
    enum Kind { Field, Print, Line, Clear, Colours } kind;
    int row, col, width;
    std::string text;
    bool look = false;  // compare the screens after this step
  };
  const std::vector<Step> steps = {
      {Step::Clear, 0, 0, 0, ""},
      {Step::Field, 25, 31, 50, "C:\\LONG\\PATH"},
      {Step::Field, 25, 31, 50, "SHORT", true},
      {Step::Field, 25, 31, 50, std::string(60, 'x')},  // cut to the field
      {Step::Colours, 3, 4, 0, ""},
      {Step::Field, 25, 31, 50, "OTHER.TXT"},
      {Step::Print, 25, 35, 0, "over", true},  // a write across the field after it
      {Step::Field, 25, 31, 50, ""},
      {Step::Field, 24, 70, 50, "near the edge"},  // elsewhere, and cut at column 80
      {Step::Field, 25, 31, 50, "A.B"},
      {Step::Line, 25, 1, 0, "scrolls", true},
      {Step::Field, 25, 31, 50, "GONE"},
      {Step::Clear, 0, 0, 0, "", true},  // clears the field kept aside too
      {Step::Field, 25, 31, 50, "LAST", true},
  };
  TextScreen fields, prints;
  auto apply = [](TextScreen& s, const Step& step, bool asField) {
    switch (step.kind) {
      case Step::Field:
        if (asField) {
          s.Field(step.row, step.col, step.width, step.text);
        } else {
          std::string padded = step.text.substr(0, static_cast<std::size_t>(step.width));
          const std::size_t n = padded.size();
          padded.resize(static_cast<std::size_t>(step.width), ' ');
          s.Locate(step.row, step.col);
          s.Print(padded);
          s.Locate(step.row, step.col + static_cast<int>(n));
        }
        break;
      case Step::Print:
        s.Locate(step.row, step.col);
        s.Print(step.text);
        break;
      case Step::Line:
        s.Locate(step.row, step.col);
        s.PrintLine(step.text);
        break;
      case Step::Clear:
        s.Cls();
        break;
      case Step::Colours:
        s.Color(step.row, step.col);
        break;
    }
  };
  for (std::size_t k = 0; k < steps.size(); ++k) {
    apply(fields, steps[k], true);
    apply(prints, steps[k], false);
    if (!steps[k].look) continue;
    EXPECT_EQ(fields.CursorRow(), prints.CursorRow()) << "step " << k;
    EXPECT_EQ(fields.CursorCol(), prints.CursorCol()) << "step " << k;
    // Looked at in turn by a cell, then by whole rows.
    EXPECT_EQ(fields.At(25, 31), prints.At(25, 31)) << "step " << k;
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      ASSERT_EQ(fields.RowText(r), prints.RowText(r)) << "step " << k << ", row " << r;
      for (int c = 1; c <= TextScreen::kCols; ++c)
        ASSERT_EQ(fields.At(r, c), prints.At(r, c)) << "step " << k << " at " << r << "," << c;
    }
  }

  // The same text again: the cells hold it already, so no version moves.
  const std::uint64_t row25 = fields.RowVersion(25), all = fields.Version();
  fields.Field(25, 31, 50, "LAST");
  EXPECT_EQ(fields.Version(), all);
  EXPECT_EQ(fields.RowVersion(25), row25);
  // Another text moves row 25's version, and no other row's.
  const std::uint64_t row1 = fields.RowVersion(1);
  fields.Field(25, 31, 50, "NEXT");
  EXPECT_EQ(fields.RowVersion(1), row1);
  EXPECT_NE(fields.RowVersion(25), row25);
}

// A presenter hears of a field at once, though its cells are made when it looks.
TEST(TextScreenTest, AFieldTellsThePresenter) {
  struct Counting : Presenter {
    int changed = 0;
    void Start() override {}
    void Console(std::string_view, bool) override {}
    void Changed() override { ++changed; }
  } presenter;
  TextScreen screen;
  screen.SetPresenter(&presenter);
  screen.Cls();
  const int before = presenter.changed;
  screen.Field(25, 31, 50, "NAME.TXT");
  EXPECT_GT(presenter.changed, before);
  EXPECT_EQ(screen.RowText(25).substr(30, 9), "NAME.TXT ");
}

}  // namespace
}  // namespace talveno
