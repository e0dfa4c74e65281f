// The configuration screen: painting it and its help, and its key loop.
#include "config/cfgscreen.h"

#include <array>
#include <string_view>

#include "config/cfgfile.h"
#include "keyhit/keyhit.h"
#include "screen/fields.h"
#include "screen/lines.h"

namespace talveno {

namespace {

// Runs the configuration page on which colours, file mask, drive and sort criterion are edited.
// ConfigControl saves the caller's messages, paints the page and polls for keys; colour keys edit
// ColorTable directly, and Tab or Enter moves the mark and hands over to ConfigControl2 while a
// value field is current. The functions share their state through State: CurrColor is the marked
// item, ConfigFieldDone ends the field loop and ConfigDone ends the page.
constexpr char kTab = 9, kEnter = 13, kEsc = 27;

ColorItem& Item(State& s, int n) { return s.ColorTable[static_cast<std::size_t>(n)]; }

// The extended code of the key read last, or -1 for an ordinary key.
int ExtCode(const State& s) {
  // An extended key arrives as a single NUL in KeyChr1 with its code in KeyChr2. With no key at
  // all KeyChr1 may be empty, hence the size test.
  if (s.KeyChr1.size() != 1 || s.KeyChr1[0] != '\0' || s.KeyChr2.empty()) return -1;
  // The cast keeps codes above 127 positive, so that byte FFh gives 255 and is not mistaken for
  // the -1 of an ordinary key.
  return static_cast<unsigned char>(s.KeyChr2[0]);
}

bool IsChar(const State& s, char c) { return s.KeyChr1.size() == 1 && s.KeyChr1[0] == c; }

// A value field starts one blank after its item's label.
int FieldCol(const ColorItem& c) {
  // A label "Sort  " at column 10 puts its field at 10 + 4 + 1 = 15, since trailing blanks do not
  // count.
  return c.Col + static_cast<int>(TrimRight(c.Label.str()).size()) + 1;
}

// The name of sort criterion n; blank for a criterion outside the table.
std::string SortName(const State& s, int n) {
  if (n < 1 || n > s.NbSortCrit || static_cast<std::size_t>(n) >= s.SortNames.size())
    return std::string(30, ' ');
  return std::string(s.SortNames[static_cast<std::size_t>(n)].str());
}

void PutAt(State& s, int row, int col, std::string_view text) {
  s.Scr.Locate(row, col);
  s.Scr.Print(text);
}

}  // namespace

void ConfigHoldMsg(State& s) {
  s.CurrentModule = "ConfigHoldMsg";
  // There is one slot for each message, so this must run before OtptConfig replaces both texts;
  // ConfigControl puts them back when it ends.
  s.SaveBottomLineMsg = s.BottomLineMsg;
  s.SaveTopLineMsg = s.TopLineMsg;
}

void OtptConfig(State& s) {
  s.CurrentModule = "OtptConfig";
  s.Scr.Cls();
  s.TopLineMsg = "Configuration";
  s.BottomLineMsg = "F1 = Help  F2 = Save  Esc = Continue";
  OtptTopLine(s);
  s.CurrentModule = "OtptConfig";
  OtptBottomLine(s);
  s.CurrentModule = "OtptConfig";

  // Each label is a sample of its own colours.
  for (int n = 1; n <= s.NbColors; ++n) {
    const ColorItem& c = Item(s, n);
    s.Scr.Color(c.Fg, c.Bg);
    PutAt(s, c.Row, c.Col, c.Label.str());
  }

  const ColorItem& fsp = Item(s, State::ColorFSp);
  // The field positions are kept in State because later repaints, such as GetSortCriteria's, print
  // at them without working them out again.
  s.FSpRow = fsp.Row;
  s.FSpCol = FieldCol(fsp);
  SelectColor(s, State::ColorFSp);
  // The underscores show the field's full width. The mask then covers only its own length: "*.*"
  // leaves those from the fourth position on visible.
  PutAt(s, s.FSpRow, s.FSpCol, "____________");
  PutAt(s, s.FSpRow, s.FSpCol, s.FileMask);

  const ColorItem& drv = Item(s, State::ColorDrvLetter);
  s.DrvRow = drv.Row;
  s.DrvCol = FieldCol(drv);
  SelectColor(s, State::ColorDrvLetter);
  PutAt(s, s.DrvRow, s.DrvCol, "_");
  PutAt(s, s.DrvRow, s.DrvCol, s.SlcdDrv);

  const ColorItem& sort = Item(s, State::ColorSort);
  s.SortRow = sort.Row;
  s.SortCol = FieldCol(sort);
  SelectColor(s, State::ColorSort);
  PutAt(s, s.SortRow, s.SortCol, SortName(s, s.SortCriterion));

  SelectColor(s, State::ColorMainText);
  PutAt(s, Item(s, 1).MarkRow, Item(s, 1).MarkCol, ">");
}

void OtptConfigHelp(State& s) {
  static constexpr std::array<std::array<std::string_view, 2>, 9> kLegend{{
      {"Right Arrow", "Foreground color increment"},
      {"Left Arrow", "Foreground color decrement"},
      {"Up Arrow", "Background color increment"},
      {"Down Arrow", "Background color decrement"},
      {"Tab", "Next Field"},
      {"Enter", "Next Field"},
      {"F1", "Help"},
      {"F2", "Save in configuration file and continue"},
      {"ESC", "Continue without saving in configuration file"},
  }};
  SelectColor(s, State::ColorHelpText);
  int row = s.MapFirstRow;
  for (const auto& line : kLegend) {
    // The key names are padded to 21, so the descriptions line up at column 28.
    PutAt(s, row++, 7, PadRight(line[0], 21) + std::string(line[1]));
  }
}

void OtptColorItem(State& s) {
  const ColorItem& c = Item(s, s.CurrColor);
  s.Scr.Color(c.Fg, c.Bg);
  PutAt(s, c.Row, c.Col, c.Label.str());
  s.Scr.Locate(c.Row, c.Col);
}

void TabEnterConfig(State& s) {
  s.CurrentModule = "TabEnterConfig";
  SelectColor(s, State::ColorMainText);
  // The old mark is erased while CurrColor still names its item; after the last item the mark
  // returns to item 1.
  PutAt(s, Item(s, s.CurrColor).MarkRow, Item(s, s.CurrColor).MarkCol, " ");
  s.CurrColor = s.CurrColor >= s.NbColors ? 1 : s.CurrColor + 1;
  PutAt(s, Item(s, s.CurrColor).MarkRow, Item(s, s.CurrColor).MarkCol, ">");
}

int ConfigColorMod(State& s, int& c, int& o, const std::string& direction) {
  s.CurrentModule = "ConfigColorMod%";
  // A colour above 15 (16 can come from a hand-edited file) steps up to 0 like 15 does, so
  // the page never produces a colour outside the palette.
  const auto step = [&] {
    if (direction == "+")
      c = c >= 15 ? 0 : c + 1;
    else
      c = c == 0 ? 15 : c - 1;
  };
  step();
  // Skips a colour equal to the other one or 8 away from it. One more step is enough, because two
  // neighbouring colours never both clash: with o = 7, stepping up from 14 gives 15, which is 7 +
  // 8, and so goes on to 0.
  if (c == o || c == o + 8 || c == o - 8) step();
  return c;
}

void GetSortCriteria(State& s) {
  s.CurrentModule = "GetSortCriteria";
  const int code = ExtCode(s);
  if (code == key::Up || code == key::Down) {
    if (code == key::Up)
      s.SortCriterion = s.SortCriterion >= s.NbSortCrit ? 1 : s.SortCriterion + 1;
    else
      s.SortCriterion = s.SortCriterion <= 1 ? s.NbSortCrit : s.SortCriterion - 1;
    PutAt(s, s.SortRow, s.SortCol, SortName(s, s.SortCriterion));
  } else if (IsChar(s, kTab) || IsChar(s, kEnter)) {
    TabEnterConfig(s);
    s.ConfigFieldDone = s.YesTxt;
  }
}

void ConfigControl2(State& s) {
  s.CurrentModule = "ConfigControl2";
  // Items before ColorFSp have colours only, so ConfigControl goes on handling their keys.
  if (s.CurrColor < State::ColorFSp) return;
  s.ConfigFieldDone = s.NoTxt;
  while (s.ConfigFieldDone != s.YesTxt) {
    KeyHit(s, s.KeyPressed, s.KeyChr1, s.KeyChr2);
    s.CurrentModule = "ConfigControl2";
    if (!s.KeyPressed) {
      IdleWait(s);
      continue;
    }
    if (ExtCode(s) == key::F2) {
      SaveNewFileSpec(s);
      // A failed write ends the program inside WriteConfig, so the lines below run only after the
      // file was replaced.
      WriteConfig(s);
      s.CurrentModule = "ConfigControl2";
      s.MsgLineTxt = "";
      OtptMsgLine(s);
      s.CurrentModule = "ConfigControl2";
      // Both flags are needed: one ends this field's loop, the other makes ConfigControl leave the
      // page on return.
      s.ConfigDone = s.YesTxt;
      s.ConfigFieldDone = s.YesTxt;
      return;
    }
    if (IsChar(s, kEsc)) {
      SaveNewFileSpec(s);
      s.ConfigDone = s.YesTxt;
      s.ConfigFieldDone = s.YesTxt;
      return;
    }
    if (s.CurrColor == State::ColorFSp)
      GetNewFileSpec(s);
    else if (s.CurrColor == State::ColorDrvLetter)
      GetNewDriveLetter(s);
    else if (s.CurrColor == State::ColorSort)
      GetSortCriteria(s);
    s.CurrentModule = "ConfigControl2";
  }
}

void ConfigControl(State& s) {
  // Called functions put their own names in CurrentModule, so it is set again after they return.
  const auto again = [&] { s.CurrentModule = "ConfigControl"; };
  again();
  ConfigHoldMsg(s);
  again();
  OtptConfig(s);
  again();
  s.CurrColor = 1;
  s.ConfigDone = s.NoTxt;
  s.ConfigFieldDone = s.NoTxt;

  SelectColor(s, State::ColorMainText);
  PutAt(s, s.FSpRow, s.FSpCol, s.FileMask);
  s.NewFSp = s.FileMask;

  for (;;) {
    KeyHit(s, s.KeyPressed, s.KeyChr1, s.KeyChr2);
    again();
    if (s.KeyPressed) {
      const int code = ExtCode(s);
      ColorItem& c = Item(s, s.CurrColor);
      if (code == key::F1) {
        s.Scr.Cls();
        OtptConfigHelp(s);
        s.ConfigHelpBottomMsg = s.BottomLineMsg;
        s.BottomLineMsg = "Press any key to return";
        OtptBottomLine(s);
        again();
        for (;;) {
          OtptTopLine(s);
          // Whatever key closes the help is used up here: code was taken before, so Esc returns to
          // the page instead of leaving it.
          KeyHit(s, s.KeyPressed, s.KeyChr1, s.KeyChr2);
          again();
          if (s.KeyPressed) break;
          IdleWait(s);
        }
        s.BottomLineMsg = s.ConfigHelpBottomMsg;
        OtptConfig(s);
        again();
        // OtptConfig has just painted the mark at item 1, so CurrColor must follow it.
        s.CurrColor = 1;
      } else if (code == key::F2) {
        SaveNewFileSpec(s);
        WriteConfig(s);
        again();
        s.MsgLineTxt = "";
        OtptMsgLine(s);
        again();
        s.ConfigDone = s.YesTxt;
      } else if (code == key::Right || code == key::Left) {
        // ConfigColorMod changes the colour through its reference and also returns it; the second
        // argument is the item's other colour, which it must stay distinct from.
        c.Fg = ConfigColorMod(s, c.Fg, c.Bg, code == key::Right ? "+" : "-");
        again();
        OtptColorItem(s);
      } else if (code == key::Up || code == key::Down) {
        c.Bg = ConfigColorMod(s, c.Bg, c.Fg, code == key::Up ? "+" : "-");
        again();
        OtptColorItem(s);
      } else if (IsChar(s, kTab) || IsChar(s, kEnter)) {
        TabEnterConfig(s);
        again();
        ConfigControl2(s);
        again();
      } else if (IsChar(s, kEsc)) {
        s.MsgLineTxt = "";
        OtptMsgLine(s);
        again();
        // Colours changed so far stay in ColorTable; only the file is left unwritten.
        break;
      }
    }
    OtptTopLine(s);
    again();
    if (s.ConfigDone == s.YesTxt) break;
    // Waits only when no key came, so that keys typed ahead are handled without delay.
    if (!s.KeyPressed) IdleWait(s);
  }

  s.TopLineMsg = s.SaveTopLineMsg;
  s.BottomLineMsg = s.SaveBottomLineMsg;
}

}  // namespace talveno
