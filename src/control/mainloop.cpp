// The main key loop and its dispatch.
#include "control/mainloop.h"

#include "config/cfgscreen.h"
#include "control/ends.h"
#include "control/startup.h"
#include "keyhit/keyhit.h"
#include "scan/scan.h"
#include "screen/chdir.h"
#include "screen/dirlist.h"
#include "screen/help.h"
#include "screen/lines.h"
#include "screen/scroll.h"
#include "shellout/shellout.h"
#include "sort/sort.h"

namespace talveno {

namespace {

// Builds the directory list, then waits for keys and serves them one at a time, with separate
// tables for extended and ordinary keys. The handlers share the window held in the state:
// CurrRecNb is set to the record the window is to start from, and SlctRow is the bar's screen row.
// A handler that sets CurrRecNb calls MoveOtptMap before OtptMap; one that only moves the bar
// needs OtptMap alone.
constexpr char kEsc = 27, kEnter = 13;

void PressF1ForHelp(State& s) {
  s.BottomLineMsg = "Press F1 for help";
  OtptBottomLine(s);
}

// Down and Enter: only while a record lies below the bar.
void DownKey(State& s) {
  if (s.NbSlcdRecs >= s.CurrRecNb || s.LastRecRow > s.SlctRow) SlctDown(s);
}

// End and Ctrl-End put the bar on the last filled row; before any list has shown a record
// there is none (LastRecRow 0), and the bar stays on the first row.
void BarToLastRecRow(State& s) {
  s.SlctRow = s.LastRecRow < s.MapFirstRow ? s.MapFirstRow : s.LastRecRow;
  OtptMap(s);
}

// The list rebuilt and shown from its first record; the bar keeps its row.
void RebuildFromFirst(State& s) {
  SortControl(s);
  s.CurrRecNb = 1;
  MoveOtptMap(s);
  OtptMap(s);
}

// Repaints the screen from the state already held; no step here scans the drive again.
void AfterShell(State& s) {
  OtptTopLine(s);
  OtptBottomLine(s);
  OtptColHeads(s);
  OtptMap(s);
  PressF1ForHelp(s);
}

void ExtendedKey(State& s, int code) {
  switch (code) {
    case key::F1:
      ProcessHelp(s);
      s.MsgLineTxt = "";
      OtptMsgLine(s);
      OtptColHeads(s);
      OtptMap(s);
      PressF1ForHelp(s);
      break;
    case key::F2: F2ChangeFileMask(s); break;
    case key::ShiftF2: ShF2ParentFileMask(s); break;
    case key::Up: SlctUp(s); break;
    case key::PgUp:
    case key::F7: ScrollUpPage(s); break;
    case key::PgDn:
    case key::F8: ScrollDownPage(s); break;
    case key::Down: DownKey(s); break;
    case key::F3:
    case key::F12: ExitPgm(s); break;
    case key::F6:
      // The basis is switched before the records are made and sorted again, so that both steps
      // work with the new one.
      s.PctBasisTxt = s.PctBasisTxt == s.PctTotalTxt ? s.PctUsedTxt : s.PctTotalTxt;
      OtptColHeads(s);
      MoveSlcdDir(s);
      RebuildFromFirst(s);
      PressF1ForHelp(s);
      break;
    case key::F9:
      ConfigControl(s);
      OtptTopLine(s);
      RebuildFromFirst(s);
      OtptColHeads(s);
      OtptBottomLine(s);
      PressF1ForHelp(s);
      break;
    case key::F10:
      F10DOSShell(s);
      AfterShell(s);
      break;
    case key::ShiftF10:
      ShF10DOSShell(s);
      AfterShell(s);
      break;
    case key::Home:
      s.SlctRow = s.MapFirstRow;
      OtptMap(s);
      break;
    case key::End: BarToLastRecRow(s); break;
    case key::CtrlEnd:
      // With 50 records and a page of 21 the window starts at record 50 - 21 + 1 = 30, so records
      // 30 to 50 fill rows 3 to 23. A list shorter than a page would give a start below 1, so its
      // window is left alone.
      if (s.NbSlcdRecs >= s.MapPageSize) {
        s.CurrRecNb = s.NbSlcdRecs - s.MapPageSize + 1;
        MoveOtptMap(s);
      }
      BarToLastRecRow(s);
      break;
    case key::CtrlHome:
      s.CurrRecNb = 1;
      s.SlctRow = s.MapFirstRow;
      MoveOtptMap(s);
      OtptMap(s);
      break;
    default: break;
  }
}

void OrdinaryKey(State& s, char c) {
  switch (c) {
    case kEsc:
    case 'q': ExitPgm(s); break;
    case 'h':
      ProcessHelp(s);
      OtptColHeads(s);
      OtptMap(s);
      break;
    case 'r':
      s.BottomLineMsg = "Initializing arrays";
      OtptBottomLine(s);
      // Empties CurrPath and cuts the directory table to row 0, so that the new scan does not add
      // to the old tree.
      Initialization(s);
      ProcessControl2(s);
      break;
    case kEnter: DownKey(s); break;
    default: break;
  }
}

}  // namespace

// CurrentModule is set again after the calls because routines such as InitialScreen put their own
// name there, and the failure reports print it. The order matters: the directories are read before
// their files, and the list is made from the root, then sorted, then moved to the window.
void ProcessControl2(State& s) {
  const char* const me = "ProcessControl2";
  s.CurrentModule = me;
  s.BottomLineMsg = "Building Directory List";
  InitialScreen(s);
  s.CurrentModule = me;
  GetDirInfo(s);
  s.CurrentModule = me;
  s.BottomLineMsg = "Reading File Information";
  OtptBottomLine(s);
  s.CurrentModule = me;
  GetFileInfo(s);
  s.CurrentModule = me;
  s.SlcdDirNm = "\\";
  MoveSlcdDir(s);
  s.CurrentModule = me;
  s.CurrRecNb = 1;
  SortControl(s);
  s.CurrentModule = me;
  MoveOtptMap(s);
  s.CurrentModule = me;
  s.TopLineMsg = "Directory: " + s.SlcdDirNm;
  s.BottomLineMsg = "Press F1 for help";
  OtptTopLine(s);
  s.CurrentModule = me;
  OtptBottomLine(s);
  s.CurrentModule = me;
  s.SlctRow = s.MapFirstRow;
  OtptMap(s);
  s.CurrentModule = me;
}

void DispatchMainKey(State& s) {
  if (s.KeyChr1.empty()) return;
  if (s.KeyChr1[0] == '\0') {
    // A KeyChr1 holding one NUL byte is not empty; it marks an extended key whose code is in
    // KeyChr2. The cast keeps codes above 127 positive: 133 would become -123 where char is
    // signed, and match no case.
    if (!s.KeyChr2.empty()) ExtendedKey(s, static_cast<unsigned char>(s.KeyChr2[0]));
  } else {
    OrdinaryKey(s, s.KeyChr1[0]);
  }
}

// The loop has no exit of its own; it is left only by an exception, such as the ProgramEnd thrown
// through ExitPgm.
void ProcessControl(State& s) {
  ProcessControl2(s);
  for (;;) {
    AwaitKey(s);
    DispatchMainKey(s);
  }
}

}  // namespace talveno
