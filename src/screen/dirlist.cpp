// Not built yet: placeholders so the program links while this unit is written.
#include "screen/dirlist.h"

#include <stdexcept>

namespace talveno {
void MoveSlcdDir(State&) { throw std::logic_error("MoveSlcdDir not built yet"); }
void MoveOtptMap(State&) { throw std::logic_error("MoveOtptMap not built yet"); }
void OtptMap(State&) { throw std::logic_error("OtptMap not built yet"); }
std::string SizeText(float) { throw std::logic_error("SizeText not built yet"); }
std::string PctText(float) { throw std::logic_error("PctText not built yet"); }
std::string CountText(std::int64_t) { throw std::logic_error("CountText not built yet"); }
const SlcdDirRec* SelectedRecord(const State&) { throw std::logic_error("SelectedRecord not built yet"); }

}  // namespace talveno
