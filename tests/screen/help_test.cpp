/*
 * Checks the two help pages: their text, position and colours, the keys that turn or leave them,
 * and the clock that runs while they wait. Most tests queue all keys first, run ProcessHelp to its
 * end and then inspect the screen, which works because the page stays painted after the return.
 * The clock test uses its own keyboard, which moves the time on as it is polled.
 */
#include <gtest/gtest.h>

#include "control/startup.h"
#include "screen/help.h"
#include "screen/lines.h"
#include "support/testenv.h"

namespace talveno::testing {
namespace {

const char* const kPage1[] = {
    "F1            Help screen",
    "F2            Select directory",
    "Shift-F2      Select parent directory",
    "F3            Exit",
    "F6            Toggle between % Used and % Total Space",
    "F7            Scroll up one full page",
    "F8            Scroll down one full page",
    "F9            Modify configuration",
    "F10           Execute XSHELL.BAT (Your DOS shell program)",
    "Shift-F10     Shell exit to DOS command line",
    "F12           Exit",
};
const char* const kPage2[] = {
    "Page Down     Scroll down one full page",
    "Page Up       Scroll up one full page",
    "Up Arrow      Move selection bar up one line",
    "Down Arrow    Move selection bar down one line",
    "ESC           Exit",
    "Q             Exit",
    "Home          Move selection bar to first line on screen",
    "End           Move selection bar to last line on screen",
    "Ctrl-Home     Move selection bar to first directory entry",
    "Ctrl-End      Move selection bar to last directory entry",
    "H             Help",
    "R             Re-read directory and file information",
};

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Prepare();
    // Distinct colours, so each paint shows whose colours it used.
    env.s.ColorTable[State::ColorTopBotLine].Fg = 15;
    env.s.ColorTable[State::ColorTopBotLine].Bg = 1;
    env.s.ColorTable[State::ColorHelpText].Fg = 2;
    env.s.ColorTable[State::ColorHelpText].Bg = 4;
    env.s.TopLineMsg = "Directory: \\DOS";
    env.s.BottomLineMsg = "Press F1 for help";
    OtptTopLine(env.s);  // as the main loop leaves it before serving a key
  }
  // Checks that `texts` stand at column 7 from `firstRow` in fg on bg, on a screen cleared in
  // the top line's colours.
  template <std::size_t N>
  void ExpectPage(const char* const (&texts)[N], int firstRow, int fg, int bg) {
    // Rows without a help line are compared too, as 80 blanks, so leftovers from another page
    // would show. With `firstRow` 4, row 4 takes texts[0] and row 15 takes texts[11], the last
    // line of the second page.
    for (int row = 2; row <= 24; ++row) {
      const int i = row - firstRow;
      const std::string text = i >= 0 && i < static_cast<int>(N) ? texts[i] : "";
      EXPECT_EQ(env.Row(row), PadRight(std::string(6, ' ') + text, 80)) << row;
      // Columns 1 and 80 lie outside the text and must keep the background of the cleared screen,
      // while the text cells carry `bg`.
      EXPECT_EQ(env.screen.At(row, 1).bg, 1) << row;
      EXPECT_EQ(env.screen.At(row, 80).bg, 1) << row;
      if (!text.empty()) {
        EXPECT_EQ(env.screen.At(row, 7).fg, fg) << row;
        EXPECT_EQ(env.screen.At(row, 7).bg, bg) << row;
        // Text starts at column 7, so its last character is at 6 + size: the 18 characters of the
        // F3 line end at column 24.
        EXPECT_EQ(env.screen.At(row, 6 + static_cast<int>(text.size())).bg, bg) << row;
      }
    }
    EXPECT_EQ(env.Row(1).substr(14, 11), "Help Screen");
  }
  TestEnv env;
};

TEST_F(HelpTest, FirstPageInTheHelpTextColours) {
  env.keys.PushChar('x');
  EXPECT_EQ(env.Run([&] { ProcessHelp(env.s); }), -1);
  ExpectPage(kPage1, 3, 2, 4);
  EXPECT_EQ(env.BottomLine(), "Press F1 for next help screen");
  // The messages are back; nothing is repainted on leaving.
  EXPECT_EQ(env.s.TopLineMsg.Trimmed(), "Directory: \\DOS");
  // Only the state has its old message again; row 25 still shows the help prompt checked above.
  EXPECT_EQ(env.s.BottomLineMsg.Trimmed(), "Press F1 for help");
}

TEST_F(HelpTest, F1ShowsTheSecondPageAlwaysInYellowOnBlack) {
  env.keys.PushExt(key::F1);
  // The first F1 turns the page; the further ones are read but stay on the second page until 'x'
  // leaves it.
  env.keys.PushExt(key::F1);
  env.keys.PushExt(key::F1);
  env.keys.PushChar('x');
  EXPECT_EQ(env.Run([&] { ProcessHelp(env.s); }), -1);
  ExpectPage(kPage2, 4, 14, 0);
  EXPECT_EQ(env.BottomLine(), "Press any key to return");
  EXPECT_TRUE(env.keys.Empty());
  // OtptTopLine records its own name here, so this value also shows that the top line was not
  // painted after the last key was read.
  EXPECT_EQ(env.s.CurrentModule, "KeyHit");
}

TEST_F(HelpTest, AnyOtherKeyLeavesFromEitherPage) {
  const std::string keys[] = {"\x1b", "q", "h", "\r", key::Ext(key::Up), key::Ext(key::F2),
                              key::Ext(key::F10)};
  for (bool page2 : {false, true})
    for (const std::string& k : keys) {
      if (page2) env.keys.PushExt(key::F1);
      env.keys.Push(k);
      // If leaving the help took more than one key, this one would be gone and the queue empty.
      env.keys.PushChar('z');  // left for the caller
      EXPECT_EQ(env.Run([&] { ProcessHelp(env.s); }), -1);
      EXPECT_FALSE(env.keys.Empty()) << static_cast<int>(k.back());
      // Takes the 'z' out, so the next round starts with an empty queue.
      env.keys.Poll();
      EXPECT_EQ(env.s.TopLineMsg.Trimmed(), "Directory: \\DOS");
      EXPECT_EQ(env.s.BottomLineMsg.Trimmed(), "Press F1 for help");
    }
}

// Sets the clock one second on at every poll; hands out `key` at poll `at`.
class TickingKeyboard : public Keyboard {
 public:
  TickingKeyboard(FixedClock& clock, int at, std::string key)
      : clock_(clock), at_(at), key_(std::move(key)) {}
  // The clock moves before the key is handed out, so poll n leaves the time at 12:00:n. The key
  // comes once only, and every other poll returns an empty string for no key.
  std::string Poll() override {
    ++polls_;
    clock_.Set({12, 0, polls_});
    return polls_ == at_ ? key_ : "";
  }
  // Counts the call without sleeping, so the test takes no real time.
  void Idle(int) override { ++idles_; }
  int idles_ = 0;

 private:
  FixedClock& clock_;
  int at_;
  std::string key_;
  int polls_ = 0;
};

TEST(HelpClockTest, ClockRunsAndTheLoopIdlesWhileAPageWaits) {
  TestEnv env;
  TickingKeyboard kbd(env.clock, 5, "q");
  // This State reads `kbd` instead of the environment's key queue but shares its clock, so the
  // ticks reach the top line. It has not been through env.Prepare(), hence the two set-up calls
  // before ProcessHelp.
  State s(Services{env.screen, kbd, env.clock, *env.dos, env.interp});
  CreateFixedTables(s);
  ReadData(s);
  ProcessHelp(s);
  // The top line was painted after the fourth poll.
  EXPECT_EQ(env.Row(1).substr(70, 8), "12:00:04");
  // Polls 1 to 4 bring no key and idle once each; the fifth brings "q" and ends the wait without
  // idling.
  EXPECT_EQ(kbd.idles_, 4);
}

}  // namespace
}  // namespace talveno::testing
