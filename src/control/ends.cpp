// The program's ends: the exit question, the start-up error trap and the DOS error report.
#include "control/ends.h"

#include "keyhit/keyhit.h"
#include "screen/lines.h"

namespace talveno {

// Every way out of the program here goes through this throw, which unwinds to main, where the
// terminal is finished before the code is returned. CaptureDosError only stores the error in the
// state and OtptDOSError prints what is stored, so the capture has to come first.
void EndProgram(int code) { throw ProgramEnd{code}; }

void ExitPgm(State& s) {
  s.CurrentModule = "ExitPgm";
  s.MsgLineTxt = "Y = Exit  ESC = Resume";
  OtptMsgLine(s);
  for (;;) {
    KeyHit(s, s.KeyPressed, s.KeyChr1, s.KeyChr2);
    if (s.KeyPressed && s.KeyChr1 == "\x1b") {
      s.MsgLineTxt = "";
      OtptMsgLine(s);
      return;
    }
    if (s.KeyPressed && s.KeyChr1 == "y") break;
    OtptTopLine(s);
    if (!s.KeyPressed) IdleWait(s);
  }
  s.Scr.Color(7, 0);
  // The drive is switched first, because CD does not change the current drive.
  s.Interp.Run(s.StartDrv);
  s.Interp.Run("CD " + s.StartDir);
  s.Scr.Cls();
  EndProgram(0);
}

void ErrorHandler(State& s, int code) {
  // Talveno puts this name back before it reads the configuration file, so code 53 from that read
  // returns and leads to the configuration screen; under another module name the same code ends
  // the program.
  if (code == 53 && s.CurrentModule == "TALVENO") {
    s.CfgMissing = s.YesTxt;
    return;
  }
  s.Scr.Cls();
  s.Scr.PrintLine("Serious error - Code = " + NumberItem(code));
  s.Scr.PrintLine("Current Module = " + s.CurrentModule);
  EndProgram(1);
}

void CaptureDosError(State& s) {
  const DosError e = s.DosSvc.ExtendedError();
  s.DosErrCode = e.code;
  s.DosErrClass = e.errClass;
  s.DosErrAction = e.action;
}

void OtptDOSError(State& s) {
  s.Scr.PrintLine("with return code " + NumberItem(s.DosErrCode) + ", Error class");
  s.Scr.PrintLine("code " + NumberItem(s.DosErrClass) + ", and recommended");
  s.Scr.PrintLine("action code " + NumberItem(s.DosErrAction) + "in module " + s.CurrentModule);
  EndProgram(1);
}

void TableFull(State& s, const std::string& line1) {
  s.Scr.Color(7, 0);
  s.Scr.Cls();
  s.Scr.PrintLine(line1);
  s.Scr.PrintLine("as explained in TALVENO.DOC");
  s.Scr.PrintLine("TALVENO aborted");
  EndProgram(1);
}

}  // namespace talveno
