// The module SHELLOUT: the command shell in the selected directory.
#pragma once

#include "control/state.h"

namespace talveno {

// Runs XSHELL.BAT in the selected directory.
void F10DOSShell(State& s);
// Runs the interactive command interpreter in the selected directory.
void ShF10DOSShell(State& s);

}  // namespace talveno
