// The Drive Letter and File Spec field editors of the configuration screen.
#pragma once

#include "control/state.h"

namespace talveno {

// One key (in KeyChr1) for the Drive Letter field.
void GetNewDriveLetter(State& s);
// One key (in KeyChr1) for the File Spec field.
void GetNewFileSpec(State& s);
// Makes NewFSp the file mask when it is not empty.
void SaveNewFileSpec(State& s);

}  // namespace talveno
