/*
 * Drives the configuration page with scripted keys and checks the screen cells, the state and the
 * file that result. Some tests call a single routine such as ConfigColorMod, OtptConfig or
 * GetSortCriteria on a prepared state; the others queue keys first and then run ConfigControl
 * until a key leaves the page. The key script must therefore be complete before the run, and it
 * must end in Esc or F2 unless running dry is the point of the test. The DOS layer in memory
 * counts writes, which tells a saved exit from an unsaved one.
 */
#include "config/cfgscreen.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/cfgdos.h"

namespace talveno {
namespace {

using testing::CfgEnv;

// Rows and columns count from 1 as on the screen, hence the col - 1 for the string position.
std::string Span(const CfgEnv& e, int row, int col, int len) {
  return e.env.Row(row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(len));
}

// True when every cell of the span shows fg on bg.
bool InColors(const CfgEnv& e, int row, int col, int len, int fg, int bg) {
  for (int c = col; c < col + len; ++c) {
    const Cell& cell = e.env.screen.At(row, c);
    if (cell.fg != fg || cell.bg != bg) return false;
  }
  return true;
}

// The rows (6 to 14) on which column 20 shows the pointer.
std::vector<int> Pointers(const CfgEnv& e) {
  std::vector<int> rows;
  for (int r = 6; r <= 14; ++r)
    if (e.env.screen.At(r, 20).ch == '>') rows.push_back(r);
  return rows;
}

// The page opens on item 1, so n tabs from there lead to item n + 1, and nine lead back to item 1.
void Tabs(CfgEnv& e, int n) {
  for (int i = 0; i < n; ++i) e.env.keys.PushChar('\t');
}

TEST(CfgScreenTest, ColorModStepsAndSkipsTheClashingColours) {
  CfgEnv e;
  // Right arrow on 7 on 0, again and again.
  int fg = 7, bg = 0;
  std::vector<int> seen;
  // Against background 0 the steps leave out 0 and its bright form 8, so 14 colours remain and the
  // fifteenth step is back at 9.
  for (int i = 0; i < 15; ++i) seen.push_back(ConfigColorMod(e.s, fg, bg, "+"));
  EXPECT_EQ(seen, (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 1, 2, 3, 4, 5, 6, 7, 9}));
  EXPECT_EQ(bg, 0);
  EXPECT_EQ(e.s.CurrentModule, "ConfigColorMod%");

  struct Case {
    int c, o;
    const char* dir;
    int want;
  };
  // A step passes over the other colour and that colour plus 8, and wraps between 15 and 0. From
  // 14 against 7 upwards, 15 is 7 + 8 and is passed over, which gives 0.
  const std::vector<Case> cases{
      {6, 7, "+", 8},    // 7 is the other colour
      {14, 7, "+", 0},   // 15 is its bright form; the count wraps
      {0, 7, "-", 14},   // wraps to 15, skipped
      {1, 0, "-", 15},   // 0 skipped, wraps
      {15, 3, "+", 0},
      {9, 0, "-", 7},    // 8 is the bright form of 0
      {16, 0, "+", 1},   // a hand-edited 16 steps back into the palette (0 skipped)
      {16, 5, "-", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.c) + c.dir + " against " + std::to_string(c.o));
    // The colour is passed by reference and changed in place, so the call works on copies; the new
    // value is also the return value, and the other colour must stay as it was.
    int col = c.c, other = c.o;
    EXPECT_EQ(ConfigColorMod(e.s, col, other, c.dir), c.want);
    EXPECT_EQ(col, c.want);
    EXPECT_EQ(other, c.o);
  }
}

TEST(CfgScreenTest, PageShowsLabelsAsSamplesAndTheThreeFields) {
  CfgEnv e;
  // File Spec and Main Text get colours of their own, so the checks can tell which item a field or
  // the pointer was painted with.
  e.s.ColorTable[State::ColorFSp].Fg = 2;
  e.s.ColorTable[State::ColorFSp].Bg = 1;
  e.s.ColorTable[State::ColorMainText].Fg = 11;
  e.s.SortCriterion = 5;
  e.s.SlcdDrv = "D:";
  OtptConfig(e.s);
  EXPECT_EQ(e.s.CurrentModule, "OtptConfig");
  EXPECT_EQ(Span(e, 1, 15, 13), "Configuration");
  EXPECT_EQ(e.env.Row(25), PadRight("F1 = Help  F2 = Save  Esc = Continue", 80));

  const char* labels[] = {"Column Headings", "Highlight Bar", "Top and Bottom Line", "Main Text",
                          "Help Text",       "Message Line",  "File Spec",           "Drive Letter",
                          "Sort"};
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(labels[n - 1]);
    const ColorItem& c = e.s.ColorTable[n];
    const int row = 5 + n;
    // Items 7 to 9 carry their fields inside or after the label; only the label's own text is
    // left of them.
    const int sample = n < 7 ? 20 : static_cast<int>(std::string(labels[n - 1]).size());
    EXPECT_EQ(Span(e, row, 23, sample), PadRight(labels[n - 1], static_cast<std::size_t>(sample)));
    EXPECT_TRUE(InColors(e, row, 23, sample, c.Fg, c.Bg));
  }
  EXPECT_TRUE(InColors(e, 7, 23, 20, 0, 7));  // the highlight bar sample

  // A field starts one blank after its label, and labels start at column 23. File Spec has 9
  // characters, so its field is at 23 + 9 + 1 = 33; in the same way the drive is at 36 and the
  // sort name at 28.
  EXPECT_EQ(e.s.FSpRow, 12);
  EXPECT_EQ(e.s.FSpCol, 33);
  EXPECT_EQ(e.s.DrvRow, 13);
  EXPECT_EQ(e.s.DrvCol, 36);
  EXPECT_EQ(e.s.SortRow, 14);
  EXPECT_EQ(e.s.SortCol, 28);
  // The mask field is 12 wide: four characters of mask, eight underscores as filler, then a blank
  // outside the field.
  EXPECT_EQ(Span(e, 12, 33, 13), "\\*.*________ ");
  EXPECT_TRUE(InColors(e, 12, 33, 12, 2, 1));
  EXPECT_EQ(Span(e, 13, 36, 3), "D: ");
  EXPECT_EQ(Span(e, 14, 28, 31), PadRight("Size Ascending", 30) + " ");
  EXPECT_EQ(Pointers(e), std::vector<int>{6});
  EXPECT_TRUE(InColors(e, 6, 20, 1, 11, 0));
}

TEST(CfgScreenTest, SortCriterionOutsideTheTableShowsABlankName) {
  CfgEnv e;
  // Criteria run from 1 to 6, so 7 has no name to show; the label must still appear, with blanks
  // after it.
  e.s.SortCriterion = 7;
  OtptConfig(e.s);
  EXPECT_EQ(Span(e, 14, 23, 35), PadRight("Sort", 35));
}

TEST(CfgScreenTest, LegendRowsThreeToElevenInHelpColours) {
  CfgEnv e;
  e.s.ColorTable[State::ColorHelpText].Fg = 10;
  e.s.ColorTable[State::ColorHelpText].Bg = 1;
  e.env.screen.Cls();
  OtptConfigHelp(e.s);
  const char* rows[] = {
      "Right Arrow          Foreground color increment",
      "Left Arrow           Foreground color decrement",
      "Up Arrow             Background color increment",
      "Down Arrow           Background color decrement",
      "Tab                  Next Field",
      "Enter                Next Field",
      "F1                   Help",
      "F2                   Save in configuration file and continue",
      "ESC                  Continue without saving in configuration file"};
  for (int r = 3; r <= 11; ++r) {
    const std::string want = rows[r - 3];
    // The legend starts at column 7, and 6 blanks plus 74 characters cover the full row, so
    // leftovers on either side would be noticed.
    EXPECT_EQ(e.env.Row(r), std::string(6, ' ') + PadRight(want, 74));
    EXPECT_TRUE(InColors(e, r, 7, static_cast<int>(want.size()), 10, 1));
  }
}

TEST(CfgScreenTest, TabWalksOneToNineAndBackWithASinglePointer) {
  CfgEnv e;
  OtptConfig(e.s);
  e.s.CurrColor = 1;
  for (int step = 1; step <= 9; ++step) {
    TabEnterConfig(e.s);
    // The item after step 8 is 9, and step 9 wraps to 1. Item n has its pointer on row 5 + n.
    const int want = step % 9 + 1;
    EXPECT_EQ(e.s.CurrColor, want);
    EXPECT_EQ(Pointers(e), std::vector<int>{5 + want});
  }
  EXPECT_EQ(e.s.CurrentModule, "TabEnterConfig");
}

TEST(CfgScreenTest, ArrowsRecolourTheSelectedLabel) {
  CfgEnv e;
  e.env.keys.PushExt(key::Right);  // item 1: fg 7 -> 9
  Tabs(e, 2);
  e.env.keys.PushExt(key::Up);     // item 3: bg 0 -> 1
  e.env.keys.PushExt(key::Left);   // item 3: fg 7 -> 6
  e.env.keys.PushExt(key::Down);   // item 3: bg 1 -> 0
  e.env.keys.PushExt(key::Down);   // item 3: bg 0 -> 15
  e.env.keys.PushChar('\x1b');
  ASSERT_EQ(e.env.Run([&] { ConfigControl(e.s); }), -1);
  EXPECT_EQ(e.s.ColorTable[1].Fg, 9);
  EXPECT_EQ(e.s.ColorTable[3].Fg, 6);
  EXPECT_EQ(e.s.ColorTable[3].Bg, 15);
  EXPECT_TRUE(InColors(e, 6, 23, 20, 9, 0));
  EXPECT_TRUE(InColors(e, 8, 23, 20, 6, 15));
  EXPECT_TRUE(InColors(e, 7, 23, 20, 0, 7));  // untouched
  EXPECT_EQ(e.s.CurrentModule, "ConfigControl");
  EXPECT_EQ(e.dos.writes, 0);  // Esc leaves the colours in memory only
}

TEST(CfgScreenTest, ArrowsOnTheValueItemsNeverChangeColours) {
  CfgEnv e;
  Tabs(e, 7);  // item 8: the drive letter ignores arrows
  for (int k : {key::Right, key::Left, key::Up, key::Down}) e.env.keys.PushExt(k);
  e.env.keys.PushChar('\t');  // item 9: Up and Down change the sort only
  e.env.keys.PushExt(key::Right);
  // The criterion starts at 1 and Right leaves it alone, so this one step makes it 2.
  e.env.keys.PushExt(key::Up);
  e.env.keys.PushChar('\x1b');
  // The copy is taken before the run, as ConfigControl works on the table in place.
  const std::vector<ColorItem> before = e.s.ColorTable;
  ASSERT_EQ(e.env.Run([&] { ConfigControl(e.s); }), -1);
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(e.s.ColorTable[n].Fg, before[n].Fg);
    EXPECT_EQ(e.s.ColorTable[n].Bg, before[n].Bg);
  }
  EXPECT_EQ(e.s.SlcdDrv, "C:");
  EXPECT_EQ(e.s.SortCriterion, 2);
}

TEST(CfgScreenTest, LegendWaitsForAKeyThenThePageIsRepaintedOnItemOne) {
  CfgEnv e;
  e.s.BottomLineMsg = "Browser bottom";
  Tabs(e, 2);
  e.env.keys.PushExt(key::Right);  // item 3: fg 9
  e.env.keys.PushExt(key::F1);
  // Nothing more: the legend waits, the script runs dry.
  EXPECT_THROW(ConfigControl(e.s), KeysExhausted);
  EXPECT_EQ(Span(e, 3, 7, 11), "Right Arrow");
  EXPECT_EQ(e.env.Row(25), PadRight("Press any key to return", 80));
  // The legend ends at row 11, so a blank row 14, where the Sort item stood, shows that the page
  // was cleared and not just written over.
  EXPECT_EQ(e.env.Row(14), std::string(80, ' '));  // the page is gone

  // The first run was broken off by the exception, so the way back to the page needs a new
  // environment and the same keys again.
  CfgEnv f;
  f.s.BottomLineMsg = "Browser bottom";
  Tabs(f, 2);
  f.env.keys.PushExt(key::Right);
  f.env.keys.PushExt(key::F1);
  f.env.keys.PushExt(key::F2);  // any key returns; it is used up, so nothing is saved
  // Had the page come back on item 3, this key would have changed its foreground 9; the checks
  // below find 6 on item 1 and 9 still on item 3.
  f.env.keys.PushExt(key::Left);  // on item 1 again: fg 7 -> 6
  f.env.keys.PushChar('\x1b');
  ASSERT_EQ(f.env.Run([&] { ConfigControl(f.s); }), -1);
  EXPECT_EQ(f.dos.writes, 0);
  EXPECT_EQ(f.s.CurrColor, 1);
  EXPECT_EQ(Pointers(f), std::vector<int>{6});
  EXPECT_EQ(f.s.ColorTable[1].Fg, 6);
  EXPECT_EQ(f.s.ColorTable[3].Fg, 9);
  EXPECT_TRUE(InColors(f, 8, 23, 20, 9, 0));
  EXPECT_EQ(f.env.Row(25), PadRight("F1 = Help  F2 = Save  Esc = Continue", 80));
  // The page shows its own bottom line but must leave the caller's text in BottomLineMsg.
  EXPECT_EQ(f.s.BottomLineMsg.Trimmed(), "Browser bottom");
}

TEST(CfgScreenTest, SortFieldWrapsAndCoversLongerNames) {
  CfgEnv e;
  e.s.ColorTable[State::ColorMainText].Fg = 3;
  OtptConfig(e.s);
  e.s.CurrColor = 8;
  TabEnterConfig(e.s);  // onto Sort, leaving the Main Text colours in force
  struct Case {
    int from, key, to;
    const char* shown;
  };
  const std::vector<Case> cases{
      {6, key::Up, 1, "Name Ascending"},
      {1, key::Down, 6, "Size Descending"},
      {2, key::Up, 3, "Date Ascending"},  // covers the longer "Name Descending"
      {4, key::Down, 3, "Date Ascending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    e.s.SortCriterion = c.from;
    e.s.Scr.Locate(14, 28);
    // The old name is printed by hand because the criterion was set without a repaint. "Date
    // Ascending" is one character shorter than "Name Descending", so a last letter left standing
    // would fail the check.
    e.s.Scr.Print(std::string(e.s.SortNames[c.from].str()));
    // An extended key arrives as a zero character in KeyChr1 and its code in KeyChr2.
    e.s.KeyChr1 = std::string(1, '\0');
    e.s.KeyChr2 = std::string(1, static_cast<char>(c.key));
    GetSortCriteria(e.s);
    EXPECT_EQ(e.s.SortCriterion, c.to);
    EXPECT_EQ(Span(e, 14, 28, 31), PadRight(c.shown, 30) + " ");
    EXPECT_TRUE(InColors(e, 14, 28, 30, 3, 0));
  }
  // KeyChr2 still holds the Down code of the last case, so this also checks that KeyChr1 decides
  // whether a key is an arrow; the criterion stays at 3.
  e.s.KeyChr1 = "x";
  GetSortCriteria(e.s);
  EXPECT_EQ(e.s.SortCriterion, 3);
  e.s.ConfigFieldDone = "NO";
  // Enter on item 9 moves on to item 1 and ends the field by setting ConfigFieldDone.
  e.s.KeyChr1 = "\r";
  GetSortCriteria(e.s);
  EXPECT_EQ(e.s.CurrColor, 1);
  EXPECT_EQ(e.s.ConfigFieldDone, "YES");
  EXPECT_EQ(Pointers(e), std::vector<int>{6});
}

TEST(CfgScreenTest, ValueLoopReturnsAtOnceBelowItemSeven) {
  CfgEnv e;
  e.s.CurrColor = 6;
  e.env.keys.PushChar('\x1b');
  ConfigControl2(e.s);
  // The Esc must still be queued: below item 7 the value loop returns without taking a key.
  EXPECT_FALSE(e.env.keys.Empty());
  EXPECT_EQ(e.s.CurrentModule, "ConfigControl2");
}

TEST(CfgScreenTest, ThreeWaysOut) {
  // Every run edits the File Spec field to *.exe, then leaves one way or another.
  struct Case {
    const char* name;
    std::string afterEdit;  // keys after typing *.exe on item 7
    bool written;
    std::string mask;
    bool msgBlanked;
  };
  // Item 7 is where the edit happens, so one tab leads to item 8, two to item 9 and three to item
  // 1. The mask comes out in capitals, and a backslash is put before it once the field has been
  // left by Tab; Esc inside the field gives plain *.EXE. Esc on item 1 is expected to leave the
  // mask at \*.*, while F2 there keeps the edited one and writes the file.
  const std::vector<Case> cases{
      {"F2 on item 8", "\t" + key::Ext(key::F2), true, "\\*.EXE", true},
      {"F2 on item 1", "\t\t\t" + key::Ext(key::F2), true, "\\*.EXE", true},
      {"Esc on item 1", "\t\t\t\x1b", false, "\\*.*", true},
      {"Esc on item 7", "\x1b", false, "*.EXE", false},
      {"Esc on item 9", "\t\t\x1b", false, "\\*.EXE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CfgEnv e;
    e.s.TopLineMsg = "Browser top";
    e.s.BottomLineMsg = "Browser bottom";
    e.s.MsgLineTxt = "Old message";
    e.s.ColorTable[1].Fg = 9;
    Tabs(e, 6);
    // Four backspaces clear the four characters of the mask \*.* before the new text is typed.
    for (int i = 0; i < 4; ++i) e.env.keys.PushChar('\b');
    e.env.keys.PushText("*.exe");
    // Extended keys arrive as one key of two characters.
    for (std::size_t i = 0; i < c.afterEdit.size(); ++i) {
      // A zero character opens an extended key, so it and the next character are pushed as one
      // key, and the extra increment keeps the second from being sent again as a plain character.
      if (c.afterEdit[i] == '\0') {
        e.env.keys.Push(c.afterEdit.substr(i, 2));
        ++i;
      } else {
        e.env.keys.PushChar(c.afterEdit[i]);
      }
    }
    ASSERT_EQ(e.env.Run([&] { ConfigControl(e.s); }), -1);
    // An empty queue proves that the run left on the last key and not on an earlier one.
    EXPECT_TRUE(e.env.keys.Empty());
    EXPECT_EQ(e.dos.writes, c.written ? 1 : 0);
    if (c.written) {
      const std::string& f = e.dos.files["C:\\talveno.cfg"];
      EXPECT_EQ(f.substr(11, 5), "9,0\r\n");
    }
    EXPECT_EQ(e.s.FileMask, c.mask);
    EXPECT_EQ(e.s.MsgLineTxt, c.msgBlanked ? std::string(75, ' ') : PadRight("Old message", 75));
    if (c.msgBlanked) {
      EXPECT_EQ(e.env.Row(24), std::string(80, ' '));
    }
    EXPECT_EQ(e.s.TopLineMsg.Trimmed(), "Browser top");
    EXPECT_EQ(e.s.BottomLineMsg.Trimmed(), "Browser bottom");
    // The colour stays changed in memory on every way out; only F2 also puts it in the file.
    EXPECT_EQ(e.s.ColorTable[1].Fg, 9);
  }
}

TEST(CfgScreenTest, EnteringShowsTheMaskInMainTextAndStartsTheEditFromIt) {
  CfgEnv e;
  e.s.FileMask = "\\*.EXE";
  // Text from an earlier edit must be replaced by the current mask on entry.
  e.s.NewFSp = "LEFTOVER";
  e.s.ColorTable[State::ColorMainText].Fg = 12;
  e.s.ColorTable[State::ColorFSp].Fg = 2;
  e.env.keys.PushChar('\x1b');
  ASSERT_EQ(e.env.Run([&] { ConfigControl(e.s); }), -1);
  EXPECT_EQ(e.s.NewFSp, "\\*.EXE");
  EXPECT_EQ(Span(e, 12, 33, 12), "\\*.EXE______");
  // The six characters of the mask, columns 33 to 38, are in the Main Text colours; the six
  // underscores from column 39 are in the File Spec colours.
  EXPECT_TRUE(InColors(e, 12, 33, 6, 12, 0));
  EXPECT_TRUE(InColors(e, 12, 39, 6, 2, 0));
}

TEST(CfgScreenTest, FailedSaveFromThePageEndsTheRun) {
  CfgEnv e;
  e.dos.files["C:\\talveno.cfg"] = "old";
  e.dos.failWith = "Read-only file system";
  // The colour change makes the new bytes differ from the built-in settings, and the old file must
  // still survive the failed save.
  e.env.keys.PushExt(key::Right);
  e.env.keys.PushExt(key::F2);
  EXPECT_EQ(e.env.Run([&] { ConfigControl(e.s); }), 1);
  EXPECT_EQ(e.dos.files["C:\\talveno.cfg"], "old");
  EXPECT_EQ(Span(e, 25, 1, 21), "Read-only file system");
}

}  // namespace
}  // namespace talveno
