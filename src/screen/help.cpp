// Not built yet: placeholders so the program links while this unit is written.
#include "screen/help.h"

#include <stdexcept>

namespace talveno {
void ProcessHelp(State&) { throw std::logic_error("ProcessHelp not built yet"); }
void OtptHelp(State&) { throw std::logic_error("OtptHelp not built yet"); }
void OtptHelp2(State&) { throw std::logic_error("OtptHelp2 not built yet"); }

}  // namespace talveno
