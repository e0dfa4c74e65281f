// The two help screens.
#include "screen/help.h"

#include <array>
#include <string_view>

#include "keyhit/keyhit.h"
#include "screen/lines.h"

namespace talveno {

namespace {

// Each text is the key name in 14 characters and its description, written from column 7.
constexpr std::array<std::string_view, 11> kPage1{
    "F1            Help screen",
    "F2            Select directory",
    "Shift-F2      Select parent directory",
    "F3            Exit",
    "F6            Toggle between % Used and % Total Space",
    "F7            Scroll up one full page",
    "F8            Scroll down one full page",
    "F9            Modify configuration",
    "F10           Execute XSHELL.BAT (Your DOS shell program)",
    "Shift-F10     Shell exit to DOS command line",
    "F12           Exit",
};
// The 11 texts of page 1 fill rows 3 to 13, clear of the top line on row 1 and the bottom line on
// row 25.
constexpr int kPage1FirstRow = 3;

constexpr std::array<std::string_view, 12> kPage2{
    "Page Down     Scroll down one full page",
    "Page Up       Scroll up one full page",
    "Up Arrow      Move selection bar up one line",
    "Down Arrow    Move selection bar down one line",
    "ESC           Exit",
    "Q             Exit",
    "Home          Move selection bar to first line on screen",
    "End           Move selection bar to last line on screen",
    "Ctrl-Home     Move selection bar to first directory entry",
    "Ctrl-End      Move selection bar to last directory entry",
    "H             Help",
    "R             Re-read directory and file information",
};
constexpr int kPage2FirstRow = 4;

// `N` is deduced from the array, so the loop bound follows the table: a text added to a page needs
// only the array's declared size raised.
template <std::size_t N>
void WritePage(State& s, const std::array<std::string_view, N>& texts, int firstRow) {
  for (std::size_t i = 0; i < N; ++i) {
    s.Scr.Locate(firstRow + static_cast<int>(i), 7);
    s.Scr.Print(texts[i]);
  }
}

}  // namespace

void ProcessHelp(State& s) {
  s.CurrentModule = "ProcessHelp";
  s.Scr.Cls();
  // Both messages are kept in the state because the help screens overwrite them; they must be
  // saved before the first assignment below.
  s.SaveTopLineMsg = s.TopLineMsg;
  s.SaveBottomLineMsg = s.BottomLineMsg;
  s.TopLineMsg = "Help Screen";
  OtptTopLine(s);
  s.BottomLineMsg = "Press F1 for next help screen";
  OtptBottomLine(s);
  OtptHelp(s);
  // The top line is painted before every poll, so a clear for page 2 always happens in the
  // top line's colours.
  for (;;) {
    AwaitKey(s);
    // An extended key arrives as a NUL in KeyChr1 with its code in KeyChr2. The empty test must
    // come before KeyChr2[0] is read, and the cast keeps codes above 127 from comparing as
    // negative. F1 pressed on page 2 draws page 2 again; any other key, plain or extended, leaves.
    if (s.KeyChr1 == std::string(1, '\0') && !s.KeyChr2.empty() &&
        static_cast<unsigned char>(s.KeyChr2[0]) == key::F1) {
      s.Scr.Cls();
      OtptHelp2(s);
      s.BottomLineMsg = "Press any key to return";
      OtptBottomLine(s);
      continue;
    }
    // Only the texts are put back: nothing is repainted here, so the help page is still on the
    // screen when this returns.
    s.TopLineMsg = s.SaveTopLineMsg;
    s.BottomLineMsg = s.SaveBottomLineMsg;
    return;
  }
}

void OtptHelp(State& s) {
  s.CurrentModule = "OtptHelp";
  SelectColor(s, State::ColorHelpText);
  WritePage(s, kPage1, kPage1FirstRow);
}

void OtptHelp2(State& s) {
  s.CurrentModule = "OtptHelp2";
  // Page 2 takes its colours straight from the DfltHelp pair, where page 1 goes through
  // SelectColor.
  s.Scr.Color(s.DfltHelpFg, s.DfltHelpBg);
  WritePage(s, kPage2, kPage2FirstRow);
}

}  // namespace talveno
