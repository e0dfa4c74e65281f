// The four fixed screen lines: top line, column headings, message line and bottom line.
#include "screen/lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace talveno {

namespace {

constexpr std::string_view kBlanks80 =
    "                                                                                ";

// Overwrites `len` characters of a buffer from 1-based column `col`.
template <std::size_t N>
void Overwrite(Fixed<N>& buf, int col, std::string_view text) {
  std::string b(buf.str());
  b.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  buf = b;
}

// The top line built at time `now`, written to row 1 where the row does not hold it already,
// and recorded in TopLineDrawn.
[[gnu::noinline]] void DrawTopLine(State& s, const TimeOfDay& now) {
  TopLineRecord& drawn = s.TopLineDrawn;
  // The name, the message (always its 40 characters) and the clock, in copies of fixed size.
  static constexpr std::string_view kName = "TALVENO 1.1";
  char line[80];
  std::memcpy(line, kBlanks80.data(), sizeof line);
  std::memcpy(line, kName.data(), kName.size());
  std::memcpy(line + 14, s.TopLineMsg.str().data(), 40);
  // The clock "hh:mm:ss" from column 71, at most 10 characters, each field as "%02d" writes
  // it, cut to its last two digits first.
  char clock[16];
  char* out = TwoDigits(clock, now.hour % 100);
  *out++ = ':';
  out = TwoDigits(out, now.minute % 100);
  *out++ = ':';
  out = TwoDigits(out, now.second % 100);
  std::memcpy(line + 70, clock, std::min<std::size_t>(static_cast<std::size_t>(out - clock), 10));
  const std::string_view text(line, sizeof line);
  // Row 1 still shows TopLineBuf when neither has changed since the last drawing; writing the
  // same line again would change nothing.
  const bool shown = drawn.version == s.Scr.RowVersion(1) && drawn.fg == s.Scr.Fg() &&
                     drawn.bg == s.Scr.Bg() && drawn.bufStamp == s.TopLineBuf.Stamp();
  const bool same = std::memcmp(s.TopLineBuf.str().data(), line, sizeof line) == 0;
  if (!same) s.TopLineBuf = text;
  if (!shown || !same) {
    s.Scr.Print(text);
    drawn.version = s.Scr.RowVersion(1);
    drawn.fg = s.Scr.Fg();
    drawn.bg = s.Scr.Bg();
  }
  drawn.time = now;
  drawn.bufStamp = s.TopLineBuf.Stamp();
  drawn.msgStamp = s.TopLineMsg.Stamp();
  s.Scr.Locate(1, 1);
}

}  // namespace

// Drawn for every listed entry during a scan: returns at once while nothing of the line has
// changed since TopLineDrawn was recorded.
void OtptTopLine(State& s) {
  s.CurrentModule = "OtptTopLine";
  SelectColor(s, State::ColorTopBotLine);
  const TimeOfDay now = s.Clk.Now();
  static_assert(decltype(s.TopLineMsg)::size() == 40 && decltype(s.TopLineBuf)::size() == 80);
  s.Scr.Locate(1, 1);
  const TopLineRecord& drawn = s.TopLineDrawn;
  if (drawn.version == s.Scr.RowVersion(1) && drawn.fg == s.Scr.Fg() && drawn.bg == s.Scr.Bg() &&
      drawn.time.hour == now.hour && drawn.time.minute == now.minute &&
      drawn.time.second == now.second && drawn.bufStamp == s.TopLineBuf.Stamp() &&
      drawn.msgStamp == s.TopLineMsg.Stamp()) {
    return;
  }
  DrawTopLine(s, now);
}

void OtptColHeads(State& s) {
  s.CurrentModule = "OtptColHeads";
  SelectColor(s, State::ColorColHeads);
  s.Scr.Locate(2, 1);
  s.Scr.Print(kBlanks80);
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

namespace {

// A whole row in the colours of `item`: blanked, then `text` from its first column.
void PaintRow(State& s, int item, int row, std::string_view text) {
  SelectColor(s, item);
  s.Scr.Locate(row, 1);
  s.Scr.Print(kBlanks80);
  s.Scr.Locate(row, 1);
  s.Scr.Print(text);
}

}  // namespace

void OtptMsgLine(State& s) {
  s.CurrentModule = "OtptMsgLine";
  PaintRow(s, State::ColorMsgLine, 24, s.MsgLineTxt.str());
}

void OtptBottomLine(State& s) {
  s.CurrentModule = "OtptBottomLine";
  PaintRow(s, State::ColorTopBotLine, 25, s.BottomLineMsg.str());
}

void OtptCurrFileNm(State& s, int fileIndex) {
  s.CurrentModule = "OtptCurrFileNm";
  SelectColor(s, State::ColorTopBotLine);
  OtptField25(s, TrimView(s.FileNm[static_cast<std::size_t>(fileIndex)].str()));
}

void OtptField25(State& s, std::string_view text) {
  // Row 25 from column 31: the text over the 50 blanks, the cursor after it.
  s.Scr.Field(25, 31, 50, text);
}

}  // namespace talveno
