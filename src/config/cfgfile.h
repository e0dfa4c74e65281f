// The configuration file "talveno.cfg" in the start-up directory.
#pragma once

#include "control/state.h"

namespace talveno {

// Reads the file opened at start-up (CfgContents) field by field into ConfigVersion,
// ColorTableCfg and SortCriterion.
void ReadConfig(State& s);
// Moves the valid colour pairs of ColorTableCfg into ColorTable.
void EditConfigFile(State& s);
// Writes the colour table and the sort criterion to the file.
void WriteConfig(State& s);
// The file's bytes for the settings in force.
std::string ConfigFileBytes(const State& s);

}  // namespace talveno
