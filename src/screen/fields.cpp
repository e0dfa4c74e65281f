// Not built yet: placeholders so the program links while this unit is written.
#include "screen/fields.h"

#include <stdexcept>

namespace talveno {
void GetNewDriveLetter(State&) { throw std::logic_error("GetNewDriveLetter not built yet"); }
void GetNewFileSpec(State&) { throw std::logic_error("GetNewFileSpec not built yet"); }
void SaveNewFileSpec(State&) { throw std::logic_error("SaveNewFileSpec not built yet"); }

}  // namespace talveno
