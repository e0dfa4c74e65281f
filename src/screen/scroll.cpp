// Moving the highlight bar and the list window.
#include "screen/scroll.h"

#include "screen/dirlist.h"

namespace talveno {

namespace {

// Shows the window from record `first` on.
void Recompose(State& s, int first) {
  // MoveOtptMap starts at CurrRecNb, copies it to TopRecNb and leaves CurrRecNb one past the last
  // record shown. The scroll-down tests rely on that: CurrRecNb above NbSlcdRecs means nothing
  // lies below the window.
  s.CurrRecNb = first;
  MoveOtptMap(s);
  OtptMap(s);
}

}  // namespace

void SlctDown(State& s) {
  s.CurrentModule = "SlctDown";
  if (s.SlctRow == s.MapLastRow) {
    ScrollDownLine(s);
  } else {
    // The bar may move onto a row without a record; SelectedRecord then gives nullptr.
    ++s.SlctRow;
    OtptMap(s);
  }
}

void SlctUp(State& s) {
  s.CurrentModule = "SlctUp";
  if (s.SlctRow == s.MapFirstRow) {
    ScrollUpLine(s);
  } else {
    --s.SlctRow;
    OtptMap(s);
  }
}

void ScrollDownLine(State& s) {
  s.CurrentModule = "ScrollDownLine";
  if (s.CurrRecNb <= s.NbSlcdRecs) Recompose(s, s.TopRecNb + 1);
}

void ScrollUpLine(State& s) {
  s.CurrentModule = "ScrollUpLine";
  if (s.TopRecNb > 1) Recompose(s, s.TopRecNb - 1);
}

void ScrollDownPage(State& s) {
  s.CurrentModule = "ScrollDownPage";
  if (s.CurrRecNb > s.NbSlcdRecs) return;
  // With MapPageSize 20 and 50 records, top 21 moves to 41, but top 30 moves to 31, since 30 + 20
  // is not below 50.
  if (s.TopRecNb + s.MapPageSize < s.NbSlcdRecs)
    Recompose(s, s.TopRecNb + s.MapPageSize);
  else
    Recompose(s, s.NbSlcdRecs - s.MapPageSize + 1);
}

void ScrollUpPage(State& s) {
  s.CurrentModule = "ScrollUpPage";
  Recompose(s, s.TopRecNb - s.MapPageSize < 1 ? 1 : s.TopRecNb - s.MapPageSize);
}

}  // namespace talveno
