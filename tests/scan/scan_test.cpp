#include "scan/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <functional>
#include <map>
#include <random>

#include "control/startup.h"
#include "platform/hostdos.h"
#include "scan/recdos.h"
#include "support/testenv.h"

namespace talveno::testing {
namespace {

using dosattr::Archive;
using dosattr::Directory;
using dosattr::Hidden;
using dosattr::ReadOnly;
using dosattr::System;
using dosattr::Volume;

struct ScanEnv {
  // The limits size the tables, so Prepare comes before any pass. The cast to RecordingDos holds
  // because the object was made as one on the same line.
  explicit ScanEnv(int maxFiles = 300, int maxPaths = 500)
      : env(std::make_unique<RecordingDos>()), dos(static_cast<RecordingDos&>(*env.dos)) {
    env.Prepare(maxFiles, maxPaths);
  }
  int Pass1() { return env.Run([&] { GetDirInfo(s); }); }
  int Pass2() { return env.Run([&] { GetFileInfo(s); }); }
  // Both passes share one run, so the code returned is that of whichever pass ended the program,
  // or -1.
  int Scan() {
    return env.Run([&] {
      GetDirInfo(s);
      GetFileInfo(s);
    });
  }
  // substr counts from 0, so 30 is column 31; the result is the last 50 columns of the row.
  std::string Row25From31() const { return env.Row(25).substr(30); }
  // Declared before dos and s, which are references into it: members are initialised in order of
  // declaration.
  TestEnv env;
  RecordingDos& dos;
  State& s = env.s;
};

// The example tree: own bytes and files \ 1000 and 3 (the
// volume label one of them), \DOS 100 and 2, \UTIL 50 and 1, \DOS\BIN 10 and 1, \UTIL\NC 5
// and 1, \UTIL\ZIP 2 and 1, \DOS\BIN\OLD 1 and 1. Files and directories are interleaved so
// that only the listing order decides the rows.
void ExampleTree(MemoryDos& d) {
  d.AddFile("C:\\TALVENO", 0, 0, 0, Volume);
  // A DOS date packs the years since 1980, the month and the day in 7, 4 and 5 bits: 0x3267 is 25,
  // 3 and 7. A DOS time packs hours, minutes and two-second units in 5, 6 and 5 bits: 0x48A0 is 9,
  // 5 and 0.
  d.AddDir("C:\\DOS", 0x3267, 0x48A0);  // 2005-03-07 09:05:00
  d.AddFile("C:\\IO.SYS", 600, 0, 0, Archive | Hidden | System | ReadOnly);
  d.AddDir("C:\\UTIL", 0, 0, Directory | Hidden | System);
  d.AddFile("C:\\COMMAND.COM", 400);
  d.AddDir("C:\\DOS\\BIN", 0x1AE4, 0x747D);  // 1993-07-04 14:35:58
  d.AddFile("C:\\DOS\\EDIT.COM", 60);
  d.AddFile("C:\\DOS\\MEM.EXE", 40);
  d.AddFile("C:\\UTIL\\LIST.COM", 50);
  d.AddDir("C:\\UTIL\\NC");
  d.AddDir("C:\\UTIL\\ZIP");
  d.AddFile("C:\\DOS\\BIN\\X.EXE", 10);
  d.AddDir("C:\\DOS\\BIN\\OLD");
  d.AddFile("C:\\UTIL\\NC\\NC.EXE", 5);
  d.AddFile("C:\\UTIL\\ZIP\\PKZIP.EXE", 2);
  d.AddFile("C:\\DOS\\BIN\\OLD\\OLD.BAT", 1);
}

// What a row must hold after the roll-up: bytes and files include everything below the directory,
// and subs counts the directories at all depths below it. The parent is a row number, 0 for the
// root.
struct ExampleRow {
  const char *path, *nm, *parentPath;
  int parent;
  float bytes;
  int files, subs;
  const char* pctUsed;
};
// Entry i - 1 is table row i, level by level from the root. For \DOS the bytes are 100 of its own
// + 10 in \DOS\BIN + 1 in \DOS\BIN\OLD = 111, and 111 of the root's 1168 is 9.503425 percent.
const ExampleRow kExample[] = {
    {"\\", "\\", "", 0, 1168, 10, 6, " 100"},
    {"\\DOS", "\\DOS", "\\", 1, 111, 4, 2, " 9.503425"},
    {"\\UTIL", "\\UTIL", "\\", 1, 57, 3, 2, " 4.880137"},
    {"\\DOS\\BIN", "\\BIN", "\\DOS", 2, 11, 2, 1, " .9417808"},
    {"\\UTIL\\NC", "\\NC", "\\UTIL", 3, 5, 1, 0, " .4280822"},
    {"\\UTIL\\ZIP", "\\ZIP", "\\UTIL", 3, 2, 1, 0, " .1712329"},
    {"\\DOS\\BIN\\OLD", "\\OLD", "\\DOS\\BIN", 4, 1, 1, 0, " .08561644"},
};

// Names of the full DOS length, eight characters and three, keep every character in the
// tables that hold them in place, and the paths formed from them find their rows again.
TEST(Scan, FullLengthNamesKeepEveryCharacter) {
  ScanEnv e;
  e.dos.AddDir("C:\\ABCDEFGH.IJK");
  e.dos.AddDir("C:\\ABCDEFGH.IJK\\LMNOPQRS.TUV");
  e.dos.AddFile("C:\\ABCDEFGH.IJK\\LMNOPQRS.TUV\\WXYZABCD.EFG", 7);
  EXPECT_EQ(e.Scan(), -1);
  ASSERT_EQ(e.s.DirTotal, 3);
  EXPECT_EQ(e.s.DirNm[3], "\\LMNOPQRS.TUV");
  EXPECT_EQ(DirPathText(e.s, 3), "\\ABCDEFGH.IJK\\LMNOPQRS.TUV");
  EXPECT_EQ(DirNbOfPath(e.s, "\\ABCDEFGH.IJK\\LMNOPQRS.TUV"), 3);
  EXPECT_EQ(e.s.DirBytes[2], 7);
}

TEST(Scan, ExampleTreeGivesBothTables) {
  ScanEnv e;
  ExampleTree(e.dos);
  e.dos.SetCapacity('C', 116800);
  EXPECT_EQ(e.Scan(), -1);
  ASSERT_EQ(e.s.DirTotal, 7);
  EXPECT_EQ(e.s.DirCnt, 7);
  for (int i = 1; i <= 7; ++i) {
    const ExampleRow& r = kExample[i - 1];
    SCOPED_TRACE(r.path);
    EXPECT_EQ(DirPathText(e.s, i), r.path);
    EXPECT_EQ(e.s.DirNm[i], r.nm);
    EXPECT_EQ(DirParentPathText(e.s, i), r.parentPath);
    EXPECT_EQ(DirNbOfPath(e.s, r.path), i);
    EXPECT_EQ(e.s.DirParent[i], r.parent);
    EXPECT_EQ(e.s.DirBytes[i], r.bytes);
    EXPECT_EQ(e.s.DirFileCnt[i], r.files);
    EXPECT_EQ(e.s.DirSubCnt[i], r.subs);
    EXPECT_EQ(NumberText(e.s.DirPctUsed[i]), r.pctUsed);
  }
  EXPECT_EQ(NumberText(e.s.DirPctDisk[1]), " 1");
  EXPECT_EQ(NumberText(e.s.DirPctDisk[2]), " .09503425");
  EXPECT_EQ(e.s.DirNm.size(), 8u);  // the table holds the rows the tree needs
  // The directories' own entries; the root has none.
  EXPECT_EQ(e.s.DirDate[2], "5-03-07 ");
  EXPECT_EQ(e.s.DirTime[2], "09:05:00");
  EXPECT_EQ(e.s.DirAttr[2], " D    ");
  EXPECT_EQ(e.s.DirAttr[3], " DH S ");  // hidden and system directories are walked too
  EXPECT_EQ(e.s.DirDate[4], "93-07-04");
  EXPECT_EQ(e.s.DirTime[4], "14:35:58");
  EXPECT_EQ(e.s.DirDate[1], "        ");
  // Both passes list every row once, in row order; the second with the file mask.
  std::vector<std::string> want;
  for (const ExampleRow& r : kExample) {
    want.push_back(std::string("C:") + (r.path == std::string("\\") ? "" : r.path) + "\\*.*");
  }
  const std::vector<std::string> pass = want;
  want.insert(want.end(), pass.begin(), pass.end());
  EXPECT_EQ(e.dos.specs, want);
  EXPECT_EQ(e.dos.capacityDrives, std::vector<int>{2});
  EXPECT_EQ(e.env.Row(25), PadRight("Computing Directory Sizes", 80));
  EXPECT_EQ(e.s.CurrentModule, "ComputePctDisk");
}

// Row 25 from column 31 just before every listing: in the first pass the path about to be
// listed, in the second the last file counted.
TEST(Scan, ProgressAtRow25) {
  ScanEnv e;
  ExampleTree(e.dos);
  std::vector<std::string> seen;
  // The hook runs before the listing is made, so it sees what the previous step left on the row.
  e.dos.onFind = [&](const std::string&) { seen.push_back(Trim(e.Row25From31())); };
  EXPECT_EQ(e.Pass1(), -1);
  EXPECT_EQ(seen, (std::vector<std::string>{"", "\\DOS", "\\UTIL", "\\DOS\\BIN", "\\UTIL\\NC",
                                            "\\UTIL\\ZIP", "\\DOS\\BIN\\OLD"}));
  const Cell& c = e.env.screen.At(25, 31);
  EXPECT_EQ(c.fg, e.s.ColorTable[State::ColorTopBotLine].Fg);
  EXPECT_EQ(c.bg, e.s.ColorTable[State::ColorTopBotLine].Bg);
  seen.clear();
  EXPECT_EQ(e.Pass2(), -1);
  // The first text is still the first pass's last path. COMMAND.COM is then the last file of the
  // root, on show as \DOS is about to be listed. OLD.BAT is missing because no listing follows it.
  EXPECT_EQ(seen, (std::vector<std::string>{"\\DOS\\BIN\\OLD", "COMMAND.COM", "MEM.EXE",
                                            "LIST.COM", "X.EXE", "NC.EXE", "PKZIP.EXE"}));
}

// Each pass searches every row once, in row order, by the row's own path, on a tree where
// hundreds of directories have sub-directories of their own, some of them one long chain.
TEST(Scan, EachPassSearchesEveryRowByItsPath) {
  ScanEnv e(300, 2000);
  std::mt19937 rng(7);
  std::vector<std::string> dirs{""};
  for (int i = 0; i < 1200; ++i) {
    // Mostly below one of the latest directories, so the tree grows deep as well as wide.
    const std::size_t span = std::min<std::size_t>(dirs.size(), i % 3 ? 40 : dirs.size());
    const std::string& parent = dirs[dirs.size() - 1 - rng() % span];
    dirs.push_back(parent + "\\D" + std::to_string(i));
    e.dos.AddDir("C:" + dirs.back());
    if (i % 4 == 0) e.dos.AddFile("C:" + dirs.back() + "\\F.TXT", 1);
  }
  ASSERT_EQ(e.Pass1(), -1);
  ASSERT_EQ(e.s.DirTotal, 1201);
  auto searches = [&](const char* mask) {
    std::vector<std::string> want;
    for (int i = 1; i <= e.s.DirTotal; ++i)
      want.push_back("C:" + (i == 1 ? std::string() : DirPathText(e.s, i)) + mask);
    return want;
  };
  EXPECT_EQ(e.dos.specs, searches("\\*.*"));
  e.dos.specs.clear();
  ASSERT_EQ(e.Pass2(), -1);
  EXPECT_EQ(e.dos.specs, searches("\\*.*"));
  EXPECT_EQ(e.s.DirFileCnt[1], 300);
}

// A waiting key is looked at between directories, one key each time, and Esc clears the screen
// before the abort line is printed.
TEST(Scan, EscDuringEitherPassAbandonsTheProgram) {
  struct Case {
    std::string before1, before2;  // keys waiting when each pass starts
    std::size_t listings;          // find-first calls made in all
  } cases[] = {
      {"\x1b", "", 1},      // the root is listed, then Esc is seen
      {"x\x1b", "", 2},     // another key is dropped; Esc at the next directory
      {"", "\x1b", 7 + 1},  // second pass: the root only
  };
  for (const Case& c : cases) {
    ScanEnv e;
    ExampleTree(e.dos);
    e.env.keys.PushText(c.before1);
    int code = e.Pass1();
    if (code == -1) {
      e.env.keys.PushText(c.before2);
      code = e.Pass2();
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(e.dos.specs.size(), c.listings);
    EXPECT_EQ(e.env.Row(1), PadRight("TALVENO aborted", 80));
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(e.env.Row(r), std::string(80, ' ')) << r;
  }
}

TEST(Scan, RootWithoutSubDirectories) {
  ScanEnv e;
  e.dos.AddFile("C:\\A", 3);
  e.env.keys.PushText("\x1b");  // never looked at: there is no second row
  EXPECT_EQ(e.Scan(), -1);
  EXPECT_EQ(e.s.DirTotal, 1);
  EXPECT_EQ(e.s.DirSubCnt[1], 0);
  EXPECT_EQ(e.s.DirFileCnt[1], 1);
  EXPECT_EQ(e.s.DirPctUsed[1], 100.0f);
}

// The root takes a row too: with a limit of 5, four directories fit exactly and a fifth ends the
// program, whether it lies deep in the tree or beside the others.
TEST(Scan, PathsLimitExactlyAndOneMoreAtAnyLevel) {
  struct Case {
    int limit;
    std::vector<std::string> dirs;
    bool full;
  } cases[] = {
      {20, {"A", "B", "A\\C", "A\\C\\D"}, false},
      {5, {"A", "B", "A\\C", "A\\C\\D"}, false},
      {5, {"A", "B", "A\\C", "A\\C\\D", "A\\C\\D\\E"}, true},
      {5, {"A", "B", "C", "D", "E"}, true},
  };
  for (Case& c : cases) {
    ScanEnv e(300, c.limit);
    for (const std::string& d : c.dirs) e.dos.AddDir("C:\\" + d);
    const int code = e.Pass1();
    SCOPED_TRACE(c.dirs.back());
    if (!c.full) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(e.s.DirTotal, static_cast<int>(c.dirs.size()) + 1);
      EXPECT_EQ(e.dos.specs.back(), "C:\\A\\C\\D\\*.*");  // the last row is walked too
      continue;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(e.env.Row(1), PadRight("Number of paths exceeded " + std::to_string(c.limit) +
                                         " - Use /NP: to expand internal table size", 80));
    EXPECT_EQ(e.env.Row(2), PadRight("as explained in TALVENO.DOC", 80));
    EXPECT_EQ(e.env.Row(3), PadRight("TALVENO aborted", 80));
    // A cell away from the message shows that the screen was cleared in light grey on black.
    EXPECT_EQ(e.env.screen.At(5, 5), (Cell{' ', 7, 0}));
  }
}

// The 500 directories and the root need 501 rows, one too many, and the overflow comes within a
// single listing.
TEST(Scan, DefaultPathsLimitLine) {
  ScanEnv e(600, 500);
  for (int i = 0; i < 500; ++i) e.dos.AddDir("C:\\D" + std::to_string(i));
  EXPECT_EQ(e.Pass1(), 1);
  EXPECT_EQ(Trim(e.env.Row(1)),
            "Number of paths exceeded 500 - Use /NP: to expand internal table size");
}

TEST(Scan, ListingFailureReportNamesDirFetch) {
  ScanEnv e;
  ExampleTree(e.dos);
  // The three numbers are the return code, the error class and the recommended action, and come
  // back in the report as 31, 13 and 4.
  e.dos.FailSearch("C:\\UTIL", DosError{31, 13, 4});
  EXPECT_EQ(e.Pass1(), 1);
  // Printed at the cursor, which the top line left at row 1, column 1; nothing is cleared.
  const std::string first = "FSpCopy$ = C:\\UTIL\\*.*";
  // Just the start is compared, since the rest of the row may still hold text of the top line.
  EXPECT_EQ(e.env.Row(1).substr(0, first.size()), first);
  EXPECT_EQ(e.env.Row(2), PadRight("DOS call to get first file match failed", 80));
  EXPECT_EQ(e.env.Row(3), PadRight("with return code  31 , Error class", 80));
  EXPECT_EQ(e.env.Row(4), PadRight("code  13 , and recommended", 80));
  EXPECT_EQ(e.env.Row(5), PadRight("action code  4 in module DirFetch", 80));
}

// An unreadable or vanished directory lists as nothing matching: it stays a row, empty.
TEST(Scan, DirectoryListingNothingStaysARow) {
  ScanEnv e;
  ExampleTree(e.dos);
  e.dos.FailSearch("C:\\UTIL", DosError{18, 1, 4});
  EXPECT_EQ(e.Scan(), -1);
  EXPECT_EQ(e.s.DirTotal, 5);
  EXPECT_EQ(DirPathText(e.s, 3), "\\UTIL");
  EXPECT_EQ(e.s.DirBytes[3], 0.0f);
  EXPECT_EQ(e.s.DirBytes[1], 1111.0f);
}

TEST(Sizes, SingleStepsOfSinglePrecision) {
  ScanEnv e;
  // 16777216 is 2 to the 24th, where single precision can no longer hold odd numbers: adding 1
  // rounds back to the same value, and so does adding the second 1. Adding the two small files
  // together first would give 16777218.
  e.dos.AddFile("C:\\D\\BIG", 16777216);
  e.dos.AddFile("C:\\D\\ONE", 1);
  e.dos.AddFile("C:\\D\\TWO", 1);
  e.dos.AddFile("C:\\HUGE", 5368709120ULL);  // 5 GiB counts at its size
  EXPECT_EQ(e.Scan(), -1);
  EXPECT_EQ(e.s.DirBytes[2], 16777216.0f);  // each addition rounded: not 16,777,218
  EXPECT_EQ(e.s.DirFileCnt[2], 3);
  EXPECT_EQ(e.s.DirBytes[1], 5368709120.0f + 16777216.0f);
}

TEST(Sizes, NothingToDivideByGivesZeroShares) {
  ScanEnv e;
  ExampleTree(e.dos);
  e.dos.SetCapacity('C', 0);
  // No file matches, so the used bytes are 0 as well as the capacity, and both shares have a zero
  // divisor.
  e.s.FileMask = "\\*.NONE";
  EXPECT_EQ(e.Scan(), -1);
  ASSERT_EQ(e.s.DirTotal, 7);
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(e.s.DirBytes[i], 0.0f);
    // The bits are compared because -0 equals 0 as a float; the shares must be plain positive
    // zero.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(e.s.DirPctUsed[i]), 0u) << i;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(e.s.DirPctDisk[i]), 0u) << i;
  }
  // The mask limits the files counted, not the directories.
  EXPECT_EQ(e.s.DirSubCnt[1], 6);
}

TEST(Sizes, CapacityFailureEndsWithTheReport) {
  ScanEnv e;
  ExampleTree(e.dos);
  e.dos.FailCall(MemoryDos::Call::Capacity, DosError{15, 8, 3});
  EXPECT_EQ(e.Scan(), 1);
  // Row 1 (the cursor the top line left), then the three lines of the report.
  EXPECT_EQ(e.env.Row(1).substr(0, 45), "DOS call to get current drive capacity failed");
  EXPECT_EQ(e.env.Row(4), PadRight("action code  3 in module DiskCapacity", 80));
}

// A file of several names counts its bytes once per scan, at its first name in the file
// pass's order (directories in row order, entries in listing order); every name is a file.
// Link 1: two names in the root and one in \X; link 2: \X\D.EXE and \Y\E.DAT; link 3: the
// root's G.TXT, which the mask *.EXE leaves out, and \X\H.EXE.
TEST(HardLinks, BytesCountOnceAtTheFirstNameTheMaskAdmits) {
  struct Case {
    const char* mask;
    float root, x, y;  // own bytes
    int rootFiles, xFiles, yFiles;
  } cases[] = {
      {"\\*.*", 100 + 7 + 30, 50, 0, 4, 3, 1},
      {"\\*.EXE", 0, 50 + 30, 0, 0, 2, 0},
      {"\\*.DAT", 100, 0, 50, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    ScanEnv e;
    e.dos.AddFile("C:\\A.DAT", 100);
    e.dos.AddFile("C:\\F", 7);
    e.dos.AddFile("C:\\B.DAT", 100);
    e.dos.AddFile("C:\\G.TXT", 30);
    e.dos.AddFile("C:\\X\\C.DAT", 100);
    e.dos.AddFile("C:\\X\\D.EXE", 50);
    e.dos.AddFile("C:\\X\\H.EXE", 30);
    e.dos.AddFile("C:\\Y\\E.DAT", 50);
    for (const char* name : {"C:\\A.DAT", "C:\\B.DAT", "C:\\X\\C.DAT"}) e.dos.Link(name, 1);
    for (const char* name : {"C:\\X\\D.EXE", "C:\\Y\\E.DAT"}) e.dos.Link(name, 2);
    for (const char* name : {"C:\\G.TXT", "C:\\X\\H.EXE"}) e.dos.Link(name, 3);
    e.s.FileMask = c.mask;
    // The second scan, a re-read, counts afresh.
    for (int scan = 1; scan <= 2; ++scan) {
      SCOPED_TRACE(scan);
      EXPECT_EQ(e.env.Run([&] {
        Initialization(e.s);
        GetDirInfo(e.s);
        GetFileInfo(e.s);
      }), -1);
      ASSERT_EQ(e.s.DirTotal, 3);
      EXPECT_EQ(e.s.DirBytes[1], c.root + c.x + c.y);
      EXPECT_EQ(e.s.DirBytes[2], c.x);
      EXPECT_EQ(e.s.DirBytes[3], c.y);
      EXPECT_EQ(e.s.DirFileCnt[1], c.rootFiles + c.xFiles + c.yFiles);
      EXPECT_EQ(e.s.DirFileCnt[2], c.xFiles);
      EXPECT_EQ(e.s.DirFileCnt[3], c.yFiles);
    }
  }
}

// The roll-up written the plain, quadratic way: for every row from the last up, search the
// whole table for its children by their parent path.
void LiteralComputeDirSize(State& s) {
  // Each path formed once, for speed.
  std::vector<std::string> path(static_cast<std::size_t>(s.DirTotal) + 1);
  std::vector<std::string> parent(path.size());
  for (int j = 1; j <= s.DirTotal; ++j) {
    path[j] = DirPathText(s, j);
    parent[j] = DirParentPathText(s, j);
  }
  for (int i = s.DirTotal; i >= 2; --i) {
    for (int j = i + 1; j <= s.DirTotal; ++j) {
      if (parent[j] == path[i]) {
        s.DirBytes[i] = s.DirBytes[i] + s.DirBytes[j];
        s.DirFileCnt[i] = s.DirFileCnt[i] + s.DirFileCnt[j];
        s.DirSubCnt[i] = s.DirSubCnt[i] + 1;
      }
    }
    for (int j = i + 1; j <= s.DirTotal; ++j) {
      if (parent[j] == path[i]) {
        s.DirSubCnt[i] = s.DirSubCnt[i] + s.DirSubCnt[j];
      }
    }
  }
  for (int j = 2; j <= s.DirTotal; ++j) {
    if (parent[j] == path[1]) {
      s.DirBytes[1] = s.DirBytes[1] + s.DirBytes[j];
      s.DirFileCnt[1] = s.DirFileCnt[1] + s.DirFileCnt[j];
    }
  }
  s.DirSubCnt[1] = s.DirTotal - 1;
}

// A breadth-first table of up to `n` rows with own figures of every magnitude, so that the
// order of the single-precision additions shows in the totals.
void RandomTable(State& s, int n, int maxChildren, std::mt19937& rng) {
  GrowPathTables(s, n);
  s.DirNm[1] = "\\";
  int cnt = 1;
  for (int cur = 1; cur <= cnt && cnt < n; ++cur) {
    const int k = std::uniform_int_distribution<int>(cur == 1 ? 1 : 0, maxChildren)(rng);
    for (int c = 0; c < k && cnt < n; ++c) {
      ++cnt;
      s.DirNm[cnt] = "\\D" + std::to_string(cnt);
      s.DirParent[cnt] = cur;
    }
  }
  s.DirTotal = cnt;
  std::uniform_int_distribution<int> exp(0, 40), pick(0, 3);
  std::uniform_real_distribution<double> mant(0, 1);
  for (int i = 1; i <= cnt; ++i) {
    const int p = pick(rng);
    s.DirBytes[i] = p == 0 ? 0.0f : static_cast<float>(std::ldexp(mant(rng), exp(rng)));
    if (p == 1) s.DirBytes[i] = std::floor(s.DirBytes[i]);
    s.DirFileCnt[i] = std::uniform_int_distribution<int>(0, 1000)(rng);
    s.DirSubCnt[i] = 0;
  }
}

TEST(Sizes, FastRollUpEqualsTheLiteralOneBitForBit) {
  struct Shape {
    int n, maxChildren;
  } shapes[] = {{1, 3}, {2, 1}, {300, 1}, {300, 299}, {1000, 3}, {1000, 8}, {1200, 2}};
  std::mt19937 rng(20240607);
  for (const Shape& sh : shapes) {
    for (int round = 0; round < 2; ++round) {
      ScanEnv fast(300, 1200);
      RandomTable(fast.s, sh.n, sh.maxChildren, rng);
      ScanEnv slow(300, 1200);
      slow.s.DirTotal = fast.s.DirTotal;
      slow.s.DirNm = fast.s.DirNm;
      slow.s.DirParent = fast.s.DirParent;
      slow.s.DirBytes = fast.s.DirBytes;
      slow.s.DirFileCnt = fast.s.DirFileCnt;
      slow.s.DirSubCnt = fast.s.DirSubCnt;
      ComputeDirSize(fast.s);
      LiteralComputeDirSize(slow.s);
      SCOPED_TRACE(::testing::Message() << sh.n << "/" << sh.maxChildren << " #" << round);
      for (int i = 1; i <= fast.s.DirTotal; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(fast.s.DirBytes[i]),
                  std::bit_cast<std::uint32_t>(slow.s.DirBytes[i])) << i;
        ASSERT_EQ(fast.s.DirFileCnt[i], slow.s.DirFileCnt[i]) << i;
        ASSERT_EQ(fast.s.DirSubCnt[i], slow.s.DirSubCnt[i]) << i;
      }
    }
  }
}

// --- Through the host DOS layer, on real temporary directories ---

struct HostScan {
  HostScan() : env(std::make_unique<HostDos>(std::map<char, std::string>{{'C', dir.path()}},
                                             dir.path())) {
    env.Prepare(300, 500);
  }
  int Scan() {
    return env.Run([&] {
      GetDirInfo(env.s);
      GetFileInfo(env.s);
    });
  }
  // The row of each path.
  std::map<std::string, int> Rows() const {
    std::map<std::string, int> rows;
    for (int i = 1; i <= env.s.DirTotal; ++i) rows[DirPathText(env.s, i)] = i;
    return rows;
  }
  // A file `dirName`/A.TXT of `size` bytes and a second name of it, `dirName`/B.TXT.
  void HardLinked(const std::string& dirName, long long size) {
    const std::string shared = dir.File(dirName + "/A.TXT", size);
    ASSERT_EQ(::link(shared.c_str(), (dir.path() + "/" + dirName + "/B.TXT").c_str()), 0);
  }
  // The directory pass and then the file pass on `threads` threads, with at most `kept`
  // entries kept for the file pass and file mask `mask`; `between` runs between the passes.
  void TwoPasses(int threads, std::size_t kept, const char* mask,
                 const std::function<void()>& between) {
    auto& dos = static_cast<HostDos&>(*env.dos);
    dos.SetScanThreads(threads);
    dos.SetKeptEntriesLimit(kept);
    env.s.FileMask = mask;
    ASSERT_EQ(env.Run([&] { GetDirInfo(env.s); }), -1);
    between();
    ASSERT_EQ(env.Run([&] { GetFileInfo(env.s); }), -1);
  }
  TempDir dir;
  TestEnv env;
};

// The host's directory order is its own, so the rows are found by path; the table's shape
// (parents before children, siblings consecutive) holds whatever the order.
TEST(HostScan, ExampleTreeFigures) {
  HostScan h;
  h.dir.File("IO.SYS", 500);
  h.dir.File("COMMAND.COM", 300);
  h.dir.File("AUTOEXEC.BAT", 200);
  h.dir.File("DOS/EDIT.COM", 60);
  h.dir.File("DOS/MEM.EXE", 40);
  h.dir.File("UTIL/LIST.COM", 50);
  h.dir.File("DOS/BIN/X.EXE", 10);
  h.dir.File("UTIL/NC/NC.EXE", 5);
  h.dir.File("UTIL/ZIP/PKZIP.EXE", 2);
  h.dir.File("DOS/BIN/OLD/OLD.BAT", 1);
  EXPECT_EQ(h.Scan(), -1);
  const State& s = h.env.s;
  ASSERT_EQ(s.DirTotal, 7);
  const auto rows = h.Rows();
  for (const ExampleRow& r : kExample) {
    SCOPED_TRACE(r.path);
    ASSERT_EQ(rows.count(r.path), 1u);
    const int i = rows.at(r.path);
    EXPECT_EQ(s.DirNm[i], r.nm);
    EXPECT_EQ(DirParentPathText(s, i), r.parentPath);
    if (i > 1) {
      EXPECT_LT(s.DirParent[i], i);
      EXPECT_EQ(DirPathText(s, s.DirParent[i]), r.parentPath);
      EXPECT_GE(s.DirParent[i], s.DirParent[i - 1]);  // siblings are consecutive
    }
    EXPECT_EQ(s.DirBytes[i], r.bytes);
    EXPECT_EQ(s.DirFileCnt[i], r.files);
    EXPECT_EQ(s.DirSubCnt[i], r.subs);
    EXPECT_EQ(NumberText(s.DirPctUsed[i]), r.pctUsed);
    EXPECT_GT(s.DirPctDisk[i], 0.0f);
  }
  EXPECT_GT(s.DiskCap, 0.0);
}

TEST(HostScan, FileMaskCountsOnlyMatchesButKeepsEveryDirectory) {
  HostScan h;
  h.dir.File("A.EXE", 10);
  h.dir.File("B.TXT", 100);
  h.dir.File("X/C.exe", 5);
  h.dir.File("X/Y/D.TXT", 7);
  h.dir.Mkdir("Z");
  // The match ignores case: A.EXE and X/C.exe count, 10 + 5 = 15 bytes, while \X\Y and \Z stay as
  // rows with nothing in them.
  h.env.s.FileMask = "\\*.EXE";
  EXPECT_EQ(h.Scan(), -1);
  const State& s = h.env.s;
  ASSERT_EQ(s.DirTotal, 4);
  const auto rows = h.Rows();
  EXPECT_EQ(s.DirBytes[1], 15.0f);
  EXPECT_EQ(s.DirFileCnt[1], 2);
  EXPECT_EQ(s.DirSubCnt[1], 3);
  EXPECT_EQ(s.DirBytes[rows.at("\\X")], 5.0f);
  EXPECT_EQ(s.DirSubCnt[rows.at("\\X")], 1);
  EXPECT_EQ(s.DirBytes[rows.at("\\X\\Y")], 0.0f);
  EXPECT_EQ(s.DirFileCnt[rows.at("\\Z")], 0);
}

TEST(HostScan, SparseFileOf5GiBCountsAtItsSize) {
  HostScan h;
  h.dir.File("BIG.DAT", 5LL << 30);
  h.dir.File("ONE", 1);
  EXPECT_EQ(h.Scan(), -1);
  const State& s = h.env.s;
  EXPECT_EQ(s.DirTotal, 1);
  EXPECT_EQ(s.DirBytes[1], 5368709120.0f);
  EXPECT_EQ(s.DirFileCnt[1], 2);
  // The file table that a listing of the directory fills holds the size as it is.
  int files = 0;
  std::string drive = "C:";
  ASSERT_EQ(h.env.Run([&] {
    h.env.s.SrchMask = "\\*.*";
    DrvInfo(h.env.s, drive, "", files);
  }), -1);
  bool seen = false;
  for (int i = 1; i <= files; ++i) {
    if (s.FileNm[i] == "BIG.DAT     ") {
      EXPECT_EQ(s.FileSize[i], 5368709120LL);
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
}

// The tree walk keeps the directories of a listing in the file table, not its files: a
// directory of many files takes no room there.
TEST(HostScan, TheWalkKeepsOnlyDirectoriesInTheFileTable) {
  HostScan h;
  for (int i = 0; i < 250; ++i) h.dir.File("F" + std::to_string(i), i);
  h.dir.Mkdir("SUB");
  h.dir.File("SUB/INNER.TXT", 3);
  EXPECT_EQ(h.Scan(), -1);
  const State& s = h.env.s;
  EXPECT_EQ(s.DirTotal, 2);
  EXPECT_EQ(s.DirFileCnt[1], 251);
  EXPECT_LE(s.FileNm.size(), 3u);
}

TEST(HostScan, DeepPathsAndLinkLoops) {
  HostScan h;
  std::string rel;
  for (int i = 0; i < 100; ++i) rel += "d/";
  h.dir.File(rel + "LEAF", 9);
  ASSERT_EQ(::symlink(".", (h.dir.path() + "/d/loop").c_str()), 0);
  ASSERT_EQ(::symlink("/", (h.dir.path() + "/up").c_str()), 0);
  EXPECT_EQ(h.Scan(), -1);
  const State& s = h.env.s;
  ASSERT_EQ(s.DirTotal, 101);  // links are never walked
  EXPECT_EQ(s.DirSubCnt[1], 100);
  EXPECT_EQ(s.DirSubCnt[2], 99);
  EXPECT_EQ(s.DirSubCnt[101], 0);
  EXPECT_EQ(DirPathText(s, 101).size(), 200u);
  EXPECT_EQ(s.DirBytes[101], 9.0f);
  EXPECT_EQ(s.DirFileCnt[1], 3);  // the leaf file and the two links, as files of their own
}

// Real hard links, read on the program's own thread and by a pool of readers alike: 20
// directories each holding a name of one 1000-byte file and a file of its own of 1 byte,
// and one directory holding three names of another file of 10 bytes.
TEST(HostScan, HardLinksCountOnceWithOneThreadAndWithMany) {
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    HostScan h;
    const std::string first = h.dir.File("D00/SHARED", 1000);
    for (int i = 0; i < 20; ++i) {
      const std::string d = "D" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      h.dir.File(d + "/OWN", 1);
      if (i > 0) {
        ASSERT_EQ(::link(first.c_str(), (h.dir.path() + "/" + d + "/SHARED").c_str()), 0);
      }
    }
    const std::string triple = h.dir.File("T/ONE", 10);
    for (const char* other : {"/T/TWO", "/T/THREE"})
      ASSERT_EQ(::link(triple.c_str(), (h.dir.path() + other).c_str()), 0);
    static_cast<HostDos&>(*h.env.dos).SetScanThreads(threads);
    EXPECT_EQ(h.Scan(), -1);
    const State& s = h.env.s;
    ASSERT_EQ(s.DirTotal, 22);
    EXPECT_EQ(s.DirBytes[1], 1000 + 20 + 10);
    EXPECT_EQ(s.DirFileCnt[1], 20 * 2 + 3);
    const auto rows = h.Rows();
    EXPECT_EQ(s.DirBytes[rows.at("\\T")], 10);
    EXPECT_EQ(s.DirFileCnt[rows.at("\\T")], 3);
    // The first of the directories in row order holds the counted name.
    int firstRow = 0;
    for (const auto& [path, row] : rows)
      if (path.rfind("\\D", 0) == 0 && (firstRow == 0 || row < firstRow)) firstRow = row;
    for (const auto& [path, row] : rows) {
      if (path.rfind("\\D", 0) != 0) continue;
      EXPECT_EQ(s.DirBytes[row], row == firstRow ? 1001 : 1) << path;
      EXPECT_EQ(s.DirFileCnt[row], 2) << path;
    }
  }
}

// The file pass counts what the directory pass listed, whether or not a directory holds a
// file of several names: files made between the passes are not counted, in a directory with
// hard links as in one without, with one thread and with many. Past the limit of the entries
// kept for it, a directory with hard links is read again, and counts what it holds then.
TEST(HostScan, FilePassCountsTheListingsOfTheDirectoryPass) {
  for (int threads : {1, 8}) {
    for (const char* mask : {"\\*.*", "\\*.TXT"}) {
      for (std::size_t limit : {std::size_t(1) << 20, std::size_t(1)}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, mask " << mask << ", limit "
                                          << limit);
        HostScan h;
        ASSERT_NO_FATAL_FAILURE(h.HardLinked("L", 100));
        h.dir.File("L/C", 7);
        h.dir.File("P/D.TXT", 5);
        h.dir.Mkdir("L/SUB");
        ASSERT_NO_FATAL_FAILURE(h.TwoPasses(threads, limit, mask, [&] {
          h.dir.File("L/NEW.TXT", 1000);
          h.dir.File("P/NEW.TXT", 1000);
        }));
        const State& s = h.env.s;
        const auto rows = h.Rows();
        const bool all = std::string_view(mask) == "\\*.*";
        const bool kept = limit > 1;
        EXPECT_EQ(s.DirBytes[rows.at("\\L")], (all ? 107.0f : 100.0f) + (kept ? 0 : 1000));
        EXPECT_EQ(s.DirFileCnt[rows.at("\\L")], (all ? 3 : 2) + (kept ? 0 : 1));
        EXPECT_EQ(s.DirBytes[rows.at("\\P")], 5.0f);
        EXPECT_EQ(s.DirFileCnt[rows.at("\\P")], 1);
      }
    }
  }
}

// A directory with hard links and no file the mask takes counts against the limit of the
// listings kept as one entry: with room for one, of two such directories one is kept and the
// other is read again, and counts the file made between the passes.
TEST(HostScan, ListingsOfNoEntryCountAgainstTheKeptLimit) {
  for (int threads : {1, 8}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    HostScan h;
    ASSERT_NO_FATAL_FAILURE(h.HardLinked("L1", 100));
    ASSERT_NO_FATAL_FAILURE(h.HardLinked("L2", 100));
    ASSERT_NO_FATAL_FAILURE(h.TwoPasses(threads, 1, "\\*.DOC", [&] {
      h.dir.File("L1/NEW.DOC", 1000);
      h.dir.File("L2/NEW.DOC", 1000);
    }));
    const State& s = h.env.s;
    const auto rows = h.Rows();
    EXPECT_EQ(s.DirFileCnt[rows.at("\\L1")] + s.DirFileCnt[rows.at("\\L2")], 1);
  }
}

// A directory of exactly as many entries as the files table holds ("." and ".." among them,
// a tenth of the others directories) is walked; one entry more ends the program with the
// report, on one thread and on many alike.
TEST(HostScan, FilesLimitExactlyAndOneMoreWithOneThreadAndMany) {
  for (int threads : {1, 8}) {
    for (int more : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << more << " more");
      HostScan h;
      for (int i = 0; i < 298 + more; ++i) {
        if (i % 10 == 0) {
          h.dir.Mkdir("SUB/D" + std::to_string(i));
        } else {
          h.dir.File("SUB/F" + std::to_string(i), 1);
        }
      }
      static_cast<HostDos&>(*h.env.dos).SetScanThreads(threads);
      const int code = h.env.Run([&] { GetDirInfo(h.env.s); });
      if (more == 0) {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(h.env.s.DirTotal, 2 + 30);
        continue;
      }
      EXPECT_EQ(code, 1);
      EXPECT_EQ(h.env.Row(1), PadRight("Number of files exceeded 300 - Use /NF: to expand "
                                       "internal table size", 80));
      EXPECT_EQ(h.env.Row(3), PadRight("TALVENO aborted", 80));
    }
  }
}

TEST(HostScan, DriveWithoutRootEndsWithTheDosReport) {
  HostScan h;
  // Q has no directory mapped to it, so the first listing fails with DOS code 15, invalid drive,
  // and the scan ends with the report instead of an empty table.
  h.env.s.SlcdDrv = "Q:";
  EXPECT_EQ(h.Scan(), 1);
  EXPECT_EQ(h.env.Row(1).substr(0, 17), "FSpCopy$ = Q:\\*.*");
  EXPECT_EQ(h.env.Row(2), PadRight("DOS call to get first file match failed", 80));
  EXPECT_EQ(h.env.Row(3), PadRight("with return code  15 , Error class", 80));
  EXPECT_EQ(h.env.Row(5), PadRight("action code  3 in module DirFetch", 80));
}

}  // namespace
}  // namespace talveno::testing
