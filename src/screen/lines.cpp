#include "screen/lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace talveno {

namespace {

constexpr std::string_view kBlanks80 =
    "                                                                                ";

// The clock text "hh:mm:ss" of the top line, formatted again only when the time changed.
struct ClockText {
  TimeOfDay shown{-1, -1, -1};
  char text[16] = {};
  std::size_t size = 0;

  std::string_view For(const TimeOfDay& t) {
    if (t.hour != shown.hour || t.minute != shown.minute || t.second != shown.second) {
      shown = t;
      // Each field as "%02d" writes it, cut to its last two digits first.
      char* out = TwoDigits(text, t.hour % 100);
      *out++ = ':';
      out = TwoDigits(out, t.minute % 100);
      *out++ = ':';
      out = TwoDigits(out, t.second % 100);
      size = static_cast<std::size_t>(out - text);
    }
    return {text, size};
  }
};

// Overwrites `len` characters of a buffer from 1-based column `col`.
template <std::size_t N>
void Overwrite(Fixed<N>& buf, int col, std::string_view text) {
  std::string b(buf.str());
  b.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  buf = b;
}

// The last top line drawn: row 1's version after the drawing, its colours, its clock time, its
// text, and the stamps of the buffer and the message then (both held that text). The line is
// made of the message and the time alone, so while the row has not changed since, the colours
// and time are the same and neither the buffer nor the message has changed, the row and the
// buffer already are what a drawing would make.
struct TopLineDrawn {
  std::uint64_t version = 0;
  int fg = -1, bg = -1;
  TimeOfDay time{-1, -1, -1};
  std::uint64_t bufStamp = 0, msgStamp = 0;
  char text[80];
};
thread_local TopLineDrawn g_topLine;

// The top line built and written at time `now` (apart from the test whether anything changed,
// which is all most calls do).
[[gnu::noinline]] void DrawTopLine(State& s, const TimeOfDay& now) {
  TopLineDrawn& drawn = g_topLine;
  // The name, the message (always its 40 characters) and the clock, in copies of fixed size.
  static constexpr std::string_view kName = "TALVENO 1.1";
  char line[80];
  std::memcpy(line, kBlanks80.data(), sizeof line);
  std::memcpy(line, kName.data(), kName.size());
  std::memcpy(line + 14, s.TopLineMsg.str().data(), 40);
  thread_local ClockText clock;
  const std::string_view time = clock.For(now);
  if (time.size() == 8) {
    std::memcpy(line + 70, time.data(), 8);
  } else {
    std::memcpy(line + 70, time.data(), std::min<std::size_t>(time.size(), 10));
  }
  const std::string_view text(line, sizeof line);
  if (std::memcmp(s.TopLineBuf.str().data(), line, sizeof line) != 0) s.TopLineBuf = text;
  // The row still holds this very line when its version is the one after the last drawing of
  // it: writing it again would change nothing.
  if (drawn.version != s.Scr.RowVersion(1) || drawn.fg != s.Scr.Fg() || drawn.bg != s.Scr.Bg() ||
      std::memcmp(drawn.text, line, sizeof line) != 0) {
    s.Scr.Print(text);
    drawn.version = s.Scr.RowVersion(1);
    drawn.fg = s.Scr.Fg();
    drawn.bg = s.Scr.Bg();
    std::memcpy(drawn.text, line, sizeof line);
  }
  drawn.time = now;
  drawn.bufStamp = s.TopLineBuf.Stamp();
  drawn.msgStamp = s.TopLineMsg.Stamp();
  s.Scr.Locate(1, 1);
}

}  // namespace

// Drawn for every listed entry during a scan, so it is built in place: the 80 characters
// on the stack, the buffer assigned only when they differ from what it holds.
void OtptTopLine(State& s) {
  s.CurrentModule = "OtptTopLine";
  SelectColor(s, State::ColorTopBotLine);
  const TimeOfDay now = s.Clk.Now();
  static_assert(decltype(s.TopLineMsg)::size() == 40 && decltype(s.TopLineBuf)::size() == 80);
  s.Scr.Locate(1, 1);
  const TopLineDrawn& drawn = g_topLine;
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
