#include "control/startup.h"

#include <future>
#include <new>
#include <system_error>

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

void CreateSizedTables(State& s) {
  const auto files = static_cast<std::size_t>(s.MaxNbFiles) + 1;
  const auto paths = static_cast<std::size_t>(s.MaxNbPaths) + 1;
  // The tables are several megabytes of fresh memory, whose first touch costs a page fault
  // per page: the path tables are made on five more threads meanwhile, the three of texts
  // (the largest) one each, the fixed texts and the numbers one each. A failure there is
  // thrown here. Where no thread can be started (a limit on processes), the part is made
  // here when it is waited for.
  auto along = [](auto make) {
    try {
      return std::async(std::launch::async, make);
    } catch (const std::system_error&) {
      return std::async(std::launch::deferred, make);
    }
  };
  std::future<void> parts[] = {
      along([&s, paths] { s.DirParentPath.assign(paths, ""); }),
      along([&s, paths] { s.DirPath.assign(paths, ""); }),
      along([&s, paths] { s.DirNm.assign(paths, ""); }),
      along([&s, paths] {
        s.DirDate.assign(paths, Fixed<8>());
        s.DirTime.assign(paths, Fixed<8>());
        s.DirAttr.assign(paths, Fixed<6>());
      }),
      along([&s, paths] {
        s.DirParent.assign(paths, 0);
        s.DirBytes.assign(paths, 0.0f);
        s.DirFileCnt.assign(paths, 0);
        s.DirSubCnt.assign(paths, 0);
        s.DirPctUsed.assign(paths, 0.0f);
        s.DirPctDisk.assign(paths, 0.0f);
      }),
  };
  s.FetchNm.assign(files, "");
  s.FetchInfo.assign(files, FileInfoRec{});
  s.FileNm.assign(files, Fixed<12>());
  s.FileSize.assign(files, 0);
  s.FileDate.assign(files, Fixed<8>());
  s.FileTime.assign(files, Fixed<8>());
  s.FileAttr.assign(files, Fixed<6>());
  s.FileLink.assign(files, FileLinkId{});
  s.SlcdDir.assign(files, SlcdDirRec{});
  for (std::future<void>& part : parts) part.get();
}

void Initialization(State& s) {
  s.CurrentModule = "Initialization";
  s.CurrPath.clear();
  for (int i = 1; i <= s.MaxNbPaths; ++i) {
    const auto n = static_cast<std::size_t>(i);
    s.DirParentPath[n].clear();
    s.DirPath[n].clear();
    s.DirNm[n].clear();
    s.DirParent[n] = 0;
    s.DirFileCnt[n] = 0;
    s.DirSubCnt[n] = 0;
    s.DirBytes[n] = 0;
    s.DirPctUsed[n] = 0;
    s.DirPctDisk[n] = 0;
    s.DirDate[n] = "";
    s.DirTime[n] = "";
    s.DirAttr[n] = "";
  }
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

  try {
    CreateSizedTables(s);
  } catch (const std::bad_alloc&) {
    s.Scr.PrintLine("Not enough memory for tables of" + NumberItem(s.MaxNbFiles) + "entries and" +
                    NumberItem(s.MaxNbPaths) + "paths");
    EndProgram(1);
  }

  GetStartDrv(s);
  GetStartDir(s);
  s.CurrentModule = "TALVENO";

  s.SortCriterion = 1;
  s.FileMask = s.DirMask;
  s.SlcdDrv = s.StartDrv;

  // The error trap is armed for this one opening only.
  const int trap = s.DosSvc.ReadConfigFile(s.StartPath + "talveno.cfg", kConfigReadLimit, s.CfgContents);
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
}

}  // namespace talveno
