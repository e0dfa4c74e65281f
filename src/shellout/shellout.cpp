// Not built yet: placeholders so the program links while this unit is written.
#include "shellout/shellout.h"

#include <stdexcept>

namespace talveno {
void F10DOSShell(State&) { throw std::logic_error("F10DOSShell not built yet"); }
void ShF10DOSShell(State&) { throw std::logic_error("ShF10DOSShell not built yet"); }

}  // namespace talveno
