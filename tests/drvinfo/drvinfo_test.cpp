/*
 * Checks the routines that ask DOS for listings, disk capacity and the start location, and those
 * that unpack dates, times and attribute bits. The drives are in memory and can be told to fail a
 * call. DirFetch fills the state's fetch tables from entry 1 and starts over at each call. When a
 * call fails or the table overflows, the routine prints its report and ends the program, seen here
 * as exit code 1. DirFetch and DiskCapacity put their own names into CurrentModule for that
 * report, while the start-location routines leave the caller's name there.
 */
#include "drvinfo/drvinfo.h"

#include <gtest/gtest.h>

#include "scan/recdos.h"
#include "support/testenv.h"

namespace talveno::testing {
namespace {

// Packs a DOS date and time word.
std::uint16_t DosDate(int year, int month, int day) {
  // Seven bits hold the years since 1980, four the month and five the day. 1993-07-04 gives 13 <<
  // 9 = 6656, 7 << 5 = 224 and 4, together 6884 or 0x1AE4. Years from 1980 to 2107 fit.
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
std::uint16_t DosTime(int hour, int minute, int second) {
  // Seconds are kept in pairs, so an odd second loses one. 14:35:58 gives 28672 + 1120 + 29 =
  // 29821, or 0x747D.
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// The decoded year is the stored one plus 80 up to 1999 and the stored one less 20 from 2000 on:
// 13 gives 93, 20 gives 0, 127 gives 107. It passes 99 in 2100 instead of wrapping again.
TEST(DecodeDosDate, Table) {
  struct Case {
    std::uint16_t d;
    int year, month, day;
  } cases[] = {
      {0x1AE4, 93, 7, 4},
      {0, 80, 0, 0},
      {DosDate(1999, 12, 31), 99, 12, 31},
      {DosDate(2000, 1, 1), 0, 1, 1},
      {DosDate(2009, 6, 15), 9, 6, 15},
      {DosDate(2043, 2, 3), 43, 2, 3},  // the last year before bit 15
      {DosDate(2045, 1, 1), 45, 1, 1},  // bit 15 set: 1 + 80 + 64 - 100
      {DosDate(2099, 12, 31), 99, 12, 31},
      {DosDate(2100, 1, 1), 100, 1, 1},
      {DosDate(2107, 12, 31), 107, 12, 31},
      {0x01FF, 80, 15, 31},  // month and day as stored, beyond the calendar
  };
  for (const Case& c : cases) {
    FileInfoRec r;
    DecodeDosDate(c.d, r);
    EXPECT_EQ(r.Year, c.year) << std::hex << c.d;
    EXPECT_EQ(r.Month, c.month) << std::hex << c.d;
    EXPECT_EQ(r.Day, c.day) << std::hex << c.d;
  }
}

// The fields are unpacked without a range check: all bits set give 31:63:62. From 16:00 on the top
// bit is set, so the word must be treated as unsigned.
TEST(DecodeDosTime, Table) {
  struct Case {
    std::uint16_t t;
    int hour, minute, second;
  } cases[] = {
      {0x747D, 14, 35, 58},
      {0, 0, 0, 0},
      {DosTime(9, 5, 0), 9, 5, 0},
      {DosTime(15, 59, 58), 15, 59, 58},
      {DosTime(16, 0, 2), 16, 0, 2},  // bit 15 set
      {DosTime(23, 59, 58), 23, 59, 58},
      {0xFFFF, 31, 63, 62},
  };
  for (const Case& c : cases) {
    FileInfoRec r;
    DecodeDosTime(c.t, r);
    EXPECT_EQ(r.Hour, c.hour) << std::hex << c.t;
    EXPECT_EQ(r.Minute, c.minute) << std::hex << c.t;
    EXPECT_EQ(r.Second, c.second) << std::hex << c.t;
  }
}

// Each attribute has its own column, in the order ADHRSV, and a missing one leaves a blank, so the
// text is six characters whatever is set.
TEST(AttrLetters, FixedPositions) {
  using namespace dosattr;
  EXPECT_EQ(AttrLetters(0), "      ");
  EXPECT_EQ(AttrLetters(Archive), "A     ");
  EXPECT_EQ(AttrLetters(Directory), " D    ");
  EXPECT_EQ(AttrLetters(Hidden), "  H   ");
  EXPECT_EQ(AttrLetters(ReadOnly), "   R  ");
  EXPECT_EQ(AttrLetters(System), "    S ");
  EXPECT_EQ(AttrLetters(Volume), "     V");
  EXPECT_EQ(AttrLetters(0x3F), "ADHRSV");
  EXPECT_EQ(AttrLetters(Archive | ReadOnly | Hidden), "A HR  ");
}

struct FetchEnv {
  // env owns the RecordingDos; dos and s refer into env, so env has to be declared ahead of them.
  explicit FetchEnv(int maxFiles = 300)
      : env(std::make_unique<RecordingDos>()), dos(static_cast<RecordingDos&>(*env.dos)) {
    env.Prepare(maxFiles, 500);
  }
  int Fetch(const std::string& spec) {
    return env.Run([&] {
      // The attribute mask travels as text: the code of '?' is 63, or 0x3F, which has all six
      // attribute bits set, so labels, directories and hidden entries are returned too.
      DirFetch(s, spec, "?     ", s.FetchNm, s.FetchInfo, s.FetchCnt);
    });
  }
  TestEnv env;
  RecordingDos& dos;
  State& s = env.s;
};

TEST(DirFetch, ReturnsEveryEntryInListingOrderDecoded) {
  FetchEnv f;
  f.dos.AddFile("C:\\DISK1", 0, 0, 0, dosattr::Volume);
  f.dos.AddDir("C:\\DOS", 0x1AE4, 0x747D);
  // This is 5 x 2^30 bytes; cut to 32 bits it would come out as 1073741824.
  f.dos.AddFile("C:\\BIG.DAT", 5368709120ULL, 0, 0, dosattr::Archive | dosattr::Hidden);
  f.dos.AddFile("C:\\DOS\\EDIT.COM", 12);
  EXPECT_EQ(f.Fetch("C:\\*.*"), -1);
  EXPECT_EQ(f.dos.attrs.back(), 63);  // the code of "?"
  // Four entries were added, but EDIT.COM lies one level down, and the root has no dot entries.
  ASSERT_EQ(f.s.FetchCnt, 3);
  EXPECT_EQ(f.s.FetchNm[1], "DISK1");
  EXPECT_EQ(f.s.FetchInfo[1].AttrTxt, "     V");
  EXPECT_EQ(f.s.FetchNm[2], "DOS");
  EXPECT_EQ(f.s.FetchInfo[2].AttrTxt, " D    ");
  EXPECT_EQ(f.s.FetchInfo[2].Year, 93);
  EXPECT_EQ(f.s.FetchInfo[2].Second, 58);
  EXPECT_EQ(f.s.FetchNm[3], "BIG.DAT");
  EXPECT_EQ(f.s.FetchInfo[3].Size, 5368709120LL);  // 64 bits: not wrapped, not negative
  EXPECT_EQ(f.s.FetchInfo[3].AttrTxt, "A H   ");
  EXPECT_EQ(f.s.FetchInfo[3].Year, 80);
  EXPECT_EQ(f.s.FetchInfo[3].Month, 0);
  EXPECT_EQ(f.s.CurrentModule, "DirFetch");
  EXPECT_EQ(f.s.FSpCopy, "C:\\*.*");

  // A sub-directory lists "." and ".." first.
  EXPECT_EQ(f.Fetch("C:\\DOS\\*.*"), -1);
  ASSERT_EQ(f.s.FetchCnt, 3);
  EXPECT_EQ(f.s.FetchNm[1], ".");
  EXPECT_EQ(f.s.FetchNm[2], "..");
  EXPECT_EQ(f.s.FetchNm[3], "EDIT.COM");
}

TEST(DirFetch, NothingMatchingIsAnEmptyListing) {
  FetchEnv f;
  f.dos.AddFile("C:\\README.TXT", 5);
  // Both values stand for leftovers of an earlier call; DirFetch must reset them even when it
  // finds nothing.
  f.s.DosErrCode = 99;
  f.s.FetchCnt = 7;
  EXPECT_EQ(f.Fetch("C:\\*.EXE"), -1);
  EXPECT_EQ(f.s.FetchCnt, 0);
  EXPECT_EQ(f.s.DosErrCode, 0);
  EXPECT_FALSE(f.env.screen.FullScreen());
  EXPECT_EQ(f.env.screen.ConsoleOutput(), "");
}

// The limit counts every entry the platform returns: "." and ".." and the volume label too.
TEST(DirFetch, FilesLimitExactlyAndOneMore) {
  struct Case {
    int limit;
    bool root;
    int files;  // plain files besides "." and ".." of a sub-directory
    bool full;
  } cases[] = {
      {300, true, 300, false}, {300, true, 301, true},
      {300, false, 298, false}, {300, false, 299, true},
      {51, true, 51, false},   {51, false, 50, true},
  };
  for (const Case& c : cases) {
    FetchEnv f(c.limit);
    f.dos.AddDir("C:\\SUB");
    const std::string dir = c.root ? "C:\\" : "C:\\SUB\\";
    // The root already holds SUB, which takes one place, so 300 there means SUB and 299 files. In
    // SUB the two dot entries count: 298 files make 300 and fit, 299 make 301 and overflow.
    for (int i = 0; i < c.files - (c.root ? 1 : 0); ++i) {
      f.dos.AddFile(dir + std::to_string(i) + ".F", 1);
    }
    const int code = f.Fetch(c.root ? "C:\\*.*" : "C:\\SUB\\*.*");
    SCOPED_TRACE(::testing::Message() << c.limit << (c.root ? " root " : " sub ") << c.files);
    if (!c.full) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(f.s.FetchCnt, c.limit);
      continue;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(f.env.Row(1), PadRight("Number of files exceeded " + std::to_string(c.limit) +
                                         " - Use /NF: to expand internal table size", 80));
    EXPECT_EQ(f.env.Row(2), PadRight("as explained in TALVENO.DOC", 80));
    EXPECT_EQ(f.env.Row(3), PadRight("TALVENO aborted", 80));
    EXPECT_EQ(f.env.Row(4), std::string(80, ' '));
    EXPECT_EQ(f.env.screen.At(1, 1).fg, 7);
    EXPECT_EQ(f.env.screen.At(25, 80).bg, 0);
  }
}

TEST(DirFetch, FailedSearchesPrintTheirLinesAndTheDosReport) {
  struct Case {
    const char* spec;
    bool atNext;
    const char* line;
  } cases[] = {
      {"C:\\DOS\\*.*", false, "DOS call to get first file match failed"},
      {"C:\\DOS\\*.*", true, "DOS call to get next file match failed"},
  };
  for (const Case& c : cases) {
    FetchEnv f;
    f.dos.AddFile("C:\\DOS\\A.EXE", 1);
    // A last argument of 0 fails the opening search; 2 lets it start and fails a later step. The
    // error's three numbers come out as code 31, class 13 and action 4.
    f.dos.FailSearch("C:\\DOS", DosError{31, 13, 4}, c.atNext ? 2 : 0);
    // The report is printed from the cursor on, without a clear, so it has to begin on row 3.
    f.env.screen.Locate(3, 1);
    EXPECT_EQ(f.Fetch(c.spec), 1);
    EXPECT_EQ(f.env.Row(3), PadRight("FSpCopy$ = C:\\DOS\\*.*", 80));
    EXPECT_EQ(f.env.Row(4), PadRight(c.line, 80));
    EXPECT_EQ(f.env.Row(5), PadRight("with return code  31 , Error class", 80));
    EXPECT_EQ(f.env.Row(6), PadRight("code  13 , and recommended", 80));
    EXPECT_EQ(f.env.Row(7), PadRight("action code  4 in module DirFetch", 80));
    EXPECT_EQ(f.s.DosErrCode, 31);
  }
}

TEST(DiskCapacity, MeasuresTheDriveBeingScanned) {
  FetchEnv f;
  f.dos.AddDrive('D');
  f.dos.SetCapacity('D', 64.0 * 512 * 65000);
  f.s.SlcdDrv = "D:";
  EXPECT_EQ(f.env.Run([&] { DiskCapacity(f.s); }), -1);
  // Drives are numbered from 0 for A, so D is 3. It is picked through SlcdDrv; the test does not
  // make it the current drive.
  EXPECT_EQ(f.dos.capacityDrives, std::vector<int>{3});
  EXPECT_EQ(f.s.DiskCap, 2129920000.0);
  EXPECT_EQ(f.s.CurrentModule, "DiskCapacity");
}

TEST(DiskCapacity, FailureReportNamesDiskCapacity) {
  FetchEnv f;
  f.dos.FailCall(MemoryDos::Call::Capacity, DosError{15, 8, 3});
  f.env.screen.Locate(10, 1);
  EXPECT_EQ(f.env.Run([&] { DiskCapacity(f.s); }), 1);
  EXPECT_EQ(f.env.Row(10), PadRight("DOS call to get current drive capacity failed", 80));
  EXPECT_EQ(f.env.Row(11), PadRight("with return code  15 , Error class", 80));
  EXPECT_EQ(f.env.Row(12), PadRight("code  8 , and recommended", 80));
  EXPECT_EQ(f.env.Row(13), PadRight("action code  3 in module DiskCapacity", 80));
}

TEST(GetStartDrvAndDir, StartLocation) {
  struct Case {
    char drive;
    const char* dir;  // made current on that drive
    const char *startDrv, *startDir, *startPath;
  } cases[] = {
      {'C', "", "C:", "\\", "C:\\"},
      {'C', "DOS\\BIN", "C:", "\\DOS\\BIN", "C:\\DOS\\BIN\\"},
      {'A', "UTIL", "A:", "\\UTIL", "A:\\UTIL\\"},
      {'Z', "X", "Z:", "\\X", "Z:\\X\\"},
  };
  for (const Case& c : cases) {
    auto dos = std::make_unique<MemoryDos>();
    dos->AddDrive(c.drive);
    if (*c.dir) dos->AddDir(std::string(1, c.drive) + ":\\" + c.dir);
    // C: is parked in \ELSE before the start drive becomes current. In the A and Z cases it stays
    // there, so reading the directory of the wrong drive would give \ELSE.
    dos->AddDir("C:\\ELSE");
    ASSERT_TRUE(dos->ChangeDir("C:\\ELSE"));
    ASSERT_TRUE(dos->SetCurrentDrive(c.drive - 'A'));
    ASSERT_TRUE(dos->ChangeDir(std::string(1, c.drive) + ":\\" + c.dir));
    TestEnv env(std::move(dos));
    env.s.CurrentModule = "TALVENO";
    EXPECT_EQ(env.Run([&] {
      GetStartDrv(env.s);
      GetStartDir(env.s);
    }), -1);
    EXPECT_EQ(env.s.StartDrvNb, c.drive - 'A');
    EXPECT_EQ(env.s.StartDrv, c.startDrv);
    EXPECT_EQ(env.s.StartDir, c.startDir);
    EXPECT_EQ(env.s.StartPath, c.startPath);
    EXPECT_EQ(env.s.CurrentModule, "TALVENO");  // neither stores a name
  }
}

TEST(GetStartDrvAndDir, FailuresReportUnderTheCallersName) {
  for (auto call : {MemoryDos::Call::CurrentDrive, MemoryDos::Call::CurrentDir}) {
    auto dos = std::make_unique<MemoryDos>();
    dos->FailCall(call, DosError{15, 8, 3});
    TestEnv env(std::move(dos));
    env.s.CurrentModule = "TALVENO";
    // A failed drive call ends the run inside GetStartDrv, so GetStartDir is not reached and a
    // single report is printed.
    EXPECT_EQ(env.Run([&] {
      GetStartDrv(env.s);
      GetStartDir(env.s);
    }), 1);
    // Printed before the screen is first used: plain console lines.
    EXPECT_EQ(env.screen.ConsoleOutput(),
              std::string(call == MemoryDos::Call::CurrentDrive
                              ? "DOS call to get default drive failed\n"
                              : "DOS call to get current directory failed\n") +
                  "with return code  15 , Error class\n"
                  "code  8 , and recommended\n"
                  "action code  3 in module TALVENO\n");
  }
}

}  // namespace
}  // namespace talveno::testing
