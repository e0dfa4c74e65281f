// Not built yet: placeholders so the program links while this unit is written.
#include "drvinfo/drvinfo.h"

#include <stdexcept>

namespace talveno {
void DirFetch(State&, const std::string&, const std::string&, std::vector<std::string>&, std::vector<FileInfoRec>&, int&) { throw std::logic_error("DirFetch not built yet"); }
void DiskCapacity(State&) { throw std::logic_error("DiskCapacity not built yet"); }
void GetStartDrv(State&) { throw std::logic_error("GetStartDrv not built yet"); }
void GetStartDir(State&) { throw std::logic_error("GetStartDir not built yet"); }
void DecodeDosDate(std::uint16_t, FileInfoRec&) { throw std::logic_error("DecodeDosDate not built yet"); }
void DecodeDosTime(std::uint16_t, FileInfoRec&) { throw std::logic_error("DecodeDosTime not built yet"); }
std::string AttrLetters(std::uint8_t) { throw std::logic_error("AttrLetters not built yet"); }

}  // namespace talveno
