// The main program's start-up sequence, and the program's tables made and grown.
#include "control/startup.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "config/cfgfile.h"
#include "config/cfgscreen.h"
#include "config/colors.h"
#include "control/ends.h"
#include "control/mainloop.h"
#include "drvinfo/drvinfo.h"
#include "parsecmd/parsecmd.h"
#include "screen/lines.h"

namespace talveno {

namespace {
// The configuration file is a dozen short lines; more than this is not read.
constexpr std::size_t kConfigReadLimit = 64 * 1024;
}  // namespace

void CreateFixedTables(State& s) {
  const auto sw = static_cast<std::size_t>(s.MaxNbSw) + 1;
  s.SwText.assign(sw, "");
  s.SwValid.assign(sw, "");
  s.SwNm.assign(sw, "");
  s.OtptMapRow.fill(Fixed<80>());
  s.ColorTable.assign(static_cast<std::size_t>(s.NbColors) + 1, ColorItem{});
  s.ColorTableCfg.assign(static_cast<std::size_t>(s.NbColors) + 1, ColorItem{});
  s.SortNames.assign(static_cast<std::size_t>(s.NbSortCrit) + 1, Fixed<30>());
}

void ReadData(State& s) {
  s.CurrentModule = "ReadData";
  for (int n = 1; n <= s.NbColors; ++n) {
    const BuiltinColorItem& b = kBuiltinColors[static_cast<std::size_t>(n - 1)];
    ColorItem& c = s.ColorTable[static_cast<std::size_t>(n)];
    c.Row = b.Row;
    c.Col = b.Col;
    c.Fg = b.Fg;
    c.Bg = b.Bg;
    c.Label = b.Label;
    c.MarkRow = b.MarkRow;
    c.MarkCol = b.MarkCol;
  }
  for (int n = 1; n <= s.MaxNbSw; ++n)
    s.SwNm[static_cast<std::size_t>(n)] = std::string(kBuiltinSwitchNames[static_cast<std::size_t>(n - 1)]);
  for (int n = 1; n <= s.NbSortCrit; ++n)
    s.SortNames[static_cast<std::size_t>(n)] = kBuiltinSortNames[static_cast<std::size_t>(n - 1)];
}

namespace {

// The directory table back to row 0 alone, the memory of the last tree given back.
void EmptyDirTable(State& s) {
  auto empty = [](auto& column) { std::remove_reference_t<decltype(column)>(1).swap(column); };
  empty(s.DirParent);
  empty(s.DirBytes);
  empty(s.DirDate);
  empty(s.DirTime);
  empty(s.DirAttr);
  empty(s.DirFileCnt);
  empty(s.DirSubCnt);
  empty(s.DirPctUsed);
  empty(s.DirPctDisk);
  empty(s.DirNm);
}

}  // namespace

void CreateSizedTables(State& s) {
  s.FetchNm.assign(1, ShortText<12>());
  s.FetchInfo.assign(1, FileInfoRec{});
  s.FileNm.assign(1, Fixed<12>());
  s.FileSize.assign(1, 0);
  s.FileDate.assign(1, Fixed<8>());
  s.FileTime.assign(1, Fixed<8>());
  s.FileAttr.assign(1, Fixed<6>());
  s.FileLink.assign(1, FileLinkId{});
  s.SlcdDir.assign(1, SlcdDirRec{});
  EmptyDirTable(s);
}

void TablesOutOfMemory(State& s, long long entries, long long paths) {
  // At least the largest listing and the rows held; the root is a path of every tree, also
  // while it is listed before its row is made.
  entries = std::max(entries, static_cast<long long>(s.FetchNm.size()) - 1);
  paths = std::max({paths, static_cast<long long>(s.DirParent.size()) - 1, 1LL});
  s.Scr.Color(7, 0);
  s.Scr.Cls();
  s.Scr.PrintLine("Not enough memory for tables of" + NumberItem(entries) + "entries and" +
                  NumberItem(paths) + "paths");
  s.Scr.PrintLine("TALVENO aborted");
  EndProgram(1);
}

namespace {

// Every column of `columns` grown to hold element `last`; out of memory ends the run with the
// tables report of `entries` and `paths`.
template <typename... Column>
void GrowColumns(State& s, int last, long long entries, long long paths, Column&... columns) {
  const auto n = static_cast<std::size_t>(last) + 1;
  if ((... && (columns.size() >= n))) return;
  try {
    (..., (columns.size() < n ? columns.resize(n) : void()));
  } catch (const std::bad_alloc&) {
    TablesOutOfMemory(s, entries, paths);
  }
}

}  // namespace

void GrowWalkTables(State& s, int rows) {
  GrowColumns(s, rows, 0, rows, s.DirParent, s.DirBytes, s.DirDate, s.DirTime, s.DirAttr,
              s.DirFileCnt, s.DirNm);
}

void GrowPathTables(State& s, int rows) {
  GrowWalkTables(s, rows);
  GrowColumns(s, rows, 0, rows, s.DirSubCnt, s.DirPctUsed, s.DirPctDisk);
}

void GrowFetchTables(State& s, std::vector<ShortText<12>>& names, std::vector<FileInfoRec>& infos,
                     int entries) {
  GrowColumns(s, entries, entries, s.DirCnt, names, infos);
}

void GrowFileTables(State& s, int entries) {
  GrowColumns(s, entries, entries, s.DirCnt, s.FileNm, s.FileSize,
              s.FileDate, s.FileTime, s.FileAttr, s.FileLink);
}

void GrowListTable(State& s, int records) {
  GrowColumns(s, records, records, s.DirTotal, s.SlcdDir);
}

void Initialization(State& s) {
  s.CurrentModule = "Initialization";
  s.CurrPath.clear();
  EmptyDirTable(s);
}

void InitialScreen(State& s) {
  s.CurrentModule = "InitialScreen";
  s.Scr.Cls();
  OtptTopLine(s);
  OtptColHeads(s);
  OtptBottomLine(s);
}

void Talveno(State& s, std::string_view commandTail) {
  // Step 1: the scalar settings hold their defaults from the State's construction.
  CreateFixedTables(s);
  s.CurrentModule = "TALVENO";
  ReadData(s);

  ParseCommandLine(s, commandTail);
  s.CurrentModule = "TALVENO";
  if (s.CmdLen > 0) {
    EditCommandLine(s);
    s.CurrentModule = "TALVENO";
    ImplementSwitches(s);
    s.CurrentModule = "TALVENO";
    if (s.SwOK == s.NoTxt) {
      s.Scr.PrintLine("TALVENO aborted");
      EndProgram(2);
    }
  }

  // Memory that runs out anywhere in the run (the tables, the listings a scan keeps, the
  // screens) ends it with the tables report.
  try {
    CreateSizedTables(s);

    GetStartDrv(s);
    GetStartDir(s);
    s.CurrentModule = "TALVENO";

    s.SortCriterion = 1;
    s.FileMask = s.DirMask;
    s.SlcdDrv = s.StartDrv;

    // The error trap is armed for this one opening only.
    const int trap =
        s.DosSvc.ReadConfigFile(s.StartPath + "talveno.cfg", kConfigReadLimit, s.CfgContents);
    if (trap != 0)
      ErrorHandler(s, trap);
    else
      s.CfgOpen = true;

    if (s.CfgMissing == s.YesTxt || s.CFSw == s.YesTxt) {
      s.CfgOpen = false;
      s.CfgContents.clear();
      s.ConfigVersion = 1.1f;
      ConfigControl(s);
    } else {
      ReadConfig(s);
      s.CurrentModule = "TALVENO";
      s.CfgOpen = false;
      EditConfigFile(s);
    }

    s.CurrentModule = "TALVENO";
    ProcessControl(s);
  } catch (const std::bad_alloc&) {
    TablesOutOfMemory(s, 0, s.DirCnt);
  }
}

}  // namespace talveno
