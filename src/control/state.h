// The program-wide state: every setting, table and shared variable of the program, under the
// names the routines use, and references to the platform services. One State is built by main
// (real services) or by a test (test doubles); every routine takes it as its first argument.
//
// Conventions: tables are indexed from 1 and element 0 is never used (OtptMapRow is indexed by
// screen row); fixed texts always hold their exact width; flags hold "YES" or "NO". Table
// sizes, indexes and counts are at least 32 bits wide; file sizes and the per-directory file
// counts are 64 bits, so that large trees and large files are counted right.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "control/text.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/interp.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"

namespace talveno {

// Ends the process from anywhere inside the program; main catches it. Exit codes: 0 after the
// user confirmed the exit, 2 when the command line was rejected, 1 for every other end.
struct ProgramEnd {
  int code;
};

// One colour item of the colour table.
struct ColorItem {
  int Row = 0;
  int Col = 0;
  int Fg = 0;
  int Bg = 0;
  Fixed<20> Label;
  int MarkRow = 0;
  int MarkCol = 0;
};

// One directory entry as a listing returns it.
// The date and time fields hold what a DOS date and time word decode to (the year below 200,
// the others below 64), so they are kept narrow.
struct FileInfoRec {
  std::int64_t Size = 0;
  // The identity of a file with more than one name (the host's device and inode); both 0
  // for every other entry.
  std::uint64_t linkDev = 0, linkIno = 0;
  std::int16_t Year = 0;
  std::int8_t Month = 0;
  std::int8_t Day = 0;
  std::int8_t Hour = 0;
  std::int8_t Minute = 0;
  std::int8_t Second = 0;
  Fixed<6> AttrTxt;  // A, D, H, R, S, V at positions 1 to 6; blank where absent
};

// The identity of a file with several names; both 0 for any other entry.
struct FileLinkId {
  std::uint64_t dev = 0, ino = 0;
  bool Linked() const { return dev != 0 || ino != 0; }
  friend bool operator==(const FileLinkId&, const FileLinkId&) = default;
};
struct FileLinkIdHash {
  std::size_t operator()(const FileLinkId& id) const {
    return std::hash<std::uint64_t>()(id.ino * 0x9E3779B97F4A7C15ull ^ id.dev);
  }
};

// One record of the directory list on screen.
struct SlcdDirRec {
  Fixed<12> Nm;
  Fixed<7> SizeTxt;
  Fixed<8> DateTxt;
  Fixed<8> TimeTxt;
  Fixed<3> AttTxt;
  Fixed<5> FilesTxt;
  Fixed<5> DirsTxt;
  Fixed<6> PctTxt;
  float Pct = 0;
  int ParentNb = 0;
  int DirNb = 0;
};

// The top line as OtptTopLine last drew it: the row's version after the write, the colours,
// the clock time, and the stamps of TopLineBuf and TopLineMsg then. While the row, the colours
// and TopLineBuf's stamp are unchanged, row 1 shows TopLineBuf; while the time and
// TopLineMsg's stamp are unchanged too, both hold what a new drawing would write.
struct TopLineRecord {
  std::uint64_t version = 0;
  int fg = -1, bg = -1;
  TimeOfDay time{-1, -1, -1};
  std::uint64_t bufStamp = 0, msgStamp = 0;
};

struct Services {
  TextScreen& screen;
  Keyboard& keyboard;
  Clock& clock;
  Dos& dos;
  Interpreter& interp;
};

struct State {
  explicit State(const Services& services)
      : Scr(services.screen),
        Kbd(services.keyboard),
        Clk(services.clock),
        DosSvc(services.dos),
        Interp(services.interp) {}

  // Platform services.
  TextScreen& Scr;
  Keyboard& Kbd;
  Clock& Clk;
  Dos& DosSvc;
  Interpreter& Interp;

  // --- Scalar settings of the main program, in their order of assignment ---
  std::string SlcdDrv = "C:";  // drive being scanned and shown; StartDrv from start-up on
  std::string CurrPath;        // path of the directory being listed (empty: the root)
  std::string NoTxt = "NO";
  std::string YesTxt = "YES";
  std::string XShellNm = "XSHELL.BAT";
  std::string DirMask = "\\*.*";
  std::string PctTotalTxt = "% Of Total Disk Space";
  std::string PctUsedTxt = "% Of Used Disk Space";
  std::string PctBasisTxt = PctUsedTxt;
  int MaxNbFiles = 300;
  int MinNbFiles = 50;
  int MaxNbPaths = 500;
  int MinNbPaths = 20;
  int MapFirstRow = 3;
  int MapLastRow = 23;
  int MapPageSize = MapLastRow - MapFirstRow + 1;
  int MaxNbSw = 3;
  int NbSortCrit = 6;
  int NbColors = 9;
  int DfltHelpFg = 14;
  int DfltHelpBg = 0;
  Flag CfgMissing = "NO";
  // Indices of the colour items in ColorTable.
  static constexpr int ColorTopBotLine = 3;
  static constexpr int ColorMainText = 4;
  static constexpr int ColorColHeads = 1;
  static constexpr int ColorHiliteBar = 2;
  static constexpr int ColorHelpText = 5;
  static constexpr int ColorMsgLine = 6;
  static constexpr int ColorFSp = 7;
  static constexpr int ColorDrvLetter = 8;
  static constexpr int ColorSort = 9;
  ModuleName CurrentModule;  // name of the running routine, printed by the failure reports
  int SortCriterion = 0;      // 1 from start-up step 8 on
  std::string FileMask;       // DirMask from start-up step 8 on
  float ConfigVersion = 0;

  // --- Fixed tables ---
  std::vector<std::string> SwText;   // 1..MaxNbSw
  std::vector<Flag> SwValid;         // 1..MaxNbSw
  std::vector<std::string> SwNm;     // 1..MaxNbSw
  std::array<Fixed<80>, 24> OtptMapRow{};  // indexed by screen row 3..23
  std::vector<ColorItem> ColorTable;       // 1..NbColors
  std::vector<ColorItem> ColorTableCfg;    // 1..NbColors
  std::vector<Fixed<30>> SortNames;        // 1..NbSortCrit

  // --- Tables limited by MaxNbFiles, each grown as a listing needs it ---
  std::vector<ShortText<12>> FetchNm;  // DOS names: at most 12 characters
  std::vector<FileInfoRec> FetchInfo;
  std::vector<Fixed<12>> FileNm;
  std::vector<std::int64_t> FileSize;
  std::vector<Fixed<8>> FileDate;
  std::vector<Fixed<8>> FileTime;
  std::vector<Fixed<6>> FileAttr;
  std::vector<FileLinkId> FileLink;
  std::vector<SlcdDirRec> SlcdDir;

  // --- Tables limited by MaxNbPaths (the directory table), grown as the walk fills them ---
  // A directory's path and its parent's are not kept: they are formed from DirParent and
  // DirNm where they are needed (DirPathText, DirParentPathText in scan/scan.h).
  std::vector<int> DirParent;
  std::vector<float> DirBytes;
  std::vector<Fixed<8>> DirDate;
  std::vector<Fixed<8>> DirTime;
  std::vector<Fixed<6>> DirAttr;
  std::vector<std::int64_t> DirFileCnt;
  std::vector<std::int32_t> DirSubCnt;
  std::vector<float> DirPctUsed;
  std::vector<float> DirPctDisk;
  std::vector<ShortText<13>> DirNm;  // a backslash and a DOS name

  // --- Keyboard results ---
  int KeyPressed = 0;  // -1 true, 0 false
  std::string KeyChr1;
  std::string KeyChr2;

  // --- Command line ---
  std::string CmdLine;
  int CmdLen = 0;
  int SwStart = 0;
  int SwEnd = 0;
  int SwLen = 0;
  int NbSw = 0;
  std::string NFValueTxt;
  std::string NPValueTxt;
  std::int64_t NFValue = 0;  // wider than a table size, so that a larger one is told apart
  std::int64_t NPValue = 0;
  Flag CFSw;
  Flag SwOK;

  // --- DOS services ---
  int DosErrCode = 0;
  int DosErrClass = 0;
  int DosErrAction = 0;
  int FetchCnt = 0;
  std::string FSpCopy;  // "FSpCopy$" in the failure messages
  int StartDrvNb = 0;
  std::string StartDrv;
  std::string StartDir;
  std::string StartPath;
  std::string DirBuf;
  double DiskCap = 0;

  // --- Tree walk and sizes ---
  int DirCnt = 0;
  int CurrDirNb = 0;
  int DirTotal = 0;
  int FileCnt = 0;
  std::string SrchMask;
  std::string SrchSpec;  // the search text of the directory being listed, drive, path and mask
  Fixed<6> SrchAttr;
  std::string FileDateTxt;
  std::string FileTimeTxt;
  float SumBytes = 0;
  std::int32_t SumFiles = 0;
  // The files of several names whose bytes this scan has counted (at their first name).
  std::unordered_set<FileLinkId, FileLinkIdHash> LinksCounted;

  // --- Screen lines ---
  StampedFixed<40> TopLineMsg;
  Fixed<40> BottomLineMsg;
  Fixed<75> MsgLineTxt;
  Fixed<40> SaveTopLineMsg;
  Fixed<40> SaveBottomLineMsg;
  StampedFixed<80> TopLineBuf;
  TopLineRecord TopLineDrawn;
  Fixed<79> ColHeadsBuf;

  // --- Directory list and window ---
  SlcdDirRec SlcdDirTemp;
  int NbSlcdRecs = 0;
  int TopRecNb = 0;
  int CurrRecNb = 0;
  int SlctRow = 0;
  int LastRecRow = 0;
  std::string SlcdDirNm;
  float PctWork = 0;

  // --- Field editors ---
  std::string NewFSp;
  int FSpRow = 0, FSpCol = 0, DrvRow = 0, DrvCol = 0, SortRow = 0, SortCol = 0;

  // --- Configuration ---
  std::string ConfigRsvdText;
  int CurrColor = 0;
  Flag ConfigDone;
  Flag ConfigFieldDone;
  Fixed<40> ConfigHelpBottomMsg;
  bool CfgOpen = false;     // the configuration file was opened for reading at start-up
  std::string CfgContents;  // its bytes, which ReadConfig reads field by field

  // --- Sort ---
  std::string SortDir;

  // --- Command shell ---
  std::string ShellCmd;
};

// Selects the colours of colour item `item` of ColorTable for the next writes.
inline void SelectColor(State& s, int item) {
  s.Scr.Color(s.ColorTable[item].Fg, s.ColorTable[item].Bg);
}

}  // namespace talveno
