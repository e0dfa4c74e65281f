// The module PARSECMD: the command-line switches /NF:n, /NP:n and /CF.
#include "parsecmd/parsecmd.h"

#include <cstdint>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

namespace talveno {

namespace {

// The largest table size a switch may ask for.
constexpr std::int64_t kLargestTableSize = 2147483647;

// 1-based position of the first slash after 1-based position `after`; 0 when there is none.
int NextSlash(const std::string& line, int after) {
  const std::size_t p = line.find('/', static_cast<std::size_t>(after));
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// The characters after 1-based position `from`, `count` of them, blanks trimmed.
std::string SwitchAt(const std::string& line, int from, int count) {
  return Trim(std::string_view(line).substr(static_cast<std::size_t>(from),
                                            static_cast<std::size_t>(count)));
}

// The number of a size switch, rounded half to even as an integer assignment in BASIC does
// (400.6 gives 401, 50.5 gives 50). A value beyond 2^62 is pinned there, so it still counts as
// above the largest table size and as exceeding (or not) the minimum.
std::int64_t SwitchNumber(std::string_view text) {
  constexpr double kPin = 4611686018427387904.0;  // 2^62
  const double v = std::nearbyint(ReadNumber(text));
  if (std::isnan(v)) return 0;
  if (v >= kPin) return static_cast<std::int64_t>(kPin);
  if (v <= -kPin) return -static_cast<std::int64_t>(kPin);
  return static_cast<std::int64_t>(v);
}

bool FitsTableSize(std::int64_t value) { return value <= kLargestTableSize; }

// Reads the number of a size switch into `value`; the slot is valid when the number exceeds
// `minimum` and is no larger than the largest table size. A text of 3 characters or fewer
// leaves `value` as is.
void EditSizeSwitch(const std::string& text, std::string& valueTxt, std::int64_t& value,
                    int minimum, Flag& valid) {
  if (text.size() <= 3) return;
  valueTxt = text.substr(3);
  value = SwitchNumber(valueTxt);
  if (value > minimum && FitsTableSize(value)) valid = std::string(kYes);
}

// Reports an invalid size switch; an explanation follows when the value tested (that of the
// name's last occurrence) does not exceed the minimum, or exceeds the largest table size.
void ReportSizeSwitch(State& s, const std::string& text, std::int64_t value, int minimum,
                      std::string_view what) {
  s.SwOK = s.NoTxt;
  s.Scr.PrintLine(text + " is Invalid");
  const std::string blanks(text.size(), ' ');
  if (value <= minimum)
    s.Scr.PrintLine(blanks + " Number of " + std::string(what) + " Must Exceed " + NumberItem(minimum));
  else if (!FitsTableSize(value))
    s.Scr.PrintLine(blanks + " Number of " + std::string(what) + " Must Not Exceed " +
                    NumberItem(kLargestTableSize));
}

// The text after the slash that follows the last switch slot, when the line goes on past it.
std::optional<std::string> TextPastLastSlot(const State& s) {
  int slash = 0;
  for (int n = 0; n <= s.MaxNbSw; ++n) {
    slash = NextSlash(s.CmdLine, slash);
    if (slash == 0) return std::nullopt;
  }
  return SwitchAt(s.CmdLine, slash, s.CmdLen - slash);
}

}  // namespace

void ParseCommandLine(State& s, std::string_view commandTail) {
  s.CurrentModule = "ParseCommandLine";
  s.CmdLine = Trim(UpperAscii(commandTail));
  s.CmdLen = static_cast<int>(s.CmdLine.size());
  s.SwEnd = 0;
  s.SwStart = 0;
  s.NbSw = 0;
  for (int i = 1; i <= s.MaxNbSw; ++i) s.SwText[static_cast<std::size_t>(i)].clear();
  if (s.CmdLen == 0) return;

  for (int i = 1; i <= s.MaxNbSw; ++i) {
    std::string& slot = s.SwText[static_cast<std::size_t>(i)];
    if (s.SwEnd == s.CmdLen) {  // the line ended in the slash that closed the previous switch
      s.NbSw = i;
      return;
    }
    s.SwStart = i == 1 ? NextSlash(s.CmdLine, 0) : s.SwEnd;
    if (s.SwStart == 0 || s.SwStart == s.CmdLen) {
      s.NbSw = i;
      return;
    }
    s.SwEnd = NextSlash(s.CmdLine, s.SwStart);
    if (s.SwEnd == 0) {
      s.SwLen = s.CmdLen - s.SwStart;
      slot = SwitchAt(s.CmdLine, s.SwStart, s.SwLen);
      s.NbSw = i;
      return;
    }
    s.SwLen = s.SwEnd - s.SwStart - 1;
    slot = SwitchAt(s.CmdLine, s.SwStart, s.SwLen);
  }
  // Every slot is filled and a slash follows the last one: ImplementSwitches rejects the rest.
  s.NbSw = s.MaxNbSw;
}

void EditCommandLine(State& s) {
  s.CurrentModule = "EditCommandLine";
  s.CFSw = s.NoTxt;
  for (int i = 1; i <= s.NbSw; ++i) {
    const auto n = static_cast<std::size_t>(i);
    const std::string& text = s.SwText[n];
    Flag& valid = s.SwValid[n];
    valid = s.NoTxt;
    const std::string name = text.substr(0, 2);
    int match = 0;
    for (int k = 1; k <= s.MaxNbSw && match == 0; ++k)
      if (s.SwNm[static_cast<std::size_t>(k)] == name) match = k;
    if (match == 0) continue;
    if (name == "NF") {
      EditSizeSwitch(text, s.NFValueTxt, s.NFValue, s.MinNbFiles, valid);
    } else if (name == "NP") {
      EditSizeSwitch(text, s.NPValueTxt, s.NPValue, s.MinNbPaths, valid);
    } else if (name == "CF") {
      valid = s.YesTxt;
    }
  }
}

void ImplementSwitches(State& s) {
  s.CurrentModule = "ImplementSwitches";
  s.SwOK = s.YesTxt;
  for (int i = 1; i <= s.NbSw; ++i) {
    const auto n = static_cast<std::size_t>(i);
    const std::string& text = s.SwText[n];
    const bool valid = s.SwValid[n] == s.YesTxt;
    const std::string name = text.substr(0, 2);
    if (name == "NF") {
      // A later occurrence may have left a value that is no table size; it is reported there.
      if (!valid)
        ReportSizeSwitch(s, text, s.NFValue, s.MinNbFiles, "Directory Entries");
      else if (FitsTableSize(s.NFValue))
        s.MaxNbFiles = static_cast<int>(s.NFValue);
    } else if (name == "NP") {
      if (!valid)
        ReportSizeSwitch(s, text, s.NPValue, s.MinNbPaths, "Paths");
      else if (FitsTableSize(s.NPValue))
        s.MaxNbPaths = static_cast<int>(s.NPValue);
    } else if (name == "CF") {
      s.CFSw = s.YesTxt;
    } else {
      s.Scr.PrintLine(text + " is Invalid");
      s.SwOK = s.NoTxt;
    }
  }
  // A slash after the last slot: the line holds more switches than are taken.
  if (const auto rest = TextPastLastSlot(s)) {
    s.Scr.PrintLine(*rest + " is Invalid");
    s.SwOK = s.NoTxt;
  }
}

}  // namespace talveno
