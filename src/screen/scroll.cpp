// Not built yet: placeholders so the program links while this unit is written.
#include "screen/scroll.h"

#include <stdexcept>

namespace talveno {
void SlctDown(State&) { throw std::logic_error("SlctDown not built yet"); }
void SlctUp(State&) { throw std::logic_error("SlctUp not built yet"); }
void ScrollDownLine(State&) { throw std::logic_error("ScrollDownLine not built yet"); }
void ScrollUpLine(State&) { throw std::logic_error("ScrollUpLine not built yet"); }
void ScrollDownPage(State&) { throw std::logic_error("ScrollDownPage not built yet"); }
void ScrollUpPage(State&) { throw std::logic_error("ScrollUpPage not built yet"); }

}  // namespace talveno
