// A scan of the drive SlcdDrv: the directory pass (the tree walk) and the file pass (sizes,
// counts and percentages).
#pragma once

#include <string>

#include "control/state.h"

namespace talveno {

// --- The tree walk ---
void GetDirInfo(State& s);
void ProcessDirs(State& s);
void SaveDirNames(State& s);
// Lists one directory into the file table; `drive` set to "C:" when empty.
void DrvInfo(State& s, std::string& drive, const std::string& path, int& fileCnt);
void AssembleThisFileDate(State& s, const FileInfoRec& info);
void AssembleThisFileTime(State& s, const FileInfoRec& info);

// --- Sizes, counts and percentages ---
void GetFileInfo(State& s);
void ProcessFiles(State& s);
void SumFileSizes(State& s);
void ComputeDirSize(State& s);
void ComputePctDisk(State& s);

}  // namespace talveno
