/*
 * Tests SortControl, which reorders the directory display list in place by the SortCriterion held
 * in the state. Apart from the size test, which builds its list from directory table rows, the
 * tests write the list directly, sort it and read back the numbers given to the records at
 * filling. Those numbers show both the new order and whether equal keys kept their places. Odd
 * criteria sort ascending and even ones descending: 1 and 2 by name, 3 and 4 by date and time, 5
 * and 6 by percentage.
 */
#include <gtest/gtest.h>

#include <vector>

#include "control/startup.h"
#include "sort/dirtable.h"
#include "sort/sort.h"
#include "support/testenv.h"

namespace talveno::testing {
namespace {

struct Rec {
  std::string nm, date, time;
  float pct;
};

class SortTest : public ::testing::Test {
 protected:
  void SetUp() override { env.Prepare(3000); }
  // Fills the display list directly; DirNb numbers the records in their order of filling.
  void Fill(const std::vector<Rec>& recs) {
    env.s.NbSlcdRecs = static_cast<int>(recs.size());
    GrowListTable(env.s, env.s.NbSlcdRecs);
    for (std::size_t i = 0; i < recs.size(); ++i) {
      // List records count from 1, so recs[0] goes to SlcdDir[1].
      SlcdDirRec& r = env.s.SlcdDir[i + 1];
      r.Nm = recs[i].nm;
      r.DateTxt = recs[i].date;
      r.TimeTxt = recs[i].time;
      r.Pct = recs[i].pct;
      r.PctTxt = PctText(recs[i].pct);
      r.DirNb = static_cast<int>(i) + 1;
      // A second stamp tied to DirNb: record 3 gets DirNb 3 and ParentNb 102. Sorted checks the
      // pair afterwards, so a sort that moved some fields without the others would show.
      r.ParentNb = 100 + static_cast<int>(i);
    }
  }
  // The DirNb of records 1..NbSlcdRecs after sorting by `criterion`.
  std::vector<int> Sorted(int criterion) {
    env.s.SortCriterion = criterion;
    SortControl(env.s);
    std::vector<int> order;
    for (int i = 1; i <= env.s.NbSlcdRecs; ++i) {
      const SlcdDirRec& r = env.s.SlcdDir[static_cast<std::size_t>(i)];
      EXPECT_EQ(r.ParentNb, 100 + r.DirNb - 1) << "record moved whole";
      order.push_back(r.DirNb);
    }
    return order;
  }
  TestEnv env;
};

using Order = std::vector<int>;

TEST_F(SortTest, EachCriterionOrdersByItsKeyStably) {
  // 1 and 3 share date and time; 2 and 4 share the percentage.
  const std::vector<Rec> recs{
      {"\\DOS", "93-07-04", "14:35:58", 5.0f},
      {"\\DOS2", "93-07-05", "09:00:00", 20.0f},
      {"\\A_B", "93-07-04", "14:35:58", 1.5f},
      {"\\AB", "93-07-04", "08:00:00", 20.0f},
  };
  const struct {
    int criterion;
    Order order;
    const char* sortDir;
    const char* module;
  } cases[] = {
      {1, {4, 3, 1, 2}, "A", "SortByScrollName"},   // \AB before \A_B, \DOS before \DOS2
      {2, {2, 1, 3, 4}, "D", "SortByScrollName"},
      {3, {4, 1, 3, 2}, "A", "SortByScrollDate"},   // same date: the time decides
      {4, {2, 1, 3, 4}, "D", "SortByScrollDate"},   // equal keys keep their order
      {5, {3, 1, 2, 4}, "A", "SortByScrollPctNb"},
      {6, {2, 4, 1, 3}, "D", "SortByScrollPctNb"},  // not the reverse of ascending
  };
  for (const auto& c : cases) {
    // The sort works in place, so each case needs a fresh fill; otherwise ties would be judged
    // against the previous case's order.
    Fill(recs);
    // A marker value, so that the module name checked below must have been set by this sort.
    env.s.CurrentModule = "before";
    EXPECT_EQ(Sorted(c.criterion), c.order) << c.criterion;
    EXPECT_EQ(env.s.SortDir, c.sortDir);
    EXPECT_EQ(env.s.CurrentModule, c.module);
    EXPECT_EQ(env.Row(25).substr(0, 11), "Sorting... ");
  }
}

TEST_F(SortTest, TextKeysCompareAsUnsignedBytes) {
  // A byte above 127 sorts after every ASCII letter; lower case after upper case.
  Fill({{"\\\xe9T", "", "", 0}, {"\\ZED", "", "", 0}, {"\\abc", "", "", 0}, {"\\ABC", "", "", 0}});
  EXPECT_EQ(Sorted(1), (Order{4, 2, 3, 1}));
  // The literal is split because a hex escape takes in every hex digit that follows, and the 0
  // would become part of it.
  Fill({{"", "\xe9" "0-01-01", "", 0}, {"", "99-01-01", "", 0}});
  EXPECT_EQ(Sorted(3), (Order{2, 1}));
}

TEST_F(SortTest, DescendingReversesDistinctNames) {
  std::vector<Rec> recs;
  for (char c = 'A'; c <= 'Z'; ++c) recs.push_back({std::string("\\") + c, "", "", 0});
  Fill(recs);
  Order expected;
  for (int i = 26; i >= 1; --i) expected.push_back(i);
  EXPECT_EQ(Sorted(2), expected);
  // There is no refill here, so the ascending sort starts from a fully descending list.
  EXPECT_EQ(Sorted(1), [] { Order o; for (int i = 1; i <= 26; ++i) o.push_back(i); return o; }());
}

TEST_F(SortTest, ShortListsAndUnknownCriteriaKeepTheirOrder) {
  for (int n : {0, 1}) {
    Fill(std::vector<Rec>(static_cast<std::size_t>(n), Rec{"\\X", "", "", 0}));
    env.s.BottomLineMsg = "";
    EXPECT_EQ(Sorted(2).size(), static_cast<std::size_t>(n));
    EXPECT_EQ(env.Row(25).substr(0, 10), "Sorting...");
  }
  for (int criterion : {0, 7, -1}) {
    Fill({{"\\B", "", "", 0}, {"\\A", "", "", 0}});
    // For a criterion outside 1 to 6 neither the records nor SortDir may change, and the marker
    // proves the latter.
    env.s.SortDir = "keep";
    EXPECT_EQ(Sorted(criterion), (Order{1, 2})) << criterion;
    EXPECT_EQ(env.s.SortDir, "keep");
    EXPECT_EQ(env.Row(25).substr(0, 10), "Sorting...");
  }
}

TEST_F(SortTest, SizeOrderIsTheSameOnBothBases) {
  AddDir(env.s, "\\", {.bytes = 600, .pctUsed = 100, .pctDisk = 6});
  AddDir(env.s, "\\A", {.bytes = 100, .pctUsed = 100.0f / 6, .pctDisk = 1});
  AddDir(env.s, "\\B", {.bytes = 300, .pctUsed = 50, .pctDisk = 3});
  AddDir(env.s, "\\C", {.bytes = 200, .pctUsed = 100.0f / 3, .pctDisk = 2});
  // The percentages differ by basis (\B has 50 of the used space but 3 of the disk), yet both
  // follow the bytes 300, 200, 100, giving \B, \C, \A. The list is rebuilt for each basis, so the
  // second pass does not start from sorted records.
  for (const std::string* basis : {&env.s.PctUsedTxt, &env.s.PctTotalTxt}) {
    env.s.PctBasisTxt = *basis;
    env.s.SlcdDirNm = "\\";
    MoveSlcdDir(env.s);
    env.s.SortCriterion = 6;
    SortControl(env.s);
    std::string names;
    for (int i = 1; i <= env.s.NbSlcdRecs; ++i) names += env.s.SlcdDir[static_cast<std::size_t>(i)].Nm.Trimmed();
    EXPECT_EQ(names, "\\B\\C\\A") << *basis;
  }
}

TEST_F(SortTest, LongListKeepsEqualKeysInTheirOrder) {
  // 3000 records on three percentages, filled in reverse name order.
  std::vector<Rec> recs;
  for (int i = 0; i < 3000; ++i) {
    char nm[16];
    std::snprintf(nm, sizeof nm, "\\N%04d", 2999 - i);
    recs.push_back({nm, "", "", static_cast<float>(i % 3)});
  }
  for (int criterion : {5, 6}) {
    Fill(recs);
    // Percentages repeat 0, 1, 2, so ascending order must be 1, 4, 7 up to 2998, then 2, 5 and so
    // on. The entries are 1-based DirNb values, hence the minus 1 when looking up recs.
    const Order order = Sorted(criterion);
    for (std::size_t k = 1; k < order.size(); ++k) {
      const float a = recs[static_cast<std::size_t>(order[k - 1] - 1)].pct;
      const float b = recs[static_cast<std::size_t>(order[k] - 1)].pct;
      ASSERT_TRUE(criterion == 5 ? a <= b : a >= b) << k;
      if (a == b) {
        ASSERT_LT(order[k - 1], order[k]) << "equal keys swapped at " << k;
      }
    }
  }
  Fill(recs);
  const Order byName = Sorted(1);
  // The names run down from \N2999 in record 1 to \N0000 in record 3000, so sorting by name must
  // return the numbers 3000 down to 1.
  for (std::size_t k = 0; k < byName.size(); ++k) ASSERT_EQ(byName[k], 3000 - static_cast<int>(k));
}

}  // namespace
}  // namespace talveno::testing
