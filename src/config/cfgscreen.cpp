// Not built yet: placeholders so the program links while this unit is written.
#include "config/cfgscreen.h"

#include <stdexcept>

namespace talveno {
void ConfigControl(State&) { throw std::logic_error("ConfigControl not built yet"); }
void ConfigControl2(State&) { throw std::logic_error("ConfigControl2 not built yet"); }
void ConfigHoldMsg(State&) { throw std::logic_error("ConfigHoldMsg not built yet"); }
void OtptConfig(State&) { throw std::logic_error("OtptConfig not built yet"); }
void OtptConfigHelp(State&) { throw std::logic_error("OtptConfigHelp not built yet"); }
void OtptColorItem(State&) { throw std::logic_error("OtptColorItem not built yet"); }
void TabEnterConfig(State&) { throw std::logic_error("TabEnterConfig not built yet"); }
int ConfigColorMod(State&, int&, int&, const std::string&) { throw std::logic_error("ConfigColorMod not built yet"); }
void GetSortCriteria(State&) { throw std::logic_error("GetSortCriteria not built yet"); }

}  // namespace talveno
