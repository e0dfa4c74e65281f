// The terminal-independent parts of the curses terminal: the key table, the colour looks and
// the characters shown, and where its end signals are handled. The terminal itself is tested
// in tmux (tests/e2e/keys_test.sh).
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/terminal.h"
#include "platform/textscreen.h"

namespace talveno {
namespace {

using term::KeyOfBytes;

TEST(TerminalKeys, OrdinaryBytes) {
  EXPECT_EQ(KeyOfBytes("\r"), "\r");
  EXPECT_EQ(KeyOfBytes("\t"), "\t");
  EXPECT_EQ(KeyOfBytes("\x7f"), "\b");
  EXPECT_EQ(KeyOfBytes("\b"), "\b");
  EXPECT_EQ(KeyOfBytes("\x03"), "\x03");
  EXPECT_EQ(KeyOfBytes("\033"), "\033");
  EXPECT_EQ(KeyOfBytes("q"), "q");
  EXPECT_EQ(KeyOfBytes("Q"), "Q");
  EXPECT_EQ(KeyOfBytes(""), "");
}

TEST(TerminalKeys, MeasuredSequences) {
  struct { const char* bytes; int code; } cases[] = {
      {"\033OP", key::F1},          {"\033OQ", key::F2},         {"\033OR", key::F3},
      {"\033[17~", key::F6},        {"\033[21~", key::F10},      {"\033[23~", key::F11},
      {"\033[24~", key::F12},       {"\033[1;2Q", key::ShiftF2}, {"\033[21;2~", key::ShiftF10},
      {"\033[1~", key::Home},       {"\033[4~", key::End},       {"\033OH", key::Home},
      {"\033OF", key::End},         {"\033[1;5H", key::CtrlHome}, {"\033[1;5F", key::CtrlEnd},
      {"\033[5~", key::PgUp},       {"\033[6~", key::PgDn},      {"\033OA", key::Up},
      {"\033OB", key::Down},        {"\033OD", key::Left},       {"\033OC", key::Right},
      {"\033[A", key::Up},          {"\033[2~", key::Ins},       {"\033[3~", key::Del},
      // rxvt and the Linux console
      {"\033[7~", key::Home},       {"\033[7^", key::CtrlHome},  {"\033[8^", key::CtrlEnd},
      {"\033[[A", key::F1},         {"\033[34~", key::ShiftF10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyOfBytes(c.bytes), key::Ext(c.code)) << "bytes ESC" << (c.bytes + 1);
  }
}

TEST(TerminalKeys, KeypadDigitsAreTheirCharacters) {
  EXPECT_EQ(KeyOfBytes("\033Oq"), "1");
  EXPECT_EQ(KeyOfBytes("\033Op"), "0");
  EXPECT_EQ(KeyOfBytes("\033Oy"), "9");
  EXPECT_EQ(KeyOfBytes("\033OM"), "\r");
}

TEST(TerminalKeys, UnknownSequencesAreDroppedWhole) {
  EXPECT_EQ(KeyOfBytes("\033[99~"), "");
  EXPECT_EQ(KeyOfBytes("\033[1;7A"), "");
  EXPECT_EQ(KeyOfBytes("\033OZ"), "");
  EXPECT_EQ(KeyOfBytes("\033["), "");
}

TEST(TerminalKeys, EscWithALetterIsAlt) {
  EXPECT_EQ(KeyOfBytes("\033q"), key::Ext(16));
  EXPECT_EQ(KeyOfBytes("\033X"), key::Ext(45));
  EXPECT_EQ(KeyOfBytes("\033m"), key::Ext(50));
  EXPECT_EQ(KeyOfBytes("\0331"), key::Ext(120));
  EXPECT_EQ(KeyOfBytes("\033 "), "");
}

TEST(TerminalColors, SixteenColoursFollowTheMap) {
  // PC blue 1 is curses 4, PC red 4 is curses 1, PC brown 6 is curses 3.
  EXPECT_EQ(term::LookOf(1, 4, 16), (term::Look{4, 1, false, false}));
  EXPECT_EQ(term::LookOf(6, 3, 16), (term::Look{3, 6, false, false}));
  EXPECT_EQ(term::LookOf(14, 12, 16), (term::Look{11, 9, false, false}));
  EXPECT_EQ(term::LookOf(15, 9, 16), (term::Look{15, 12, false, false}));
}

TEST(TerminalColors, EightColoursUseBoldAndDarkBackgrounds) {
  EXPECT_EQ(term::LookOf(14, 0, 8), (term::Look{3, 0, true, false}));
  EXPECT_EQ(term::LookOf(7, 12, 8), (term::Look{7, 1, false, false}));
}

TEST(TerminalColors, ColourSixteenShowsAsBlack) {
  EXPECT_EQ(term::LookOf(16, 16, 16), (term::Look{0, 0, false, false}));
}

TEST(TerminalColors, WithoutColoursALightBackgroundIsReverse) {
  EXPECT_TRUE(term::LookOf(0, 7, 0).reverse);   // the built-in highlight bar
  EXPECT_FALSE(term::LookOf(7, 0, 0).reverse);  // main text
  EXPECT_TRUE(term::LookOf(1, 14, 0).reverse);
  EXPECT_FALSE(term::LookOf(14, 1, 0).reverse);
  EXPECT_EQ(term::LookOf(7, 0, 0).fg, -1);
}

TEST(TerminalCells, OnlyPrintableAsciiIsShown) {
  EXPECT_EQ(term::Shown('A'), 'A');
  EXPECT_EQ(term::Shown('~'), '~');
  EXPECT_EQ(term::Shown('\0'), ' ');
  EXPECT_EQ(term::Shown('\033'), '?');
  EXPECT_EQ(term::Shown('\x7f'), '?');
  EXPECT_EQ(term::Shown(static_cast<char>(0xC4)), '?');
}

// The screen handed to a command: cleared in cyan on red (3 on 4), a notice in light grey on
// black (7 on 0). Each colour setting shows here as "<fg,bg>".
TEST(TerminalCells, PaintedRowsKeepTheirColoursAndLeaveTheColoursInForce) {
  TextScreen screen;
  screen.Color(3, 4);
  screen.Cls();
  screen.Color(7, 0);
  screen.Print("Type");
  auto seqOf = [](int fg, int bg) {
    return "<" + std::to_string(fg) + "," + std::to_string(bg) + ">";
  };
  const std::string red76(76, ' '), red80(80, ' '), red79(79, ' ');
  // Light grey on black in force, as for the shell's notice: the cleared cells are written.
  EXPECT_EQ(term::PaintedRow(screen, 1, 7, 0, seqOf), "Type<3,4>" + red76 + "<7,0>");
  EXPECT_EQ(term::PaintedRow(screen, 2, 7, 0, seqOf), "<3,4>" + red80 + "<7,0>");
  EXPECT_EQ(term::PaintedRow(screen, 2, 7, 0, seqOf, 79), "<3,4>" + red79 + "<7,0>");
  // The clear's colours in force, as for a batch file: the clear has painted them already.
  EXPECT_EQ(term::PaintedRow(screen, 1, 3, 4, seqOf), "<7,0>Type<3,4>");
  EXPECT_EQ(term::PaintedRow(screen, 2, 3, 4, seqOf), "");
}

// vt100's "clear" is "\E[H\E[J$<50>": written as it is, the delay showed as text.
TEST(TerminalCaps, PaddingIsTakenOutAndOtherTextKept) {
  const struct {
    const char* cap;
    const char* written;
  } cases[] = {
      {"\033[H\033[J$<50>", "\033[H\033[J"},
      {"\033[K$<3>\033[m$<2.5*/>x", "\033[K\033[mx"},
      {"$<5/*>", ""},
      {"$5 $< $<> $<*> $<1.2.3> $<4", "$5 $< $<> $<*> $<1.2.3> $<4"},
      {"\033[?1049l", "\033[?1049l"},
  };
  for (const auto& c : cases) EXPECT_EQ(term::WithoutPadding(c.cap), c.written) << c.cap;
}

// An end signal that another thread takes (a worker of the scan, while the program's thread
// draws) is passed on to the program's thread, which restores the terminal and ends there.
// Here the program's thread holds each signal blocked, so it stays pending on it; handled on
// the worker, the signal would end the process at once.
[[noreturn]] void SignalEachFromAWorker() {
  TextScreen screen;
  CursesTerminal terminal(screen);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_BLOCK, &one, nullptr);
    std::thread worker([sig, one] {
      pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
      pthread_kill(pthread_self(), sig);
    });
    worker.join();
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, sig) != 1) std::_Exit(10 + sig);
    const timespec none{0, 0};
    if (sigtimedwait(&one, nullptr, &none) != sig) std::_Exit(50 + sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  }
  std::_Exit(0);
}

TEST(TerminalSignalsDeathTest, AnotherThreadPassesTheSignalOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SignalEachFromAWorker(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace talveno
