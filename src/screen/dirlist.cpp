// The directory list: display records, the composed window rows and their painting.
#include "screen/dirlist.h"

#include <cmath>
#include <utility>

#include "control/startup.h"
#include "scan/scan.h"

namespace talveno {

namespace {

// Overwrites a 1-based column range of an 80-character row with `text`.
void Place(std::string& row, int col, std::string_view text) {
  row.replace(static_cast<std::size_t>(col - 1), text.size(), text);
}

}  // namespace

std::string SizeText(float bytes) {
  const float k = bytes / 1024.0f;
  const double b = bytes;
  if (k > 10000000.0f) {
    // Past 99999G the text would no longer fit its 7 characters and lose its unit letter:
    // from there it counts in units of 1000 of the last, as G counts 1000 M.
    double unitBytes = 1024000000.0;
    char unit = 'G';
    for (char larger : {'T', 'P', 'E', 'Z', 'Y'}) {
      if (std::floor(b / unitBytes) <= 99999.0) break;
      unitBytes *= 1000.0;
      unit = larger;
    }
    return NumberText(std::floor(b / unitBytes)) + unit;
  }
  if (k > 10000.0f) return NumberText(std::floor(b / 1024000.0)) + "M";
  if (k > 1.0f) return NumberText(std::floor(b / 1024.0)) + "K";
  return NumberText(bytes) + "B";
}

std::string PctText(float pct) {
  std::string t = NumberText(pct);
  if (!t.empty() && t[0] == ' ') t.erase(0, 1);
  // The digits are cut, never rounded.
  auto first = [&t](std::size_t n) { return t.substr(0, n); };
  std::string out;
  if (pct < 0.1f)
    out = "  0.0%";
  else if (pct < 1.0f)
    out = "  0" + first(2) + "%";
  else if (pct < 10.0f)
    out = "  " + first(3) + "%";
  else if (pct < 100.0f)
    out = " " + first(4) + "%";
  else
    out = first(5) + "%";
  return PadRight(out, 6);
}

std::string CountText(std::int64_t count) {
  // Five columns: digits up to 99999, then thousands (up to 9999K), then millions, so a wide
  // count is never shown cut to a wrong number.
  std::string t;
  if (count <= 99999)
    t = std::to_string(count);
  else if (count <= 9999999)
    t = std::to_string(count / 1000) + "K";
  else
    t = std::to_string(count / 1000000) + "M";
  return PadLeft(t, 5);
}

void MoveSlcdDir(State& s) {
  s.CurrentModule = "MoveSlcdDir";
  const bool totalBasis = s.PctBasisTxt == s.PctTotalTxt;
  s.CurrRecNb = 0;
  // The rows whose parent path is SlcdDirNm: the children of the row of that path, which the
  // walk recorded side by side (none when no row has it; the root alone for the empty text).
  const int listed = DirNbOfPath(s, s.SlcdDirNm);
  const auto [first, last] = listed < 0 ? std::pair<int, int>{1, 1} : ChildRows(s, listed);
  GrowListTable(s, last - first);
  for (int i = first; i < last; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    ++s.CurrRecNb;
    SlcdDirRec& r = s.SlcdDir[static_cast<std::size_t>(s.CurrRecNb)];
    r.Nm = s.DirNm[ii];
    r.SizeTxt = SizeText(s.DirBytes[ii]);
    r.DateTxt = s.DirDate[ii].str();
    r.TimeTxt = s.DirTime[ii].str();
    r.AttTxt = s.DirAttr[ii].str().substr(2, 3);
    r.FilesTxt = CountText(s.DirFileCnt[ii]);
    r.DirsTxt = CountText(s.DirSubCnt[ii]);
    const float p = totalBasis ? s.DirPctDisk[ii] : s.DirPctUsed[ii];
    s.PctWork = p;
    r.Pct = p;
    r.PctTxt = PctText(p);
    r.ParentNb = s.DirParent[ii];
    r.DirNb = i;
  }
  s.NbSlcdRecs = s.CurrRecNb;
}

void MoveOtptMap(State& s) {
  s.CurrentModule = "MoveOtptMap";
  // A window never starts before record 1.
  if (s.CurrRecNb < 1) s.CurrRecNb = 1;
  s.TopRecNb = s.CurrRecNb;
  for (int row = s.MapFirstRow; row <= s.MapLastRow; ++row) {
    std::string line(80, ' ');
    if (s.CurrRecNb <= s.NbSlcdRecs) {
      const SlcdDirRec& r = s.SlcdDir[static_cast<std::size_t>(s.CurrRecNb)];
      Place(line, 1, r.Nm.str());
      Place(line, 15, PadLeft(r.SizeTxt.Trimmed(), 6));
      Place(line, 25, r.DateTxt.str());
      Place(line, 36, r.TimeTxt.str());
      Place(line, 46, r.AttTxt.str());
      Place(line, 52, r.FilesTxt.str());
      Place(line, 61, r.DirsTxt.str());
      Place(line, 69, r.PctTxt.str());
      ++s.CurrRecNb;
      s.LastRecRow = row;
    }
    s.OtptMapRow[static_cast<std::size_t>(row)] = line;
  }
}

void OtptMap(State& s) {
  s.CurrentModule = "OtptMap";
  for (int row = s.MapFirstRow; row <= s.MapLastRow; ++row) {
    SelectColor(s, row == s.SlctRow ? State::ColorHiliteBar : State::ColorMainText);
    s.Scr.Locate(row, 1);
    s.Scr.Print(s.OtptMapRow[static_cast<std::size_t>(row)].str());
  }
}

const SlcdDirRec* SelectedRecord(const State& s) {
  if (s.NbSlcdRecs < 1 || s.SlctRow < s.MapFirstRow || s.SlctRow > s.LastRecRow) return nullptr;
  const int n = s.SlctRow - s.MapFirstRow + s.TopRecNb;
  if (n < 1 || n > s.NbSlcdRecs) return nullptr;
  return &s.SlcdDir[static_cast<std::size_t>(n)];
}

}  // namespace talveno
