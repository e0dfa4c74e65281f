// Reading, editing and writing the configuration file "talveno.cfg", and its bytes.
#include "config/cfgfile.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "control/ends.h"
#include "screen/lines.h"

namespace talveno {

namespace {

// Reads the configuration file's bytes field by field, as the file was written: numbers end at
// a comma, a blank or a line end; texts are quoted or end at a comma or a line end; blanks and
// line ends before a field are skipped; the byte 1Ah ends the file.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : b_(bytes.substr(0, bytes.find('\x1a'))) {}

  // The next number field; nothing when the file has ended or the field is not a number.
  std::optional<double> Number() {
    if (!SkipToField()) return std::nullopt;
    const std::size_t start = i_;
    while (i_ < b_.size() && !IsBlank(b_[i_]) && !IsLineEnd(b_[i_]) && b_[i_] != ',') ++i_;
    const std::string_view field = b_.substr(start, i_ - start);
    EndField();
    if (!IsNumber(field)) return std::nullopt;
    return ReadNumber(field);
  }

  // The next text field; false when the file has ended.
  bool Text() {
    if (!SkipToField()) return false;
    if (b_[i_] == '"') {
      const std::size_t close = b_.find('"', i_ + 1);
      i_ = close == std::string_view::npos ? b_.size() : close + 1;
      // Whatever follows the closing quote up to the field's end belongs to this field.
      while (i_ < b_.size() && b_[i_] != ',' && !IsLineEnd(b_[i_])) ++i_;
    } else {
      while (i_ < b_.size() && b_[i_] != ',' && !IsLineEnd(b_[i_])) ++i_;
    }
    EndField();
    return true;
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  static bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

  bool SkipToField() {
    while (i_ < b_.size() && (IsBlank(b_[i_]) || IsLineEnd(b_[i_]))) ++i_;
    return i_ < b_.size();
  }

  // Past the field's end: blanks, then one comma that separates it from the next field.
  void EndField() {
    while (i_ < b_.size() && IsBlank(b_[i_])) ++i_;
    if (i_ < b_.size() && b_[i_] == ',') ++i_;
  }

  // Sign, digits with at most one point, an optional exponent; nothing else.
  static bool IsNumber(std::string_view f) {
    std::size_t i = 0;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
    bool digits = false;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') { ++i; digits = true; }
    if (i < f.size() && f[i] == '.') {
      ++i;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') { ++i; digits = true; }
    }
    if (!digits) return false;
    if (i < f.size() && (f[i] == 'E' || f[i] == 'e' || f[i] == 'D' || f[i] == 'd')) {
      ++i;
      if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
      bool expDigits = false;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') { ++i; expDigits = true; }
      if (!expDigits) return false;
    }
    return i == f.size();
  }

  std::string_view b_;
  std::size_t i_ = 0;
};

// A number field read into a 16-bit integer: rounded to the nearest whole number; nothing when
// it is missing, not a number or outside the 16-bit range.
std::optional<int> Integer16(FieldReader& r) {
  const std::optional<double> v = r.Number();
  if (!v || !std::isfinite(*v)) return std::nullopt;
  const double n = std::nearbyint(*v);
  if (n < -32768.0 || n > 32767.0) return std::nullopt;
  return static_cast<int>(n);
}

// Stands in ColorTableCfg for a colour the file does not give; EditConfigFile rejects it.
constexpr int kNoColor = -1;

}  // namespace

void ReadConfig(State& s) {
  s.CurrentModule = "ReadConfig";
  FieldReader r(s.CfgContents);
  const std::optional<double> version = r.Number();
  s.ConfigVersion = version ? static_cast<float>(*version) : 0.0f;
  if (s.ConfigVersion != 1.1f) return;
  // The reserved record: a text and a number, both discarded.
  r.Text();
  r.Number();
  for (int n = 1; n <= s.NbColors; ++n) {
    ColorItem& c = s.ColorTableCfg[static_cast<std::size_t>(n)];
    c.Fg = Integer16(r).value_or(kNoColor);
    c.Bg = Integer16(r).value_or(kNoColor);
  }
  // A criterion the sort and the screen cannot use leaves the one in force.
  const std::optional<int> criterion = Integer16(r);
  if (criterion && *criterion >= 1 && *criterion <= s.NbSortCrit) s.SortCriterion = *criterion;
}

void EditConfigFile(State& s) {
  s.CurrentModule = "EditConfigFile";
  for (int n = 1; n <= s.NbColors; ++n) {
    const ColorItem& cfg = s.ColorTableCfg[static_cast<std::size_t>(n)];
    const bool fgOk = cfg.Fg >= 0 && cfg.Fg <= 16;
    const bool bgOk = cfg.Bg >= 0 && cfg.Bg <= 16;
    if (fgOk && bgOk && cfg.Fg != cfg.Bg) {
      ColorItem& c = s.ColorTable[static_cast<std::size_t>(n)];
      c.Fg = cfg.Fg;
      c.Bg = cfg.Bg;
    }
  }
}

std::string ConfigFileBytes(const State& s) {
  std::string out = "1.1\r\n";
  out += "\"" + s.ConfigRsvdText + "\",0\r\n";
  for (int n = 1; n <= s.NbColors; ++n) {
    const ColorItem& c = s.ColorTable[static_cast<std::size_t>(n)];
    out += std::to_string(c.Fg) + "," + std::to_string(c.Bg) + "\r\n";
  }
  out += std::to_string(s.SortCriterion) + "\r\n";
  out += '\x1a';
  return out;
}

void WriteConfig(State& s) {
  s.CurrentModule = "WriteConfig";
  OtptTopLine(s);
  s.MsgLineTxt = "Writing configuration";
  OtptMsgLine(s);
  // The top line is repainted before each colour line goes out, so the clock keeps running.
  for (int n = 1; n <= s.NbColors; ++n) OtptTopLine(s);
  s.CurrentModule = "WriteConfig";
  const std::string path = s.StartPath + "talveno.cfg";
  std::string why;
  if (s.DosSvc.ReplaceConfigFile(path, ConfigFileBytes(s), why)) return;
  // The old file is left as it was; the run ends with the cause on the bottom two rows, which
  // stay on the terminal after the program has gone.
  SelectColor(s, State::ColorMsgLine);
  for (int row = 24; row <= 25; ++row) {
    s.Scr.Locate(row, 1);
    s.Scr.Print(std::string(80, ' '));
  }
  s.Scr.Locate(24, 1);
  s.Scr.PrintLine("Configuration not saved to " + s.DosSvc.ConfigFileName(path));
  s.Scr.Locate(25, 1);
  s.Scr.Print(why.empty() ? std::string("cause unknown") : why);
  EndProgram(1);
}

}  // namespace talveno
