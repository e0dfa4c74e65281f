#include "shellout/shellout.h"

#include <gtest/gtest.h>

#include "control/ends.h"
#include "control/startup.h"
#include "support/testenv.h"

namespace talveno {
namespace {

// Records each command line with the screen as it stands when the line runs.
class WatchingInterpreter : public Interpreter {
 public:
  explicit WatchingInterpreter(const TextScreen& screen) : screen_(screen) {}
  struct Call {
    std::string line;
    std::vector<std::string> rows;  // the 25 rows, trailing blanks removed
    std::vector<Cell> cells;        // every cell
    int cursorRow, cursorCol;
  };
  using Interpreter::Run;
  bool Run(const std::string& line, std::string* report) override {
    Note(line);
    const auto failed = failing.find(line);
    if (failed == failing.end()) return true;
    if (report) *report = failed->second;
    return false;
  }
  void Interactive() override { Note("<interactive>"); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Call& c : calls) lines.push_back(c.line);
    return lines;
  }
  std::vector<Call> calls;
  std::map<std::string, std::string> failing;  // lines not carried out, with their reports

 private:
  void Note(const std::string& line) {
    Call c{line, {}, {}, screen_.CursorRow(), screen_.CursorCol()};
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      std::string t = screen_.RowText(r);
      // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text
      // is erased and the row becomes "".
      c.rows.push_back(t.erase(t.find_last_not_of(' ') + 1));
      // Cells are stored row by row from index 0: with 80 columns, cells[80] is the first cell of
      // row 2.
      for (int col = 1; col <= TextScreen::kCols; ++col) c.cells.push_back(screen_.At(r, col));
    }
    calls.push_back(std::move(c));
  }
  const TextScreen& screen_;
};

// The directory list as the browser leaves it: records naming directory table entries.
struct ListCase {
  std::string what;
  std::string slcdDirNm;
  std::vector<int> dirNbs;  // the display records, in list order
  int topRecNb;
  int slctRow;
  std::string expectedCd;
};

class ShellOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.CurrentModule = "TALVENO";
    CreateFixedTables(s);
    ReadData(s);
    CreateSizedTables(s);
    s.StartDrvNb = 2;
    s.StartDrv = "C:";
    s.StartDir = "\\";
    s.SortCriterion = 1;
    s.FileMask = s.DirMask;
    s.SlcdDrv = "C:";
    // \, \DOS, \DOS\UTIL, \DOS\BIN, \GAMES
    const char* names[] = {"\\", "\\DOS", "\\UTIL", "\\BIN", "\\GAMES"};
    const int parents[] = {0, 1, 2, 2, 1};
    GrowPathTables(s, 5);
    for (int i = 1; i <= 5; ++i) {
      s.DirNm[i] = names[i - 1];
      s.DirParent[i] = parents[i - 1];
    }
    s.DirTotal = 5;
    // The browser's screen in its own colours.
    s.Scr.Color(15, 1);
    s.Scr.Cls();
    s.Scr.Locate(3, 1);
    s.Scr.Print("GAMES");
  }
  void List(const ListCase& c) {
    s.SlcdDirNm = c.slcdDirNm;
    s.NbSlcdRecs = static_cast<int>(c.dirNbs.size());
    GrowListTable(s, s.NbSlcdRecs);
    for (int i = 1; i <= s.NbSlcdRecs; ++i) {
      s.SlcdDir[i] = SlcdDirRec{};
      s.SlcdDir[i].DirNb = c.dirNbs[i - 1];
    }
    s.TopRecNb = c.topRecNb;
    s.SlctRow = c.slctRow;
    s.LastRecRow = s.MapFirstRow + std::min(s.NbSlcdRecs - c.topRecNb + 1, s.MapPageSize) - 1;
    s.CurrRecNb = std::min(s.NbSlcdRecs, c.topRecNb + s.MapPageSize - 1) + 1;
  }

  TextScreen screen;
  ScriptedKeyboard keys;
  FixedClock clock;
  testing::NullDos dos;
  // Members are built in the order of their declaration. The interpreter needs the screen, and the
  // State needs all five objects above it, so it must stay last.
  WatchingInterpreter interp{screen};
  State s{Services{screen, keys, clock, dos, interp}};
};

// The record under the bar is topRecNb + slctRow - 3. For the nested directory that is 1 + 4 - 3 =
// 2, whose dirNb 4 names \DOS\BIN. A bar on row 9 would mean record 7 of 2, so the listed
// directory itself is expected.
const ListCase kLists[] = {
    {"root alone listed", "", {1}, 1, 3, "CD \\"},
    {"root's sub-directories", "\\", {2, 5}, 1, 4, "CD \\GAMES"},
    {"nested directory", "\\DOS", {3, 4}, 1, 4, "CD \\DOS\\BIN"},
    {"window scrolled by one", "\\", {2, 5}, 2, 3, "CD \\GAMES"},
    {"bar below the last record", "\\DOS", {3, 4}, 1, 9, "CD \\DOS"},
    {"bar below the root alone", "", {1}, 1, 5, "CD \\"},
    {"empty list", "\\DOS\\UTIL", {}, 1, 3, "CD \\DOS\\UTIL"},
};

TEST_F(ShellOutTest, BothKeysRunTheirSequenceInTheSelectedDirectory) {
  // C: is also the start drive: the sequence is expected to select the drive first and return to
  // C: last even when the two are the same.
  for (const std::string drive : {"C:", "D:"}) {
    for (const ListCase& c : kLists) {
      SCOPED_TRACE(c.what + " on " + drive);
      s.SlcdDrv = drive;
      List(c);
      interp.calls.clear();
      F10DOSShell(s);
      EXPECT_EQ(s.CurrentModule, "F10DOSShell");
      EXPECT_EQ(s.ShellCmd, c.expectedCd);
      EXPECT_EQ(interp.Lines(), (std::vector<std::string>{drive, c.expectedCd, "XSHELL.BAT", "C:"}));
      interp.calls.clear();
      // Emptied so that the check below cannot pass on the value F10DOSShell left behind.
      s.ShellCmd.clear();
      ShF10DOSShell(s);
      EXPECT_EQ(s.CurrentModule, "ShF10DOSShell");
      EXPECT_EQ(s.ShellCmd, c.expectedCd);
      EXPECT_EQ(interp.Lines(), (std::vector<std::string>{drive, c.expectedCd, "<interactive>", "C:"}));
    }
  }
}

TEST_F(ShellOutTest, F10ClearsAroundTheBatchFileInTheColoursInForceAndWritesNothing) {
  List(kLists[2]);
  const SlcdDirRec before = s.SlcdDir[2];
  F10DOSShell(s);
  ASSERT_EQ(interp.calls.size(), 4u);
  // These are the drive line, the batch file and the return to C:. The cells are compared as well
  // as the text, since a blank row looks the same in any colour.
  for (std::size_t i : {0u, 2u, 3u}) {
    SCOPED_TRACE(interp.calls[i].line);
    EXPECT_EQ(interp.calls[i].rows, std::vector<std::string>(25, ""));
    for (const Cell& cell : interp.calls[i].cells) EXPECT_EQ(cell, (Cell{' ', 15, 1}));
  }
  // The list stays as it was; the caller repaints it.
  EXPECT_EQ(s.SlctRow, 4);
  EXPECT_EQ(s.TopRecNb, 1);
  EXPECT_EQ(s.NbSlcdRecs, 2);
  EXPECT_EQ(s.SlcdDir[2].DirNb, before.DirNb);
  EXPECT_EQ(s.SlcdDirNm, "\\DOS");
}

TEST_F(ShellOutTest, ShiftF10ShowsTheNoticeInGreyOnBlackOverTheClearedScreen) {
  List(kLists[2]);
  ShF10DOSShell(s);
  ASSERT_EQ(interp.calls.size(), 4u);
  const auto& atShell = interp.calls[2];
  ASSERT_EQ(atShell.line, "<interactive>");
  std::vector<std::string> expected(25, "");
  expected[0] = "Type EXIT to return to TALVENO";
  EXPECT_EQ(atShell.rows, expected);
  // The notice is 30 characters long, so it fills cells 0 to 29 and cell 30 is the first one that
  // keeps the colours of the clear.
  for (int col = 0; col < 30; ++col) EXPECT_EQ(atShell.cells[col], (Cell{expected[0][col], 7, 0}));
  // The rest of the screen is as the clear left it, in the browser's colours.
  EXPECT_EQ(atShell.cells[30], (Cell{' ', 15, 1}));
  EXPECT_EQ(atShell.cells[80], (Cell{' ', 15, 1}));
  // One empty line follows the notice: the interpreter starts on row 3.
  EXPECT_EQ(atShell.cursorRow, 3);
  EXPECT_EQ(atShell.cursorCol, 1);
  // Back from it the screen is clear in grey on black.
  EXPECT_EQ(interp.calls[3].rows, std::vector<std::string>(25, ""));
  // Unlike after F10, the grey on black set for the notice is still in force when the screen is
  // cleared again.
  for (const Cell& cell : interp.calls[3].cells) EXPECT_EQ(cell, (Cell{' ', 7, 0}));
}

// The selected directory cannot be made current (it vanished): F10 does not run the batch
// file elsewhere, and the interpreter's report stays on the screen until a key, after which
// the sequence ends as usual; Shift-F10 starts its shell with the report above its notice.
TEST_F(ShellOutTest, AFailedChangeOfDirectoryRunsNoBatchFileAndShowsTheReport) {
  List(kLists[2]);
  interp.failing["CD \\DOS\\BIN"] = "Invalid directory";
  EXPECT_THROW(F10DOSShell(s), KeysExhausted) << "waits for a key";
  EXPECT_EQ(interp.Lines(), (std::vector<std::string>{"C:", "CD \\DOS\\BIN"}));
  EXPECT_EQ(s.Scr.RowText(1), std::string("Invalid directory").append(63, ' '));
  EXPECT_EQ(s.Scr.RowText(2), std::string(80, ' '));

  interp.calls.clear();
  keys.PushChar('x');
  F10DOSShell(s);
  EXPECT_EQ(interp.Lines(), (std::vector<std::string>{"C:", "CD \\DOS\\BIN", "C:"}));
  EXPECT_EQ(interp.calls.back().rows, std::vector<std::string>(25, "")) << "cleared at the end";
  EXPECT_EQ(s.CurrentModule, "F10DOSShell");

  interp.calls.clear();
  ShF10DOSShell(s);
  ASSERT_EQ(interp.Lines(), (std::vector<std::string>{"C:", "CD \\DOS\\BIN", "<interactive>", "C:"}));
  const auto& atShell = interp.calls[2];
  std::vector<std::string> expected(25, "");
  expected[0] = "Invalid directory";
  expected[1] = "Type EXIT to return to TALVENO";
  EXPECT_EQ(atShell.rows, expected);
  EXPECT_EQ(atShell.cursorRow, 4);
}

TEST_F(ShellOutTest, AfterShellsOnAnotherDriveTheExitRestoresTheStartLocation) {
  s.SlcdDrv = "D:";
  List(kLists[2]);
  F10DOSShell(s);
  List(kLists[0]);
  ShF10DOSShell(s);
  // The answer must be queued before ExitPgm asks for it.
  keys.PushChar('y');
  // Stays -1 if no ProgramEnd is thrown, which keeps a plain return apart from exit code 0.
  int code = -1;
  try {
    ExitPgm(s);
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  EXPECT_EQ(code, 0);
  // The last two lines come from ExitPgm: the drive and directory that SetUp stored as the start
  // location.
  EXPECT_EQ(interp.Lines(), (std::vector<std::string>{"D:", "CD \\DOS\\BIN", "XSHELL.BAT", "C:",  //
                                                      "D:", "CD \\", "<interactive>", "C:",      //
                                                      "C:", "CD \\"}));
}

}  // namespace
}  // namespace talveno
