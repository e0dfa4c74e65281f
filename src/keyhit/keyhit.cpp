// The module KEYHIT: reading the keyboard, with the top line's clock kept while it waits.
#include "keyhit/keyhit.h"

#include "screen/lines.h"

namespace talveno {

void KeyHit(State& s, int& KeyPressed, std::string& KeyChr1, std::string& KeyChr2) {
  s.CurrentModule = "KeyHit";
  const std::string k = s.Kbd.Poll();
  KeyChr1.assign(k, 0, 1);  // in place, as it runs once per scanned directory
  switch (k.size()) {
    case 0:
      KeyPressed = 0;
      break;
    case 1:
      KeyPressed = -1;
      KeyChr2.assign(1, '\0');
      break;
    default:
      KeyPressed = -1;
      KeyChr2.assign(k, 1, 1);
      break;
  }
}

void IdleWait(State& s) {
  // Short enough that the top line's clock visibly changes every second.
  s.Kbd.Idle(50);
}

void AwaitKey(State& s) {
  for (;;) {
    OtptTopLine(s);
    KeyHit(s, s.KeyPressed, s.KeyChr1, s.KeyChr2);
    if (s.KeyPressed) return;
    IdleWait(s);
  }
}

}  // namespace talveno
