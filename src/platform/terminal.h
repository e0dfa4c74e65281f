// The real text screen and keyboard on a terminal, through ncurses. This is the only unit that
// knows curses. Full-screen mode starts with the first screen operation; until then console
// lines are written to standard output as plain lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/textscreen.h"

namespace talveno {

// The terminal-independent parts of the presenter and the key decoder, open to tests.
namespace term {

// The PC key for the bytes a terminal sends for one key: "" when they stand for no key the
// program knows (such a sequence is dropped whole), one character for an ordinary key, NUL and
// the extended code for an extended key. A lone ESC is Esc (27); ESC and a letter is the PC's
// Alt form of that letter.
std::string KeyOfBytes(std::string_view bytes);

// How a cell's colours show on a terminal with `colors` colours (0: no colour at all):
// the curses colour numbers (-1 when unused), bold for a bright foreground that the terminal
// can only show by intensity, and reverse video for a light-on-dark bar without colours.
struct Look {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const Look&, const Look&) = default;
};
Look LookOf(int pcFg, int pcBg, int colors);

// What a cell's character shows as: printable ASCII as it is, NUL as a blank, anything else '?'.
char Shown(char c);

// A terminal capability string without its padding ("$<50>", "$<2*/>"): the strings the
// program writes itself, not through curses, would otherwise show it as text.
std::string WithoutPadding(std::string_view cap);

// Row `row` of the cells, up to column `cols`, as plain output that keeps their colours, for the
// normal screen a child command takes over. `seqOf(fg, bg)` is the terminal's setting for PC
// colours fg on bg; a run of cells is preceded by the setting of its colours where it differs
// from the one before. The row starts and ends in the colours in force (`fg` on `bg`), which a
// clear has painted the screen in: blanks in them at its end are not written.
std::string PaintedRow(const TextScreen& screen, int row, int fg, int bg,
                       const std::function<std::string(int, int)>& seqOf,
                       int cols = TextScreen::kCols);

}  // namespace term

class CursesTerminal : public Presenter, public Keyboard {
 public:
  explicit CursesTerminal(TextScreen& screen);
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Presenter
  void Start() override;
  void Console(std::string_view text, bool lineEnd) override;
  void Changed() override;
  void Suspend() override;
  void Resume() override;

  // Keyboard
  std::string Poll() override;
  void Idle(int ms) override;

  // Restores the terminal (normal screen, cursor, modes, colours); when the program was in
  // full-screen mode, prints the final screen's non-blank rows as plain lines.
  void Finish();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace talveno
