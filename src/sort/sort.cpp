// Not built yet: placeholders so the program links while this unit is written.
#include "sort/sort.h"

#include <stdexcept>

namespace talveno {
void SortControl(State&) { throw std::logic_error("SortControl not built yet"); }
void SortByScrollName(State&) { throw std::logic_error("SortByScrollName not built yet"); }
void SortByScrollDate(State&) { throw std::logic_error("SortByScrollDate not built yet"); }
void SortByScrollPctNb(State&) { throw std::logic_error("SortByScrollPctNb not built yet"); }

}  // namespace talveno
