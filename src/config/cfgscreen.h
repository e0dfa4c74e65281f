// The configuration screen.
#pragma once

#include <string>

#include "control/state.h"

namespace talveno {

void ConfigControl(State& s);
void ConfigControl2(State& s);
void ConfigHoldMsg(State& s);
void OtptConfig(State& s);
void OtptConfigHelp(State& s);
void OtptColorItem(State& s);
void TabEnterConfig(State& s);
// "ConfigColorMod%": steps colour c one step in direction "+" or "-", skipping o and its other
// brightness; returns the new colour and leaves it in c.
int ConfigColorMod(State& s, int& c, int& o, const std::string& direction);
void GetSortCriteria(State& s);

}  // namespace talveno
