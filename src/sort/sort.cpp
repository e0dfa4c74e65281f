// The directory list sort.
#include "sort/sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

#include "screen/lines.h"

namespace talveno {

namespace {

// Text keys compare byte by byte as unsigned character codes; both keys have the same length.
int CompareBytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int c = std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// A NaN percentage sorts below every number, so the ordering stays a strict weak order.
float PctKey(const SlcdDirRec& r) { return std::isnan(r.Pct) ? -INFINITY : r.Pct; }

// Sorts records 1..NbSlcdRecs by `cmp` (negative: the first key is less), ascending when
// SortDir is "A", else descending. Records with equal keys keep their order: the stable sort
// with a strict comparison orders exactly as a straight insertion sort does. The record
// numbers are sorted and each record is then moved once, whole; a list already in order is
// not moved at all.
template <typename Cmp>
void SortList(State& s, Cmp cmp) {
  const int n = s.NbSlcdRecs;
  if (n <= 1) return;
  const bool ascending = s.SortDir == "A";
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  const auto& recs = s.SlcdDir;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const int c = cmp(recs[static_cast<std::size_t>(a)], recs[static_cast<std::size_t>(b)]);
    return ascending ? c < 0 : c > 0;
  });
  if (std::is_sorted(order.begin(), order.end())) return;
  std::vector<SlcdDirRec> sorted;
  sorted.reserve(order.size());
  for (int i : order) sorted.push_back(std::move(s.SlcdDir[static_cast<std::size_t>(i)]));
  std::move(sorted.begin(), sorted.end(), s.SlcdDir.begin() + 1);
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
