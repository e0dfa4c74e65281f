// A scan of the drive SlcdDrv: the directory pass (the tree walk) and the file pass (sizes,
// counts and percentages).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "control/state.h"

namespace talveno {

// --- The tree walk ---
void GetDirInfo(State& s);
// Lists directory CurrDirNb, whose path the caller put in CurrPath, and records its
// sub-directories; `found` is storage for the listing, used again from directory to directory.
void ProcessDirs(State& s, DirSubDirs& found);
void SaveDirNames(State& s);
// Lists one directory into the file table; `drive` set to "C:" when empty. `dirsOnly`: only
// its directories go into the table, all that the tree walk looks at there, so that the files
// of a large directory take no room in it.
void DrvInfo(State& s, std::string& drive, const std::string& path, int& fileCnt,
             bool dirsOnly = false);
void AssembleThisFileDate(State& s, const FileInfoRec& info);
void AssembleThisFileTime(State& s, const FileInfoRec& info);

// --- The directory table's paths, formed from the parents' indexes and the list names ---
// The full path of row `dir`: "\" for the root, such as \DOS\BIN below it.
std::string DirPathText(const State& s, int dir);
// The full path of row `dir`'s parent: empty for the root, "\" for the root's children.
std::string DirParentPathText(const State& s, int dir);
// The row whose full path is exactly `path`; 0 for the empty text (the root's parent) and -1
// when no row has that path. Relies on the walk's order: DirParent never decreases by row.
int DirNbOfPath(const State& s, std::string_view path);
// The rows whose parent is row `parent` (0: the root alone), as [first, end).
std::pair<int, int> ChildRows(const State& s, int parent);

// --- Sizes, counts and percentages ---
void GetFileInfo(State& s);
// Sums the files of directory CurrDirNb, whose path the caller put in CurrPath.
void ProcessFiles(State& s);
void SumFileSizes(State& s);
void ComputeDirSize(State& s);
void ComputePctDisk(State& s);

}  // namespace talveno
