// Moving the highlight bar and the list window.
#pragma once

#include "control/state.h"

namespace talveno {

void SlctDown(State& s);
void SlctUp(State& s);
void ScrollDownLine(State& s);
void ScrollUpLine(State& s);
void ScrollDownPage(State& s);
void ScrollUpPage(State& s);

}  // namespace talveno
