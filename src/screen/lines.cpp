#include "screen/lines.h"

#include <algorithm>
#include <cstdio>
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

  static char* TwoDigits(char* out, int v) {
    *out++ = static_cast<char>('0' + v / 10);
    *out++ = static_cast<char>('0' + v % 10);
    return out;
  }
  std::string_view For(const TimeOfDay& t) {
    if (t.hour != shown.hour || t.minute != shown.minute || t.second != shown.second) {
      shown = t;
      const int h = t.hour % 100, m = t.minute % 100, sec = t.second % 100;
      if (h >= 0 && m >= 0 && sec >= 0) {
        char* out = TwoDigits(text, h);
        *out++ = ':';
        out = TwoDigits(out, m);
        *out++ = ':';
        out = TwoDigits(out, sec);
        size = static_cast<std::size_t>(out - text);
      } else {
        size = static_cast<std::size_t>(std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, sec));
      }
    }
    return {text, size};
  }
};

// The text without blanks at either end, as a view into it.
std::string_view TrimView(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Overwrites `len` characters of a buffer from 1-based column `col`.
template <std::size_t N>
void Overwrite(Fixed<N>& buf, int col, std::string_view text) {
  std::string b = buf.str();
  b.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  buf = b;
}
}  // namespace

// Drawn for every listed entry during a scan, so it is built in place: the 80 characters
// on the stack, the buffer assigned only when they differ from what it holds.
void OtptTopLine(State& s) {
  s.CurrentModule = "OtptTopLine";
  SelectColor(s, State::ColorTopBotLine);
  // The name, the message (always its 40 characters) and the clock, in copies of fixed size.
  static constexpr std::string_view kName = "TALVENO 1.1";
  char line[80];
  std::memcpy(line, kBlanks80.data(), sizeof line);
  std::memcpy(line, kName.data(), kName.size());
  static_assert(decltype(s.TopLineMsg)::size() == 40);
  std::memcpy(line + 14, s.TopLineMsg.str().data(), 40);
  thread_local ClockText clock;
  const std::string_view time = clock.For(s.Clk.Now());
  if (time.size() == 8) {
    std::memcpy(line + 70, time.data(), 8);
  } else {
    std::memcpy(line + 70, time.data(), std::min<std::size_t>(time.size(), 10));
  }
  const std::string_view text(line, sizeof line);
  if (std::memcmp(s.TopLineBuf.str().data(), line, sizeof line) != 0) s.TopLineBuf = text;
  // The row still holds this very line when the screen's version is the one after the last
  // drawing of it: writing it again would change nothing.
  thread_local struct {
    std::uint64_t version = 0;
    int fg = -1, bg = -1;
    char text[80];
  } drawn;
  s.Scr.Locate(1, 1);
  if (drawn.version != s.Scr.Version() || drawn.fg != s.Scr.Fg() || drawn.bg != s.Scr.Bg() ||
      std::memcmp(drawn.text, line, sizeof line) != 0) {
    s.Scr.Print(text);
    drawn.version = s.Scr.Version();
    drawn.fg = s.Scr.Fg();
    drawn.bg = s.Scr.Bg();
    std::memcpy(drawn.text, line, sizeof line);
  }
  s.Scr.Locate(1, 1);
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

void OtptMsgLine(State& s) {
  s.CurrentModule = "OtptMsgLine";
  SelectColor(s, State::ColorMsgLine);
  s.Scr.Locate(24, 1);
  s.Scr.Print(kBlanks80);
  s.Scr.Locate(24, 1);
  s.Scr.Print(s.MsgLineTxt.str());
}

void OtptBottomLine(State& s) {
  s.CurrentModule = "OtptBottomLine";
  SelectColor(s, State::ColorTopBotLine);
  s.Scr.Locate(25, 1);
  s.Scr.Print(kBlanks80);
  s.Scr.Locate(25, 1);
  s.Scr.Print(s.BottomLineMsg.str());
}

void OtptCurrFileNm(State& s, int fileIndex) {
  s.CurrentModule = "OtptCurrFileNm";
  SelectColor(s, State::ColorTopBotLine);
  // The blanks and the name in one write, the cursor left after the name.
  const std::string_view name = TrimView(s.FileNm[static_cast<std::size_t>(fileIndex)].str());
  char field[50];
  std::memcpy(field, kBlanks80.data(), sizeof field);
  const std::size_t n = std::min(name.size(), sizeof field);
  std::memcpy(field, name.data(), n);
  s.Scr.Locate(25, 31);
  s.Scr.Print(std::string_view(field, sizeof field));
  s.Scr.Locate(25, 31 + static_cast<int>(n));
}

}  // namespace talveno
