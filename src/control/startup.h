// The main program's start-up sequence and its three small routines.
#pragma once

#include <string_view>

#include "control/state.h"

namespace talveno {

// The main program: steps 1 to 11 of start-up, then the main key loop, which never returns.
// Ends only by throwing ProgramEnd.
void Talveno(State& s, std::string_view commandTail);

// Step 2: the fixed-size tables.
void CreateFixedTables(State& s);
// Loads the built-in colour items, switch names and sort names.
void ReadData(State& s);
// Step 6: the tables sized by MaxNbFiles and MaxNbPaths.
void CreateSizedTables(State& s);
// Clears the per-directory tables before a re-read.
void Initialization(State& s);
// Clears the screen and paints the top line, the column headings and the bottom line.
void InitialScreen(State& s);

}  // namespace talveno
