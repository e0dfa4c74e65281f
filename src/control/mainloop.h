// The main key loop and its dispatch.
#pragma once

#include "control/state.h"

namespace talveno {

// The program's only event loop: ProcessControl2, then keys forever. Never returns.
void ProcessControl(State& s);
// Scans the drive and paints the first list.
void ProcessControl2(State& s);
// Serves the key held in KeyChr1/KeyChr2 by the main loop's two key tables.
void DispatchMainKey(State& s);

}  // namespace talveno
