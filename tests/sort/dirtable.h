// A directory table filled directly, as a scan would leave it, for the tests of the directory
// list, scrolling, the sort, the change of directory and the main loop.
#pragma once

#include <string>

#include "control/startup.h"
#include "control/state.h"
#include "scan/scan.h"
#include "screen/dirlist.h"
#include "sort/sort.h"

namespace talveno::testing {

struct DirFigures {
  float bytes = 0;
  int files = 0;
  int subs = 0;
  float pctUsed = 0;
  float pctDisk = 0;
  std::string date{};  // "93-07-04"
  std::string time{};  // "14:35:58"
  std::string attr{};  // six attribute letters, such as " D    "
};

// Appends directory `path` ("\" for the root, else such as "\DOS\BIN") as row DirTotal + 1;
// its parent must be in the table already, and the rows must come in the walk's order (by
// parent row, siblings side by side). Returns the row.
inline int AddDir(State& s, const std::string& path, const DirFigures& f = {}) {
  const int i = ++s.DirTotal;
  const auto ii = static_cast<std::size_t>(i);
  GrowPathTables(s, i);
  if (path == "\\") {
    s.DirNm[ii] = "\\";
    s.DirParent[ii] = 0;
  } else {
    const std::size_t cut = path.rfind('\\');
    s.DirNm[ii] = path.substr(cut);
    const std::string parent = cut == 0 ? "\\" : path.substr(0, cut);
    for (int p = 1; p < i; ++p)
      if (DirPathText(s, p) == parent) s.DirParent[ii] = p;
  }
  s.DirBytes[ii] = f.bytes;
  s.DirFileCnt[ii] = f.files;
  s.DirSubCnt[ii] = f.subs;
  s.DirPctUsed[ii] = f.pctUsed;
  s.DirPctDisk[ii] = f.pctDisk;
  s.DirDate[ii] = f.date;
  s.DirTime[ii] = f.time;
  s.DirAttr[ii] = f.attr.empty() && path != "\\" ? " D    " : f.attr;
  s.DirCnt = s.DirTotal;
  return i;
}

// Lists directory `dir` as a scan or F2 leaves it: sorted, from record 1, bar on row 3.
inline void ShowList(State& s, const std::string& dir) {
  s.SlcdDirNm = dir;
  MoveSlcdDir(s);
  s.CurrRecNb = 1;
  SortControl(s);
  MoveOtptMap(s);
  s.TopLineMsg = "Directory: " + dir;
  s.SlctRow = s.MapFirstRow;
  OtptMap(s);
}

// The root and `n` sub-directories \D01, \D02, ... (sub-directory i holds i files).
inline void AddNumberedDirs(State& s, int n) {
  AddDir(s, "\\", {.subs = n});
  for (int i = 1; i <= n; ++i) {
    std::string name = std::to_string(i);
    if (name.size() < 2) name = "0" + name;
    AddDir(s, "\\D" + name, {.files = i});
  }
}

}  // namespace talveno::testing
