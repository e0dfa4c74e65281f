// Not built yet: placeholders so the program links while this unit is written.
#include "config/cfgfile.h"

#include <stdexcept>

namespace talveno {
void ReadConfig(State&) { throw std::logic_error("ReadConfig not built yet"); }
void EditConfigFile(State&) { throw std::logic_error("EditConfigFile not built yet"); }
void WriteConfig(State&) { throw std::logic_error("WriteConfig not built yet"); }
std::string ConfigFileBytes(const State&) { throw std::logic_error("ConfigFileBytes not built yet"); }

}  // namespace talveno
