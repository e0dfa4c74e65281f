// The four fixed screen lines: top line (row 1), column headings (row 2), message line (row 24)
// and bottom line (row 25).
#pragma once

#include <string_view>

#include "control/state.h"

namespace talveno {

void OtptTopLine(State& s);
void OtptColHeads(State& s);
void OtptMsgLine(State& s);
void OtptBottomLine(State& s);
// Shows FileNm(fileIndex) at row 25 from column 31.
void OtptCurrFileNm(State& s, int fileIndex);
// Writes `text` over the 50 blanks of row 25 from column 31, in the colours selected, in one
// write; the cursor is left after the text (the first 50 characters of it).
void OtptField25(State& s, std::string_view text);

}  // namespace talveno
