#include <gtest/gtest.h>

#include <deque>
#include <new>

#include "control/mainloop.h"
#include "control/startup.h"
#include "platform/memdos.h"
#include "screen/dirlist.h"
#include "support/testenv.h"

namespace talveno::testing {
namespace {

using namespace dosattr;

// The example tree on drive C: DOS (holding BIN, holding OLD) and UTIL (holding NC and ZIP),
// on a MemoryDos or a drive derived from it.
template <class D = MemoryDos>
std::unique_ptr<D> ExampleDos() {
  auto d = std::make_unique<D>();
  d->AddDir("C:\\DOS", 0x1AE4, 0x747D);  // 1993-07-04 14:35:58
  d->AddDir("C:\\UTIL", 0x3267, 0x48A0, Directory | Hidden);  // 2005-03-07 09:05:00
  d->AddFile("C:\\DOS\\COMMAND.COM", 54619);
  d->AddDir("C:\\DOS\\BIN");
  d->AddFile("C:\\DOS\\BIN\\X.EXE", 2048);
  d->AddDir("C:\\DOS\\BIN\\OLD");
  d->AddFile("C:\\UTIL\\NC\\NC.EXE", 100000);
  d->AddFile("C:\\UTIL\\ZIP\\PKZIP.EXE", 30000);
  return d;
}

// \DOS holds 54619 + 2048 = 56667 bytes, which is 55.3K and 30.357% of the 186667 used; the row
// shows 55K and 30.3%, so both are cut, not rounded. The counts of 2 take in the whole subtree:
// COMMAND.COM and X.EXE, BIN and OLD.
const std::string kDosRow = std::string("\\DOS        ") + "  " + "   55K" + "    " + "93-07-04" +
                            "   " + "14:35:58" + "  " + "   " + "   " + "    2" + "    " +
                            "    2" + "   " + " 30.3%" + "      ";
// 130000 bytes are 126.95K and show as 126K. The year 2005 is held as 5 and printed without a
// leading zero, which leaves the date one column short, hence the blank after it.
const std::string kUtilRow = std::string("\\UTIL       ") + "  " + "  126K" + "    " +
                             "5-03-07 " + "   " + "09:05:00" + "  " + "H  " + "   " + "    2" +
                             "    " + "    2" + "   " + " 69.6%" + "      ";

// The user's keys: typed once the program first waits (the scan before it sees none, as keys
// typed during a scan are dropped). When the program waits with no key left, the script ends.
class UserKeyboard : public Keyboard {
 public:
  void Push(const std::string& k) { keys_.push_back(k); }
  void PushExt(int code) { keys_.push_back(key::Ext(code)); }
  void PushChar(char c) { keys_.push_back(std::string(1, c)); }
  std::string Poll() override {
    if (!typing_ || keys_.empty()) return {};
    std::string k = keys_.front();
    keys_.pop_front();
    return k;
  }
  // The first wait opens the queue to Poll. A later wait with the queue empty closes it again
  // before throwing, so the next run's scan is given nothing.
  void Idle(int) override {
    ++idles;
    if (typing_ && keys_.empty()) {
      typing_ = false;
      throw KeysExhausted();
    }
    typing_ = true;
  }
  // A new run of the program: its scan sees no keys again.
  void NewRun() { typing_ = false; }
  int idles = 0;

 private:
  std::deque<std::string> keys_;
  bool typing_ = false;
};

class MainLoopTest : public ::testing::Test {
 protected:
  // env owns the tree; dos stays as a plain pointer for tests that change it. Members are built in
  // declared order, so dos, env and keys must stay ahead of s, which is built from them.
  MainLoopTest()
      : dos(ExampleDos().release()),
        env(std::unique_ptr<Dos>(dos)),
        s(Services{env.screen, keys, env.clock, *env.dos, env.interp}) {}
  // As at the end of start-up.
  void SetUp() override {
    // ReadData fills tables that CreateFixedTables makes, so it has to come second.
    CreateFixedTables(s);
    ReadData(s);
    CreateSizedTables(s);
    s.StartDrv = "C:";
    s.StartDir = "\\";
    s.SortCriterion = 1;
    s.FileMask = s.DirMask;
  }

  // Runs the main loop: the scan, then the scripted keys, until it waits for one more. A run
  // after the first clears the tables first, as the re-read key does.
  void Loop() {
    if (ran_) Initialization(s);
    ran_ = true;
    EXPECT_THROW(ProcessControl(s), KeysExhausted);
  }
  bool ran_ = false;
  void Keys(std::initializer_list<int> ext) {
    for (int k : ext) keys.PushExt(k);
  }
  std::vector<Cell> Cells(int fromRow, int toRow) const {
    std::vector<Cell> cells;
    for (int r = fromRow; r <= toRow; ++r)
      for (int c = 1; c <= 80; ++c) cells.push_back(env.screen.At(r, c));
    return cells;
  }

  MemoryDos* dos;
  TestEnv env;
  UserKeyboard keys;
  State s;
};

TEST_F(MainLoopTest, FirstScanShowsTheRootsSubDirectories) {
  ProcessControl2(s);
  EXPECT_EQ(env.Row(1).substr(0, 26), "TALVENO 1.1   Directory: \\");
  EXPECT_EQ(env.Row(2).substr(66, 13), " % Used Space");
  EXPECT_EQ(env.Row(3), kDosRow);
  EXPECT_EQ(env.Row(4), kUtilRow);
  for (int row = 5; row <= 24; ++row) EXPECT_EQ(env.Row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(env.BottomLine(), "Press F1 for help");
  EXPECT_EQ(env.screen.At(3, 1).bg, 7);
  EXPECT_EQ(env.screen.At(4, 1).bg, 0);
  EXPECT_EQ(s.SlcdDirNm, "\\");
  EXPECT_EQ(s.CurrentModule, "ProcessControl2");
}

TEST_F(MainLoopTest, KeysOutsideTheTablesChangeOnlyTheTopLine) {
  Loop();
  const auto before = Cells(2, 25);
  keys.PushChar('Q');
  keys.PushChar('H');
  keys.PushChar('R');
  keys.PushChar('x');
  keys.PushChar('\t');
  Keys({key::Left, key::Right, key::F4, key::F5, key::F11, key::Ins, key::Del});
  Loop();
  EXPECT_EQ(Cells(2, 25), before);
  EXPECT_EQ(keys.idles, 4);  // two in each run: none while keys came
}

TEST_F(MainLoopTest, EveryExitKeyAsksTheQuestion) {
  const std::string exits[] = {key::Ext(key::F3), key::Ext(key::F12), "\x1b", "q"};
  for (const std::string& k : exits) {
    keys.Push(k);
    keys.PushChar('\x1b');  // resume
  }
  Loop();
  EXPECT_TRUE(env.interp.lines.empty());
  EXPECT_EQ(env.Row(24), std::string(80, ' '));
  for (const std::string& k : exits) {
    keys.Push(k);
    keys.PushChar('y');
    Initialization(s);
    // A run that ends through 'y' does not reach the wait that closes the keyboard, so without
    // this the next scan would swallow the queued keys.
    keys.NewRun();
    EXPECT_EQ(env.Run([&] { ProcessControl(s); }), 0) << static_cast<int>(k.back());
    EXPECT_EQ(env.interp.lines, (std::vector<std::string>{"C:", "CD \\"}));
    env.interp.lines.clear();
  }
}

TEST_F(MainLoopTest, HelpKeysAndTheirRepaints) {
  keys.PushExt(key::F1);
  keys.PushChar('x');
  Loop();
  EXPECT_EQ(env.Row(2).substr(0, 9), "Directory");
  EXPECT_EQ(env.Row(3), kDosRow);
  EXPECT_EQ(env.Row(24), std::string(80, ' '));
  EXPECT_EQ(env.BottomLine(), "Press F1 for help");
  EXPECT_EQ(env.TopMessage(), "Directory: \\");

  // h repaints the headings and the list only: the bottom line keeps the help screen's.
  keys.PushChar('h');
  keys.PushExt(key::F1);
  keys.PushExt(key::Down);
  Loop();
  EXPECT_EQ(env.Row(2).substr(0, 9), "Directory");
  EXPECT_EQ(env.Row(4), kUtilRow);
  EXPECT_EQ(env.screen.At(3, 1).bg, 7);  // Down served help, not the list
  EXPECT_EQ(env.BottomLine(), "Press any key to return");
  EXPECT_EQ(env.TopMessage(), "Directory: \\");
}

TEST_F(MainLoopTest, F6TogglesTheBasisAndKeepsTheBarRow) {
  Keys({key::Down, key::F6});
  Loop();
  EXPECT_EQ(env.Row(2).substr(66, 13), "% Total Space");
  EXPECT_EQ(s.PctBasisTxt, s.PctTotalTxt);
  // 56667 bytes of 100,000,000: 0.0566...%.
  EXPECT_EQ(env.Row(3).substr(68, 6), "  0.0%");
  EXPECT_EQ(env.Row(4).substr(68, 6), "  0.1%");
  EXPECT_EQ(env.screen.At(4, 1).bg, 7);
  EXPECT_EQ(env.BottomLine(), "Press F1 for help");
  Keys({key::F6});
  Loop();
  EXPECT_EQ(env.Row(2).substr(66, 13), " % Used Space");
  EXPECT_EQ(env.Row(3), kDosRow);
}

TEST_F(MainLoopTest, ReReadShowsAChangedTreeKeepingSortAndBasis) {
  Keys({key::F6, key::F2});
  Loop();
  ASSERT_EQ(env.ListNames(), "\\BIN");
  dos->AddDir("C:\\NEW");
  dos->AddFile("C:\\NEW\\BIG.DAT", 5000000);
  s.SortCriterion = 6;
  keys.PushChar('r');
  Loop();
  EXPECT_EQ(env.ListNames(), "\\NEW \\UTIL \\DOS");
  EXPECT_EQ(env.TopMessage(), "Directory: \\");
  EXPECT_EQ(s.SlctRow, 3);
  EXPECT_EQ(s.PctBasisTxt, s.PctTotalTxt);
  EXPECT_EQ(env.Row(3).substr(68, 6), "  5%  ");
  EXPECT_EQ(env.BottomLine(), "Press F1 for help");
}

TEST_F(MainLoopTest, ConfigurationScreenThenTheListInTheNewOrder) {
  Keys({key::F9});
  keys.PushChar('\x1b');
  Loop();
  EXPECT_EQ(env.ListNames(), "\\DOS \\UTIL");
  s.SortCriterion = 2;  // as if chosen on the configuration screen
  Keys({key::Down, key::F9});
  keys.PushChar('\x1b');
  Loop();
  EXPECT_EQ(env.ListNames(), "\\UTIL \\DOS");
  EXPECT_EQ(env.Row(2).substr(0, 9), "Directory");
  EXPECT_EQ(env.TopMessage(), "Directory: \\");
  EXPECT_EQ(env.BottomLine(), "Press F1 for help");
  EXPECT_EQ(s.TopRecNb, 1);
}

TEST_F(MainLoopTest, ShellKeysRunInTheSelectedDirectoryAndRepaint) {
  Keys({key::Down, key::F10, key::ShiftF10});
  Loop();
  EXPECT_EQ(env.interp.lines,
            (std::vector<std::string>{"C:", "CD \\UTIL", "XSHELL.BAT", "C:", "C:", "CD \\UTIL",
                                      "<interactive>", "C:"}));
  EXPECT_EQ(env.Row(3), kDosRow);
  EXPECT_EQ(env.Row(4), kUtilRow);
  EXPECT_EQ(env.Row(2).substr(0, 9), "Directory");
  EXPECT_EQ(env.BottomLine(), "Press F1 for help");
  EXPECT_EQ(env.TopMessage(), "Directory: \\");
}

// Sets the clock one second on at every poll and never hands out a key; after `idles` waits
// the script ends.
class TickingKeyboard : public Keyboard {
 public:
  TickingKeyboard(FixedClock& clock, int idles) : clock_(clock), idles_(idles) {}
  std::string Poll() override {
    ++polls;
    clock_.Set({12, 0, polls % 60});
    return "";
  }
  // With a count of 3 the first three waits return and the fourth throws.
  void Idle(int) override {
    if (--idles_ < 0) throw KeysExhausted();
  }
  int polls = 0;

 private:
  FixedClock& clock_;
  int idles_;
};

TEST(MainLoopClockTest, TopLineClockIsRepaintedOnEveryPass) {
  TestEnv env(ExampleDos());
  TickingKeyboard kbd(env.clock, 3);
  // This state takes kbd in place of env's own keyboard but shares env's clock, so the time that
  // kbd sets is the time the top line shows.
  State s(Services{env.screen, kbd, env.clock, *env.dos, env.interp});
  CreateFixedTables(s);
  ReadData(s);
  CreateSizedTables(s);
  s.SortCriterion = 1;
  s.FileMask = s.DirMask;
  EXPECT_THROW(ProcessControl(s), KeysExhausted);
  char want[16];
  // Poll moves the clock after the pass has painted the top line. If the run ended at poll 5, the
  // clock would stand at 12:00:05 with 12:00:04, set by poll 4, still on the screen.
  std::snprintf(want, sizeof want, "12:00:%02d", (kbd.polls - 1) % 60);
  EXPECT_EQ(env.Row(1).substr(70, 8), want);
}

// The example drive, where listing one directory or saving a file runs out of memory.
class StarvedDos : public MemoryDos {
 public:
  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) override {
    if (!starvedDir.empty() && spec.starts_with(starvedDir)) throw std::bad_alloc();
    return MemoryDos::FindFirst(spec, attr, rec);
  }
  bool ReplaceFile(std::string_view path, std::string_view bytes, std::string& why) override {
    if (starvedSave) throw std::bad_alloc();
    return MemoryDos::ReplaceFile(path, bytes, why);
  }
  std::string starvedDir;
  bool starvedSave = false;
};

// Memory that runs out anywhere in the run, in the scan or in the key loop after it, ends the
// run with the tables report of what the tables hold, on a cleared screen, with exit code 1.
TEST(MainLoopMemoryTest, AWantOfMemoryAnywhereEndsWithTheTablesReport) {
  const struct {
    const char* where;
    const char* starvedDir;
    bool starvedSave;
    std::vector<int> keys;
    const char* report;
  } cases[] = {
      {"listing \\DOS\\BIN", "C:\\DOS\\BIN\\", false, {},
       "Not enough memory for tables of 4 entries and 6 paths"},
      {"saving the configuration", "", true, {key::F9, key::F2},
       "Not enough memory for tables of 4 entries and 7 paths"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    auto dos = ExampleDos<StarvedDos>();
    dos->SetContent("C:\\TALVENO.CFG", "1.1\r\n\"\",0\r\n7,0\r\n0,7\r\n7,0\r\n7,0\r\n14,0\r\n"
                                         "7,0\r\n7,0\r\n7,0\r\n7,0\r\n1\r\n\x1a");
    dos->starvedDir = c.starvedDir;
    dos->starvedSave = c.starvedSave;
    TestEnv env(std::move(dos));
    UserKeyboard keys;
    for (int k : c.keys) keys.PushExt(k);
    State s(Services{env.screen, keys, env.clock, *env.dos, env.interp});
    EXPECT_EQ(env.Run([&] { Talveno(s, ""); }), 1);
    EXPECT_EQ(env.Row(1), PadRight(c.report, 80));
    EXPECT_EQ(env.Row(2), PadRight("TALVENO aborted", 80));
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(env.Row(row), std::string(80, ' ')) << row;
  }
}

}  // namespace
}  // namespace talveno::testing
