// Descending into the selected directory (F2) and climbing to the parent's list (Shift-F2).
#pragma once

#include "control/state.h"

namespace talveno {

void F2ChangeFileMask(State& s);
void ShF2ParentFileMask(State& s);

}  // namespace talveno
