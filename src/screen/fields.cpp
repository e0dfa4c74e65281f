// The Drive Letter and File Spec field editors of the configuration screen.
#include "screen/fields.h"

#include "config/cfgscreen.h"

namespace talveno {

namespace {

constexpr char kBackspace = 8, kTab = 9, kEnter = 13;
constexpr std::size_t kFSpWidth = 12;

bool IsChar(const State& s, char c) { return s.KeyChr1.size() == 1 && s.KeyChr1[0] == c; }

void RepaintFileSpec(State& s) {
  SelectColor(s, State::ColorMainText);
  s.Scr.Locate(s.FSpRow, s.FSpCol);
  s.Scr.Print(std::string(kFSpWidth, '_'));
  s.Scr.Locate(s.FSpRow, s.FSpCol);
  s.Scr.Print(s.NewFSp);
}

}  // namespace

void GetNewDriveLetter(State& s) {
  s.CurrentModule = "GetNewDriveLetter";
  SelectColor(s, State::ColorMainText);
  s.Scr.Locate(s.DrvRow, s.DrvCol);
  s.Scr.Print(s.SlcdDrv);
  if (IsChar(s, kTab) || IsChar(s, kEnter)) {
    TabEnterConfig(s);
    return;
  }
  // Only lower-case letters act as commands; the drive takes effect at once.
  if (s.KeyChr1.size() == 1 && s.KeyChr1[0] >= 'a' && s.KeyChr1[0] <= 'z') {
    s.SlcdDrv = UpperAscii(s.KeyChr1) + ":";
    SelectColor(s, State::ColorMainText);
    s.Scr.Locate(s.DrvRow, s.DrvCol);
    s.Scr.Print(s.SlcdDrv);
    s.Scr.Locate(s.DrvRow, s.DrvCol);
  }
}

void GetNewFileSpec(State& s) {
  s.CurrentModule = "GetNewFileSpec";
  if (IsChar(s, kTab) || IsChar(s, kEnter)) {
    s.Scr.Locate(s.FSpRow, s.FSpCol);
    if (s.NewFSp.find('\\') == std::string::npos) s.NewFSp = "\\" + s.NewFSp;
    TabEnterConfig(s);
    return;
  }
  if (IsChar(s, kBackspace)) {
    if (!s.NewFSp.empty()) s.NewFSp.pop_back();
  } else {
    // Every other key is taken, a NUL standing for an extended key included.
    const char c = UpperAscii(s.KeyChr1.substr(0, 1)).c_str()[0];
    // A field of exactly 12 characters keeps its length: the key replaces the last one. A
    // longer text (a backslash put in front of 12) takes the key at its end.
    if (s.NewFSp.size() == kFSpWidth)
      s.NewFSp.back() = c;
    else
      s.NewFSp += c;
  }
  RepaintFileSpec(s);
}

void SaveNewFileSpec(State& s) {
  if (!s.NewFSp.empty()) s.FileMask = s.NewFSp;
}

}  // namespace talveno
