// Descending into the selected directory (F2) and climbing to the parent's list (Shift-F2).
#include "screen/chdir.h"

#include "scan/scan.h"
#include "screen/dirlist.h"
#include "screen/lines.h"
#include "sort/sort.h"

namespace talveno {

namespace {

// The path of the parent of a directory path: "\DOS\UTIL" gives "\DOS", "\DOS" gives "\",
// "\" gives the empty text (the root's parent path), and the empty text stays empty.
std::string ParentPathOf(const std::string& path) {
  if (path.empty() || path == "\\") return {};
  const std::size_t cut = path.rfind('\\');
  if (cut == std::string::npos || cut == 0) return "\\";
  return path.substr(0, cut);
}

// Lists the directory now named by SlcdDirNm from its first record, with the bar on row 3.
// `module` is stored again after each call when the caller asks for it.
void ShowListedDir(State& s, const char* module) {
  auto again = [&] {
    if (module) s.CurrentModule = module;
  };
  MoveSlcdDir(s);
  again();
  s.CurrRecNb = 1;
  SortControl(s);
  again();
  MoveOtptMap(s);
  again();
  s.TopLineMsg = "Directory: " + s.SlcdDirNm;
  s.BottomLineMsg = "Directory Information Displayed";
  OtptTopLine(s);
  again();
  OtptBottomLine(s);
  again();
  s.SlctRow = s.MapFirstRow;
  OtptMap(s);
  again();
}

}  // namespace

void F2ChangeFileMask(State& s) {
  s.CurrentModule = "F2ChangeFileMask";
  // The bar on a row without a record selects nothing to descend into.
  const SlcdDirRec* rec = SelectedRecord(s);
  if (!rec || ReadNumber(rec->DirsTxt.str()) == 0) return;
  s.SlcdDirNm = DirPathText(s, rec->DirNb);
  ShowListedDir(s, nullptr);
}

void ShF2ParentFileMask(State& s) {
  s.CurrentModule = "ShF2ParentFileMask";
  // Every record's parent is the listed directory, so climbing from the listed directory
  // itself gives the same list when the bar stands on a row without a record.
  if (const SlcdDirRec* rec = SelectedRecord(s))
    s.SlcdDirNm = DirParentPathText(s, rec->ParentNb);
  else
    s.SlcdDirNm = ParentPathOf(s.SlcdDirNm);
  ShowListedDir(s, "ShF2ParentFileMask");
}

}  // namespace talveno
