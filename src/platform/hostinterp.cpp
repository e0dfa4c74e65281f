// Not built yet: placeholders so the program links while this unit is written.
#include "platform/hostinterp.h"

#include <stdexcept>

namespace talveno {
HostInterpreter::HostInterpreter(Dos& dos, Presenter* presenter) : dos_(dos), presenter_(presenter) {}
void HostInterpreter::Run(const std::string&) { throw std::logic_error("Run not built yet"); }
void HostInterpreter::Interactive() { throw std::logic_error("Interactive not built yet"); }
}  // namespace talveno
