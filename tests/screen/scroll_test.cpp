#include <gtest/gtest.h>

#include "control/mainloop.h"
#include "screen/scroll.h"
#include "sort/dirtable.h"
#include "support/testenv.h"

namespace talveno::testing {
namespace {

class ScrollTest : public ::testing::Test {
 protected:
  void SetUp() override { env.Prepare(); }

  // A list of `n` records \D01.. in name order, window from record 1, bar on `bar`.
  void List(int n, int bar = 3) {
    AddNumberedDirs(env.s, n);
    ShowList(env.s, "\\");
    env.s.SlctRow = bar;
    OtptMap(env.s);
  }
  void Key(int code) {
    env.s.KeyChr1 = std::string(1, '\0');
    env.s.KeyChr2 = std::string(1, static_cast<char>(code));
    DispatchMainKey(env.s);
  }
  void Char(char c) {
    env.s.KeyChr1 = std::string(1, c);
    env.s.KeyChr2 = std::string(1, '\0');
    DispatchMainKey(env.s);
  }
  // The records shown, read off the screen: "first-last", "" for none.
  std::string Window() const {
    int first = 0, last = 0;
    for (int row = 3; row <= 23; ++row) {
      const std::string r = env.Row(row);
      if (r[0] != '\\') continue;
      const int n = std::stoi(r.substr(2, 2));
      if (!first) first = n;
      last = n;
    }
    return first ? std::to_string(first) + "-" + std::to_string(last) : "";
  }
  // The row painted in the highlight colours.
  int BarRow() const {
    for (int row = 3; row <= 23; ++row)
      if (env.screen.At(row, 1).bg == 7 && env.screen.At(row, 80).bg == 7) return row;
    return 0;
  }
  TestEnv env;
};

TEST_F(ScrollTest, FiftyRecordsPagedDownAndBackUp) {
  List(50, 20);
  ASSERT_EQ(Window(), "1-21");
  const struct {
    int key;
    const char* window;
    int lastRecRow;
  } steps[] = {
      {key::PgDn, "22-42", 23}, {key::PgDn, "43-50", 10}, {key::PgDn, "43-50", 10},
      {key::PgUp, "22-42", 23}, {key::PgUp, "1-21", 23},
  };
  for (const auto& st : steps) {
    Key(st.key);
    EXPECT_EQ(Window(), st.window);
    EXPECT_EQ(env.s.LastRecRow, st.lastRecRow);
    EXPECT_EQ(env.s.SlctRow, 20);
    EXPECT_EQ(BarRow(), 20);
  }
}

TEST_F(ScrollTest, PageKeysAtTheEdgesOfTheList) {
  const struct {
    const char* name;
    int records;
    int startAt;  // first record of the window before the key
    int key;
    const char* window;
  } cases[] = {
      {"21 records, PgDn", 21, 1, key::PgDn, "1-21"},
      {"21 records, F8", 21, 1, key::F8, "1-21"},
      {"10 records, PgUp", 10, 1, key::PgUp, "1-10"},
      {"10 records, F7", 10, 1, key::F7, "1-10"},
      {"one record below a full window", 22, 1, key::PgDn, "2-22"},
      {"window at record 21, PgUp", 60, 21, key::PgUp, "1-21"},
      {"window at record 30, F7", 60, 30, key::F7, "9-29"},
      {"one record below, window at 39", 60, 39, key::PgDn, "40-60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.s.DirTotal = 0;
    List(c.records);
    env.s.CurrRecNb = c.startAt;
    MoveOtptMap(env.s);
    Key(c.key);
    EXPECT_EQ(Window(), c.window);
    EXPECT_GE(env.s.TopRecNb, 1);
  }
}

TEST_F(ScrollTest, BarMovesAndScrollsOneLine) {
  List(25);
  Key(key::Up);  // first record on row 3: nothing
  EXPECT_EQ(Window(), "1-21");
  EXPECT_EQ(BarRow(), 3);
  Key(key::Down);
  Char('\r');  // Enter is Down
  EXPECT_EQ(BarRow(), 5);
  env.s.SlctRow = 23;
  Key(key::Down);  // bottom row with records below: the window scrolls, the bar stays
  EXPECT_EQ(Window(), "2-22");
  EXPECT_EQ(BarRow(), 23);
  Key(key::End);
  EXPECT_EQ(BarRow(), 23);
  for (int i = 0; i < 3; ++i) Key(key::Down);
  EXPECT_EQ(Window(), "5-25");
  Key(key::Down);  // last record under the bar: nothing more
  Char('\r');
  EXPECT_EQ(Window(), "5-25");
  EXPECT_EQ(BarRow(), 23);
  env.s.SlctRow = 3;
  Key(key::Up);  // top row with records above: scrolls back one
  EXPECT_EQ(Window(), "4-24");
  EXPECT_EQ(BarRow(), 3);
  EXPECT_EQ(env.s.CurrentModule, "OtptMap");
}

TEST_F(ScrollTest, BarOnTheEmptyRowsOfAPartialPage) {
  List(50, 20);
  Key(key::PgDn);
  Key(key::PgDn);
  ASSERT_EQ(Window(), "43-50");
  Key(key::Down);  // nothing below the bar
  EXPECT_EQ(BarRow(), 20);
  Key(key::Up);
  EXPECT_EQ(BarRow(), 19);
  Key(key::End);
  EXPECT_EQ(BarRow(), 10);
  Key(key::Home);
  EXPECT_EQ(BarRow(), 3);
  EXPECT_EQ(Window(), "43-50");
}

TEST_F(ScrollTest, CtrlHomeAndCtrlEnd) {
  const struct {
    int records;
    int window;  // first record shown before Ctrl-End
    const char* after;
    int bar;
  } cases[] = {
      {10, 1, "1-10", 12},   // fewer than a window: no rebuild, bar to the last filled row
      {21, 1, "1-21", 23},   // exactly a window: rebuilt from record 1
      {30, 1, "10-30", 23},  // the last 21 records
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    env.s.DirTotal = 0;
    List(c.records);
    Key(key::CtrlEnd);
    EXPECT_EQ(Window(), c.after);
    EXPECT_EQ(BarRow(), c.bar);
    Key(key::CtrlHome);
    EXPECT_EQ(Window(), c.records < 21 ? std::string("1-10") : std::string("1-21"));
    EXPECT_EQ(BarRow(), 3);
  }
}

TEST_F(ScrollTest, EndBeforeAnyRecordWasShownKeepsTheBarOnTheList) {
  AddDir(env.s, "\\");
  ShowList(env.s, "\\");
  ASSERT_EQ(env.s.LastRecRow, 0);
  for (int k : {key::End, key::CtrlEnd, key::Up, key::Down}) {
    Key(k);
    EXPECT_EQ(env.s.SlctRow, 3) << k;
    EXPECT_EQ(BarRow(), 3) << k;
  }
  Key(key::PgDn);
  Key(key::PgUp);
  EXPECT_EQ(env.s.TopRecNb, 1);
  EXPECT_EQ(Window(), "");
}

}  // namespace
}  // namespace talveno::testing
