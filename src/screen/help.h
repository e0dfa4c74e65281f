// The two help screens.
#pragma once

#include "control/state.h"

namespace talveno {

void ProcessHelp(State& s);
void OtptHelp(State& s);
void OtptHelp2(State& s);

}  // namespace talveno
