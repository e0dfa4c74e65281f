#include "shellout/shellout.h"

#include "scan/scan.h"
#include "screen/dirlist.h"

namespace talveno {

namespace {

// "CD " and the full path of the selected directory. With the bar on a row without a record
// the listed directory is taken instead; when the root alone is listed that is the root.
std::string SelectedDirCmd(const State& s) {
  if (const SlcdDirRec* rec = SelectedRecord(s)) return "CD " + DirPathText(s, rec->DirNb);
  return "CD " + (s.SlcdDirNm.empty() ? std::string("\\") : s.SlcdDirNm);
}

}  // namespace

void F10DOSShell(State& s) {
  s.CurrentModule = "F10DOSShell";
  s.ShellCmd = SelectedDirCmd(s);
  s.Scr.Cls();
  s.Interp.Run(s.SlcdDrv);
  s.Interp.Run(s.ShellCmd);
  s.Interp.Run(s.XShellNm);
  s.Scr.Cls();
  s.Interp.Run(s.StartDrv);
}

void ShF10DOSShell(State& s) {
  s.CurrentModule = "ShF10DOSShell";
  s.ShellCmd = SelectedDirCmd(s);
  s.Scr.Cls();
  s.Interp.Run(s.SlcdDrv);
  s.Interp.Run(s.ShellCmd);
  s.Scr.Color(7, 0);
  s.Scr.PrintLine("Type EXIT to return to TALVENO");
  s.Scr.PrintLine();
  s.Interp.Interactive();
  s.Scr.Cls();
  s.Interp.Run(s.StartDrv);
}

}  // namespace talveno
