// The module SHELLOUT: the command shell in the selected directory.
#include "shellout/shellout.h"

#include "scan/scan.h"
#include "keyhit/keyhit.h"
#include "screen/dirlist.h"

namespace talveno {

namespace {

// "CD " and the full path of the selected directory. With the bar on a row without a record
// the listed directory is taken instead; when the root alone is listed that is the root.
std::string SelectedDirCmd(const State& s) {
  if (const SlcdDirRec* rec = SelectedRecord(s)) return "CD " + DirPathText(s, rec->DirNb);
  return "CD " + (s.SlcdDirNm.empty() ? std::string("\\") : s.SlcdDirNm);
}

// Waits for any key.
void WaitForKey(State& s) {
  for (;;) {
    KeyHit(s, s.KeyPressed, s.KeyChr1, s.KeyChr2);
    if (s.KeyPressed) return;
    IdleWait(s);
  }
}

}  // namespace

void F10DOSShell(State& s) {
  s.CurrentModule = "F10DOSShell";
  s.ShellCmd = SelectedDirCmd(s);
  s.Scr.Cls();
  s.Interp.Run(s.SlcdDrv);
  // The batch file is written for the directory chosen and does not run in another: where
  // that directory cannot be made current, the interpreter's report stays until a key.
  std::string report;
  if (s.Interp.Run(s.ShellCmd, &report)) {
    s.Interp.Run(s.XShellNm);
  } else {
    s.Scr.PrintLine(report);
    WaitForKey(s);
    s.CurrentModule = "F10DOSShell";
  }
  s.Scr.Cls();
  s.Interp.Run(s.StartDrv);
}

void ShF10DOSShell(State& s) {
  s.CurrentModule = "ShF10DOSShell";
  s.ShellCmd = SelectedDirCmd(s);
  s.Scr.Cls();
  s.Interp.Run(s.SlcdDrv);
  // Where the directory chosen cannot be made current, the interpreter's report stays above
  // the notice: the shell starts in the drive's current directory instead.
  std::string report;
  if (!s.Interp.Run(s.ShellCmd, &report)) s.Scr.PrintLine(report);
  s.Scr.Color(7, 0);
  s.Scr.PrintLine("Type EXIT to return to TALVENO");
  s.Scr.PrintLine();
  s.Interp.Interactive();
  s.Scr.Cls();
  s.Interp.Run(s.StartDrv);
}

}  // namespace talveno
