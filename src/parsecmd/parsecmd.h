// The module PARSECMD: the command-line switches /NF:n, /NP:n and /CF.
#pragma once

#include <string_view>

#include "control/state.h"

namespace talveno {

// Cuts the command-line tail into switch texts (SwText 1..NbSw).
void ParseCommandLine(State& s, std::string_view commandTail);
// Judges each switch text (SwValid) and reads the NF and NP values.
void EditCommandLine(State& s);
// Applies the valid switches and prints a report line for each invalid one (SwOK).
void ImplementSwitches(State& s);

}  // namespace talveno
