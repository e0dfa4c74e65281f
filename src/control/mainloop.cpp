// Not built yet: placeholders so the program links while this unit is written.
#include "control/mainloop.h"

#include <stdexcept>

namespace talveno {
void ProcessControl(State&) { throw std::logic_error("ProcessControl not built yet"); }
void ProcessControl2(State&) { throw std::logic_error("ProcessControl2 not built yet"); }
void DispatchMainKey(State&) { throw std::logic_error("DispatchMainKey not built yet"); }

}  // namespace talveno
