// The module KEYHIT: the program's only way of reading the keyboard.
#pragma once

#include <string>

#include "control/state.h"

namespace talveno {

// Takes at most one key without waiting: KeyPressed -1 and KeyChr1 the character (KeyChr2 NUL),
// or KeyChr1 NUL and KeyChr2 the extended code; with no key KeyPressed 0, KeyChr1 empty and
// KeyChr2 unchanged.
void KeyHit(State& s, int& KeyPressed, std::string& KeyChr1, std::string& KeyChr2);

// Waits briefly for input; called by the key loops that wait for the user after a pass that
// found no key, so an idle program does not burn a CPU while its clock still runs.
void IdleWait(State& s);

// Waits for a key with the top line's clock running: paints the top line before every poll
// and idles after each that finds none. The key is left in KeyPressed, KeyChr1 and KeyChr2.
void AwaitKey(State& s);

}  // namespace talveno
