// The directory list: display records, the composed window rows and their painting.
#pragma once

#include <string>

#include "control/state.h"

namespace talveno {

void MoveSlcdDir(State& s);
void MoveOtptMap(State& s);
void OtptMap(State& s);

// The size text of a byte total (" 512B", " 1K", " 10M", " 10G"; above 99999G " 100T", and
// so on in steps of 1000).
std::string SizeText(float bytes);
// The 6-character percentage text.
std::string PctText(float pct);
// A count right-aligned in 5 characters; counts above 99999 in thousands (K) or millions (M).
std::string CountText(std::int64_t count);

// The record under the highlight bar, or nullptr when the bar stands on a row without one.
const SlcdDirRec* SelectedRecord(const State& s);

}  // namespace talveno
