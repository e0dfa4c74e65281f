// The directory list sort.
#pragma once

#include "control/state.h"

namespace talveno {

void SortControl(State& s);
void SortByScrollName(State& s);
void SortByScrollDate(State& s);
void SortByScrollPctNb(State& s);

}  // namespace talveno
