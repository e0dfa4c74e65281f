/*
 * Checks how F2 and Shift-F2 move the directory list down to a directory's children and up to its
 * parent. The tests fill the directory table, show a list, put a key into the state and run the
 * main key dispatcher, then read the result from the test screen and the state. A key acts on the
 * list and bar row it finds, so the calls within a test depend on those before them.
 */
#include <gtest/gtest.h>

#include "control/mainloop.h"
#include "screen/chdir.h"
#include "sort/dirtable.h"
#include "support/testenv.h"

namespace talveno::testing {
namespace {

class ChDirTest : public ::testing::Test {
 protected:
  void SetUp() override { env.Prepare(); }

  // The example tree: DOS (holding BIN, holding OLD) and UTIL (holding NC and ZIP).
  void ExampleTree() {
    // Totals include everything below a directory: the root's 7000 bytes are 3000 + 4000, and \DOS
    // includes the 2000 of \DOS\BIN. The percentages are shares of the root's bytes, such as 3000
    // / 7000 = 42.857, so a changed size needs its parents and percentages changed too.
    AddDir(env.s, "\\", {.bytes = 7000, .files = 7, .subs = 6, .pctUsed = 100, .pctDisk = 7});
    AddDir(env.s, "\\DOS", {.bytes = 3000, .files = 3, .subs = 2, .pctUsed = 42.857f});
    AddDir(env.s, "\\UTIL", {.bytes = 4000, .files = 4, .subs = 2, .pctUsed = 57.142f});
    AddDir(env.s, "\\DOS\\BIN", {.bytes = 2000, .files = 2, .subs = 1, .pctUsed = 28.571f});
    AddDir(env.s, "\\UTIL\\NC", {.bytes = 1000, .files = 1, .pctUsed = 14.285f});
    AddDir(env.s, "\\UTIL\\ZIP", {.bytes = 3000, .files = 3, .pctUsed = 42.857f});
    AddDir(env.s, "\\DOS\\BIN\\OLD", {.bytes = 1000, .files = 1, .pctUsed = 14.285f});
    ShowList(env.s, "\\");
  }
  // A zero first character marks an extended key, with its code in the second. A `barRow` of 0
  // leaves the bar where the previous key put it.
  void Key(int code, int barRow = 0) {
    if (barRow) env.s.SlctRow = barRow;
    env.s.KeyChr1 = std::string(1, '\0');
    env.s.KeyChr2 = std::string(1, static_cast<char>(code));
    DispatchMainKey(env.s);
  }
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(env.Row(row));
    return rows;
  }
  TestEnv env;
};

TEST_F(ChDirTest, DescendAndClimbToTheRootAloneAndBack) {
  ExampleTree();
  // Each step starts from the list the previous one left, so their order matters. Row 3 holds the
  // first record and row 4 the second, which is why F2 with the bar on 4 opens \UTIL.
  const struct {
    int key;
    int bar;
    const char* names;
    const char* top;
  } steps[] = {
      {key::F2, 3, "\\BIN", "Directory: \\DOS"},
      {key::F2, 3, "\\OLD", "Directory: \\DOS\\BIN"},
      {key::ShiftF2, 3, "\\BIN", "Directory: \\DOS"},
      {key::ShiftF2, 3, "\\DOS \\UTIL", "Directory: \\"},
      {key::F2, 4, "\\NC \\ZIP", "Directory: \\UTIL"},
      {key::ShiftF2, 4, "\\DOS \\UTIL", "Directory: \\"},  // bar back on row 3, not on \UTIL
      {key::ShiftF2, 3, "\\", "Directory:"},
      {key::ShiftF2, 3, "\\", "Directory:"},
      {key::F2, 3, "\\DOS \\UTIL", "Directory: \\"},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.top);
    Key(st.key, st.bar);
    EXPECT_EQ(env.ListNames(), st.names);
    EXPECT_EQ(env.TopMessage(), st.top);
    EXPECT_EQ(env.BottomLine(), "Directory Information Displayed");
    EXPECT_EQ(env.s.SlctRow, 3);
    EXPECT_EQ(env.screen.At(3, 1).bg, 7);
    EXPECT_EQ(env.s.TopRecNb, 1);
  }
  // The root alone carries the drive's totals.
  Key(key::ShiftF2);
  // 7000 / 1024 is 6.8, shown as 6K: the size is cut, not rounded.
  EXPECT_EQ(env.Row(3).substr(13, 7), "     6K");
  EXPECT_EQ(env.Row(3).substr(51, 14), "    7        6");
  EXPECT_EQ(env.s.SlcdDirNm, "");
  EXPECT_EQ(env.s.CurrentModule, "ShF2ParentFileMask");
}

TEST_F(ChDirTest, F2WithoutSubDirectoriesChangesNothing) {
  ExampleTree();
  Key(key::F2);
  Key(key::F2);  // \DOS\BIN lists \OLD, which has none
  env.s.BottomLineMsg = "kept";
  const auto before = Screen();
  Key(key::F2);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(env.s.SlcdDirNm, "\\DOS\\BIN");
  EXPECT_EQ(env.s.TopLineMsg.Trimmed(), "Directory: \\DOS\\BIN");
}

TEST_F(ChDirTest, NewListIsSorted) {
  ExampleTree();
  env.s.SortCriterion = 2;
  Key(key::F2, 4);
  // \UTIL\NC was added before \UTIL\ZIP, so this order can only come from sorting the new list.
  EXPECT_EQ(env.ListNames(), "\\ZIP \\NC");
}

TEST_F(ChDirTest, BarWithoutARecord) {
  // \BIG holds 30 directories; the second page shows 22 to 30 on rows 3 to 11.
  AddDir(env.s, "\\", {.subs = 31});
  AddDir(env.s, "\\BIG", {.subs = 30});
  // Counting from 101 keeps the names equally long, so name order is also number order.
  for (int i = 1; i <= 30; ++i) AddDir(env.s, "\\BIG\\S" + std::to_string(100 + i), {.subs = 1});
  ShowList(env.s, "\\BIG");
  Key(key::PgDn);
  env.s.SlctRow = 15;
  OtptMap(env.s);
  ASSERT_EQ(env.s.SlctRow, 15);
  ASSERT_EQ(env.s.LastRecRow, 11);
  const auto before = Screen();
  Key(key::F2);  // nothing to descend into
  EXPECT_EQ(Screen(), before);
  Key(key::ShiftF2, 15);  // climbs from the listed directory itself
  EXPECT_EQ(env.ListNames(), "\\BIG");
  EXPECT_EQ(env.TopMessage(), "Directory: \\");

  // A root without sub-directories: an empty list.
  env.s.DirTotal = 0;
  AddDir(env.s, "\\");
  ShowList(env.s, "\\");
  const auto empty = Screen();
  // Here the list itself is empty, rather than the bar standing below its last record.
  Key(key::F2);
  EXPECT_EQ(Screen(), empty);
  Key(key::ShiftF2);
  EXPECT_EQ(env.ListNames(), "\\");
  EXPECT_EQ(env.TopMessage(), "Directory:");
}

}  // namespace
}  // namespace talveno::testing
