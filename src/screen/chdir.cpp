// Not built yet: placeholders so the program links while this unit is written.
#include "screen/chdir.h"

#include <stdexcept>

namespace talveno {
void F2ChangeFileMask(State&) { throw std::logic_error("F2ChangeFileMask not built yet"); }
void ShF2ParentFileMask(State&) { throw std::logic_error("ShF2ParentFileMask not built yet"); }

}  // namespace talveno
