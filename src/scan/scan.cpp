// Not built yet: placeholders so the program links while this unit is written.
#include "scan/scan.h"

#include <stdexcept>

namespace talveno {
void GetDirInfo(State&) { throw std::logic_error("GetDirInfo not built yet"); }
void ProcessDirs(State&) { throw std::logic_error("ProcessDirs not built yet"); }
void SaveDirNames(State&) { throw std::logic_error("SaveDirNames not built yet"); }
void DrvInfo(State&, std::string&, const std::string&, int&) { throw std::logic_error("DrvInfo not built yet"); }
void AssembleThisFileDate(State&, const FileInfoRec&) { throw std::logic_error("AssembleThisFileDate not built yet"); }
void AssembleThisFileTime(State&, const FileInfoRec&) { throw std::logic_error("AssembleThisFileTime not built yet"); }
void GetFileInfo(State&) { throw std::logic_error("GetFileInfo not built yet"); }
void ProcessFiles(State&) { throw std::logic_error("ProcessFiles not built yet"); }
void SumFileSizes(State&) { throw std::logic_error("SumFileSizes not built yet"); }
void ComputeDirSize(State&) { throw std::logic_error("ComputeDirSize not built yet"); }
void ComputePctDisk(State&) { throw std::logic_error("ComputePctDisk not built yet"); }

}  // namespace talveno
