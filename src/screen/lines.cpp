#include "screen/lines.h"

#include <cstdio>

namespace talveno {

namespace {
// Overwrites `len` characters of a buffer from 1-based column `col`.
template <std::size_t N>
void Overwrite(Fixed<N>& buf, int col, std::string_view text) {
  std::string b = buf.str();
  b.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  buf = b;
}
}  // namespace

void OtptTopLine(State& s) {
  s.CurrentModule = "OtptTopLine";
  SelectColor(s, State::ColorTopBotLine);
  s.TopLineBuf = "";
  Overwrite(s.TopLineBuf, 1, "TALVENO 1.1");
  Overwrite(s.TopLineBuf, 15, s.TopLineMsg.str());
  const TimeOfDay t = s.Clk.Now();
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.hour % 100, t.minute % 100,
                t.second % 100);
  Overwrite(s.TopLineBuf, 71, clock);
  s.Scr.Locate(1, 1);
  s.Scr.Print(s.TopLineBuf.str());
  s.Scr.Locate(1, 1);
}

void OtptColHeads(State& s) {
  s.CurrentModule = "OtptColHeads";
  SelectColor(s, State::ColorColHeads);
  s.Scr.Locate(2, 1);
  s.Scr.Print(std::string(80, ' '));
  s.ColHeadsBuf = "";
  Overwrite(s.ColHeadsBuf, 1, "Directory");
  Overwrite(s.ColHeadsBuf, 17, "Size");
  Overwrite(s.ColHeadsBuf, 29, "Date");
  Overwrite(s.ColHeadsBuf, 40, "Time");
  Overwrite(s.ColHeadsBuf, 46, "Att");
  Overwrite(s.ColHeadsBuf, 52, "Files");
  Overwrite(s.ColHeadsBuf, 62, "Dirs");
  Overwrite(s.ColHeadsBuf, 67, s.PctBasisTxt == s.PctTotalTxt ? "% Total Space" : " % Used Space");
  s.Scr.Locate(2, 1);
  s.Scr.Print(s.ColHeadsBuf.str());
}

void OtptMsgLine(State& s) {
  s.CurrentModule = "OtptMsgLine";
  SelectColor(s, State::ColorMsgLine);
  s.Scr.Locate(24, 1);
  s.Scr.Print(std::string(80, ' '));
  s.Scr.Locate(24, 1);
  s.Scr.Print(s.MsgLineTxt.str());
}

void OtptBottomLine(State& s) {
  s.CurrentModule = "OtptBottomLine";
  SelectColor(s, State::ColorTopBotLine);
  s.Scr.Locate(25, 1);
  s.Scr.Print(std::string(80, ' '));
  s.Scr.Locate(25, 1);
  s.Scr.Print(s.BottomLineMsg.str());
}

void OtptCurrFileNm(State& s, int fileIndex) {
  s.CurrentModule = "OtptCurrFileNm";
  SelectColor(s, State::ColorTopBotLine);
  s.Scr.Locate(25, 31);
  s.Scr.Print(std::string(50, ' '));
  s.Scr.Locate(25, 31);
  s.Scr.Print(s.FileNm[static_cast<std::size_t>(fileIndex)].Trimmed());
}

}  // namespace talveno
