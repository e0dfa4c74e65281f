/*
 * Checks the directory list from its text pieces up to the painted page. Size, percentage and
 * count formatting are tested alone with tables of values; the fixture tests then add directories
 * to the table, list one of them and compare 80-column rows, colours and record numbers.
 * MoveSlcdDir builds the list records from the table and OtptMap paints rows 3 to 23 with the bar;
 * after ShowList both are done. Records count from 1, and the page and bar positions live in the
 * shared state, so a test can set them and repaint.
 */
#include <gtest/gtest.h>

#include "screen/dirlist.h"
#include "sort/dirtable.h"
#include "support/testenv.h"

namespace talveno::testing {
namespace {

TEST(SizeTextTest, StepsAtTheUnitBoundaries) {
  // The first unit step divides by 1024, the later ones by 1000: 10240000 is exactly 10000K, and
  // one byte more gives 10240001 / 1024000 = 10M. Quotients are cut, so 2500000 / 1024 = 2441.4
  // shows as 2441K.
  const struct {
    double bytes;
    const char* text;
  } cases[] = {
      {0, " 0B"},
      {512, " 512B"},
      {1024, " 1024B"},
      {1025, " 1K"},
      {2500000, " 2441K"},
      {10240000, " 10000K"},
      {10240001, " 10M"},
      {10240000000.0, " 10000M"},
      {10240001024.0, " 10G"},
      {9.999e12, " 9764G"},
      // Single-precision totals past 99999G, which no longer fit in G.
      {70368744177664.0, " 68719G"},     // 2^46
      {140737488355328.0, " 137T"},      // 2^47
      {4611686018427387904.0, " 4503P"}, // 2^62
  };
  // Around 10240000000 neighbouring floats lie 1024 apart, so 10240001024 is the first value past
  // that limit to survive the cast; a single byte more would round away.
  for (const auto& c : cases)
    EXPECT_EQ(SizeText(static_cast<float>(c.bytes)), c.text) << c.bytes;
}

TEST(PctTextTest, DigitsAreCutNeverRounded) {
  // Each text is six columns wide. A whole number above zero drops its decimal and is filled up
  // with blanks, so 2.0 gives "2%" while 0.0 keeps "0.0%".
  const struct {
    float pct;
    const char* text;
  } cases[] = {
      {0.0f, "  0.0%"},  {0.0999f, "  0.0%"}, {0.1f, "  0.1%"},  {0.5f, "  0.5%"},
      {0.25f, "  0.2%"}, {0.99f, "  0.9%"},   {2.25f, "  2.2%"},  {2.0f, "  2%  "},
      {5.0f, "  5%  "},  {9.99f, "  9.9%"},   {12.34f, " 12.3%"}, {12.0f, " 12%  "},
      {99.99f, " 99.9%"}, {100.0f, "100%  "},
  };
  for (const auto& c : cases) EXPECT_EQ(PctText(c.pct), c.text) << c.pct;
}

TEST(CountTextTest, FiveColumnsWithoutCuttingDigits) {
  // From 100000 on the count is divided by 1000, from 10000000 on by a million, and the rest is
  // cut: 123456 gives 123K, and 2147483647, the largest signed 32-bit value, gives 2147M.
  const struct {
    std::int64_t count;
    const char* text;
  } cases[] = {
      {0, "    0"},       {7, "    7"},         {12345, "12345"},     {99999, "99999"},
      {100000, " 100K"},  {123456, " 123K"},    {9999999, "9999K"},   {10000000, "  10M"},
      {123456789, " 123M"}, {2147483647, "2147M"}, {-5, "   -5"},
  };
  for (const auto& c : cases) EXPECT_EQ(CountText(c.count), c.text) << c.count;
}

class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override { env.Prepare(); }
  State& s() { return env.s; }
  TestEnv env;
};

TEST_F(DirListTest, ComposedRowPutsEveryFieldInItsColumns) {
  AddDir(s(), "\\", {.bytes = 3000000, .subs = 2, .pctUsed = 100});
  AddDir(s(), "\\DOS", {.bytes = 2500000, .files = 12345, .subs = 7, .pctUsed = 12.34f,
                        .pctDisk = 0.25f, .date = "93-07-04", .time = "14:35:58",
                        .attr = "ADHRS "});
  AddDir(s(), "\\LONGNAME.EXT", {.bytes = 1024});
  ShowList(s(), "\\");
  // Fields and gaps are written apart. Of the attributes "ADHRS " only HRS reaches the row, and
  // the percentage comes from pctUsed, 12.34 cut to 12.3, not from pctDisk.
  const std::string dos = std::string("\\DOS        ") + "  " + " 2441K" + "    " + "93-07-04" +
                          "   " + "14:35:58" + "  " + "HRS" + "   " + "12345" + "    " +
                          "    7" + "   " + " 12.3%" + "      ";
  ASSERT_EQ(dos.size(), 80u);
  EXPECT_EQ(env.Row(3), dos);
  // A 13-character list name keeps its first 12; an empty directory shows 0 figures.
  const std::string longName = std::string("\\LONGNAME.EX") + "  " + " 1024B" +
                               std::string(31, ' ') + "    0" + "    " + "    0" + "   " +
                               "  0.0%" + "      ";
  // The run of 31 blanks is the empty date, time and attribute columns with the gaps around them:
  // 4 + 8 + 3 + 8 + 2 + 3 + 3.
  ASSERT_EQ(longName.size(), 80u);
  EXPECT_EQ(env.Row(4), longName);
  for (int row = 5; row <= 23; ++row) EXPECT_EQ(env.Row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(s().NbSlcdRecs, 2);
  EXPECT_EQ(s().LastRecRow, 4);
  EXPECT_EQ(s().TopRecNb, 1);
  // One past the last record painted, which is where a following page would start.
  EXPECT_EQ(s().CurrRecNb, 3);
  // DirNb leads back into the directory table, where the root is entry 1 and \DOS entry 2.
  EXPECT_EQ(s().SlcdDir[1].DirNb, 2);
  EXPECT_EQ(s().SlcdDir[1].ParentNb, 1);
}

TEST_F(DirListTest, BasisChoosesWhichPercentageIsShownAndSorted) {
  AddDir(s(), "\\", {.pctUsed = 100, .pctDisk = 40});
  AddDir(s(), "\\A", {.pctUsed = 50, .pctDisk = 20});
  s().SlcdDirNm = "\\";
  MoveSlcdDir(s());
  EXPECT_EQ(s().SlcdDir[1].PctTxt, " 50%  ");
  EXPECT_EQ(s().SlcdDir[1].Pct, 50.0f);
  s().PctBasisTxt = s().PctTotalTxt;
  // The records hold finished percentages, so they are built again for the new basis. Text and
  // number must change together, or the list would show one percentage and sort by the other.
  MoveSlcdDir(s());
  EXPECT_EQ(s().SlcdDir[1].PctTxt, " 20%  ");
  EXPECT_EQ(s().SlcdDir[1].Pct, 20.0f);
  EXPECT_EQ(s().CurrentModule, "MoveSlcdDir");
}

TEST_F(DirListTest, EmptyParentPathListsTheRootAlone) {
  AddDir(s(), "\\", {.bytes = 5000, .files = 3, .subs = 1, .pctUsed = 100, .pctDisk = 1});
  AddDir(s(), "\\DOS", {.bytes = 5000, .files = 3, .date = "93-07-04", .time = "14:35:58"});
  ShowList(s(), "");
  ASSERT_EQ(s().NbSlcdRecs, 1);
  const std::string root = std::string("\\") + std::string(13, ' ') + "    4K" +
                           std::string(31, ' ') + "    3" + "    " + "    1" + "   " +
                           "100%  " + "      ";
  ASSERT_EQ(root.size(), 80u);
  EXPECT_EQ(env.Row(3), root);
  EXPECT_EQ(s().SlcdDir[1].ParentNb, 0);
}

TEST_F(DirListTest, BarCoversTheWholeRowInTheHighlightColours) {
  AddNumberedDirs(s(), 3);
  // These differ from the bar's 0 on 7, so a cell's colours tell which paint reached it. The
  // second pass, with the bar on row 10, also checks that row 4 gets the main text colours back.
  s().ColorTable[State::ColorMainText].Fg = 2;
  s().ColorTable[State::ColorMainText].Bg = 1;
  ShowList(s(), "\\");
  // On a record, and on a row below the last record.
  for (int bar : {4, 10}) {
    s().SlctRow = bar;
    OtptMap(s());
    for (int row = 3; row <= 23; ++row)
      for (int col : {1, 40, 80}) {
        const Cell& c = env.screen.At(row, col);
        EXPECT_EQ(c.fg, row == bar ? 0 : 2) << row << "," << col;
        EXPECT_EQ(c.bg, row == bar ? 7 : 1) << row << "," << col;
      }
  }
  EXPECT_EQ(env.Row(10), std::string(80, ' '));
}

TEST_F(DirListTest, EmptyListPaintsBlankRowsWithTheBarOnRowThree) {
  AddDir(s(), "\\");
  ShowList(s(), "\\");
  EXPECT_EQ(s().NbSlcdRecs, 0);
  EXPECT_EQ(s().LastRecRow, 0);
  for (int row = 3; row <= 23; ++row) EXPECT_EQ(env.Row(row), std::string(80, ' '));
  EXPECT_EQ(env.screen.At(3, 1).bg, 7);
  EXPECT_EQ(SelectedRecord(s()), nullptr);
}

TEST_F(DirListTest, ShorterListLeavesNoRowsOfTheLongerOne) {
  AddNumberedDirs(s(), 5);
  AddDir(s(), "\\D01\\X");
  ShowList(s(), "\\");
  ShowList(s(), "\\D01");
  EXPECT_EQ(s().NbSlcdRecs, 1);
  EXPECT_EQ(env.Row(3).substr(0, 12), "\\X          ");
  for (int row = 4; row <= 23; ++row) EXPECT_EQ(env.Row(row), std::string(80, ' '));
}

TEST_F(DirListTest, SelectedRecordIsNullOnRowsWithoutARecord) {
  AddNumberedDirs(s(), 30);
  ShowList(s(), "\\");
  // The record under the bar is the page's first record + row - 3: row 5 is record 3 on this page,
  // and 22 + 5 - 3 = 24 on the final one.
  s().SlctRow = 5;
  ASSERT_NE(SelectedRecord(s()), nullptr);
  EXPECT_EQ(SelectedRecord(s())->Nm, "\\D03        ");
  // The final page shows records 22 to 30 on rows 3 to 11.
  s().CurrRecNb = 22;
  MoveOtptMap(s());
  EXPECT_EQ(SelectedRecord(s())->Nm, "\\D24        ");
  s().SlctRow = 11;
  EXPECT_EQ(SelectedRecord(s())->Nm, "\\D30        ");
  // This row would be 22 + 12 - 3 = 31, one past the 30 records.
  s().SlctRow = 12;
  EXPECT_EQ(SelectedRecord(s()), nullptr);
  s().SlctRow = 23;
  EXPECT_EQ(SelectedRecord(s()), nullptr);
}

}  // namespace
}  // namespace talveno::testing
