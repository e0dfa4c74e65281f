// The real text screen and keyboard on a terminal, through ncurses. This is the only unit that
// knows curses. Full-screen mode starts with the first screen operation; until then console
// lines are written to standard output as plain lines.
#pragma once

#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/textscreen.h"

namespace talveno {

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
