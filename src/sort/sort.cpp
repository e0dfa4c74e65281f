#include "sort/sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "screen/lines.h"

namespace talveno {

namespace {

// Text keys compare byte by byte as unsigned character codes; both keys have the same length.
int CompareBytes(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int c = std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// A NaN percentage sorts below every number, so the ordering stays a strict weak order.
float PctKey(const SlcdDirRec& r) { return std::isnan(r.Pct) ? -INFINITY : r.Pct; }

// Sorts records 1..NbSlcdRecs by `cmp` (negative: the first key is less), ascending when
// SortDir is "A", else descending. Records with equal keys keep their order: the stable sort
// with a strict comparison orders exactly as a straight insertion sort does.
template <typename Cmp>
void SortList(State& s, Cmp cmp) {
  if (s.NbSlcdRecs <= 1) return;
  const bool ascending = s.SortDir == "A";
  auto first = s.SlcdDir.begin() + 1;
  std::stable_sort(first, first + s.NbSlcdRecs, [&](const SlcdDirRec& a, const SlcdDirRec& b) {
    const int c = cmp(a, b);
    return ascending ? c < 0 : c > 0;
  });
}

}  // namespace

void SortControl(State& s) {
  s.BottomLineMsg = "Sorting...";
  OtptBottomLine(s);
  switch (s.SortCriterion) {
    case 1: s.SortDir = "A"; SortByScrollName(s); break;
    case 2: s.SortDir = "D"; SortByScrollName(s); break;
    case 3: s.SortDir = "A"; SortByScrollDate(s); break;
    case 4: s.SortDir = "D"; SortByScrollDate(s); break;
    case 5: s.SortDir = "A"; SortByScrollPctNb(s); break;
    case 6: s.SortDir = "D"; SortByScrollPctNb(s); break;
    default: break;
  }
}

void SortByScrollName(State& s) {
  s.CurrentModule = "SortByScrollName";
  SortList(s, [](const SlcdDirRec& a, const SlcdDirRec& b) {
    return CompareBytes(a.Nm.str(), b.Nm.str());
  });
}

void SortByScrollDate(State& s) {
  s.CurrentModule = "SortByScrollDate";
  SortList(s, [](const SlcdDirRec& a, const SlcdDirRec& b) {
    // The 16-character key: the 8-character date text, then the 8-character time text.
    const int c = CompareBytes(a.DateTxt.str(), b.DateTxt.str());
    return c != 0 ? c : CompareBytes(a.TimeTxt.str(), b.TimeTxt.str());
  });
}

void SortByScrollPctNb(State& s) {
  s.CurrentModule = "SortByScrollPctNb";
  SortList(s, [](const SlcdDirRec& a, const SlcdDirRec& b) {
    const float x = PctKey(a), y = PctKey(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  });
}

}  // namespace talveno
