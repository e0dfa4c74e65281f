// Handler times of the browser on a directory table of 30,000 directories, filled directly:
// F2 (descend), Shift-F2 (climb) and F6 (switch the percentage basis), each rebuilding the
// list from the whole table, sorting it, composing and painting the window.
//
// Trees: "deep" is a root with 100 directories of 299 each (lists of 100 and 299 records,
// within the default entries limit); "flat" is a root with 29,999 directories (one list of
// 29,999 records, as /NF:30000 allows).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

#include "control/mainloop.h"
#include "control/startup.h"
#include "platform/memdos.h"
#include "screen/chdir.h"
#include "screen/dirlist.h"
#include "sort/sort.h"

namespace talveno {
namespace {

struct Browser {
  TextScreen screen;
  ScriptedKeyboard keys;
  FixedClock clock;
  MemoryDos dos;
  RecordingInterpreter interp;
  State s{Services{screen, keys, clock, dos, interp}};

  Browser(bool flat, int sortCriterion) {
    CreateFixedTables(s);
    ReadData(s);
    s.MaxNbFiles = flat ? 30000 : 300;
    s.MaxNbPaths = 30001;
    CreateSizedTables(s);
    s.SortCriterion = sortCriterion;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> bytes(0, 1e9f);
    int n = 0;
    auto add = [&](const std::string& name, int parentNb) {
      const auto i = static_cast<std::size_t>(++n);
      GrowPathTables(s, n);
      s.DirNm[i] = name;
      s.DirParent[i] = parentNb;
      s.DirBytes[i] = bytes(rng);
      s.DirPctUsed[i] = s.DirBytes[i] / 1e11f * 100;
      s.DirPctDisk[i] = s.DirBytes[i] / 2e11f * 100;
      s.DirFileCnt[i] = static_cast<int>(i);
      s.DirSubCnt[i] = 0;
      s.DirDate[i] = "93-07-04";
      s.DirTime[i] = "14:35:58";
      s.DirAttr[i] = " D    ";
    };
    add("\\", 0);
    char name[16];
    if (flat) {
      for (int d = 0; d < 29999; ++d) {
        std::snprintf(name, sizeof name, "\\F%05d", d);
        add(name, 1);
      }
      s.DirSubCnt[1] = 29999;
    } else {
      for (int d = 0; d < 100; ++d) {
        std::snprintf(name, sizeof name, "\\D%03d", d);
        add(name, 1);
        s.DirSubCnt[static_cast<std::size_t>(n)] = 299;
      }
      for (int d = 0; d < 100; ++d) {
        for (int c = 0; c < 299; ++c) {
          std::snprintf(name, sizeof name, "\\S%03d", c);
          add(name, 2 + d);
        }
      }
      s.DirSubCnt[1] = 30000 - 1;
    }
    s.DirTotal = s.DirCnt = n;
    List("\\");
  }

  void List(const std::string& dir) {
    s.SlcdDirNm = dir;
    MoveSlcdDir(s);
    s.CurrRecNb = 1;
    SortControl(s);
    MoveOtptMap(s);
    s.SlctRow = s.MapFirstRow;
    OtptMap(s);
  }
  void Key(int code) {
    s.KeyChr1 = std::string(1, '\0');
    s.KeyChr2 = std::string(1, static_cast<char>(code));
    DispatchMainKey(s);
  }
};

// F2 from the root's list into its first directory.
void BM_F2(benchmark::State& st) {
  Browser b(false, static_cast<int>(st.range(0)));
  for (auto _ : st) {
    st.PauseTiming();
    b.List("\\");
    st.ResumeTiming();
    b.Key(key::F2);
  }
  st.counters["records"] = b.s.NbSlcdRecs;
}

// Shift-F2 from the list of a first-level directory back to the root's list.
void BM_ShiftF2(benchmark::State& st) {
  Browser b(false, static_cast<int>(st.range(0)));
  for (auto _ : st) {
    st.PauseTiming();
    b.List("\\D000");
    st.ResumeTiming();
    b.Key(key::ShiftF2);
  }
  st.counters["records"] = b.s.NbSlcdRecs;
}

// F6 on the list of a first-level directory (299 records), or on the flat root (29,999).
void BM_F6(benchmark::State& st) {
  const bool flat = st.range(1) != 0;
  Browser b(flat, static_cast<int>(st.range(0)));
  if (!flat) b.List("\\D000");
  for (auto _ : st) b.Key(key::F6);
  st.counters["records"] = b.s.NbSlcdRecs;
}

// Sort criteria: 1 name ascending (the table's order already), 6 size descending (random).
BENCHMARK(BM_F2)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShiftF2)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_F6)->Args({1, 0})->Args({6, 0})->Args({1, 1})->Args({6, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace talveno

BENCHMARK_MAIN();
