#include "platform/memdos.h"

#include <gtest/gtest.h>

#include <vector>

namespace talveno {
namespace {

// Collects a whole search. The attribute mask 0x3F lets hidden entries and directories through.
// The loop ends on a failed call, so `code` tells why it ended: 18 for a plain end of the list.
std::vector<std::string> Names(Dos& dos, std::string_view spec, int* code = nullptr) {
  std::vector<std::string> out;
  FindRecord rec;
  for (bool ok = dos.FindFirst(spec, 0x3F, rec); ok; ok = dos.FindNext(rec)) out.push_back(rec.name);
  if (code) *code = dos.ExtendedError().code;
  return out;
}

TEST(MemoryDos, ListsInInsertionOrderWithDotEntriesBelowTheRoot) {
  MemoryDos dos;
  dos.AddDir("C:\\ZED", 0x1AE4, 0x747D);
  dos.AddFile("C:\\ZED\\B.EXE", 10);
  dos.AddFile("C:\\ZED\\A.COM", 20, 0x1AE4, 0x747D, dosattr::Archive | dosattr::Hidden);
  dos.AddDir("C:\\ALPHA\\DEEP");  // parent added on the way
  int code = 0;
  // ALPHA was never added by itself; it took its place after ZED when DEEP was added. The root
  // lists no dot entries.
  EXPECT_EQ(Names(dos, "C:\\*.*", &code), (std::vector<std::string>{"ZED", "ALPHA"}));
  EXPECT_EQ(code, 18);
  EXPECT_EQ(Names(dos, "C:\\zed\\*.*"), (std::vector<std::string>{".", "..", "B.EXE", "A.COM"}));
  EXPECT_EQ(Names(dos, "C:\\ZED\\*.EXE"), (std::vector<std::string>{"B.EXE"}));
  // An existing directory with no match gives 18, a missing directory or a ".." above the root
  // gives 3, and an unknown drive gives 15.
  EXPECT_TRUE(Names(dos, "C:\\ZED\\*.BAT", &code).empty());
  EXPECT_EQ(code, 18);
  EXPECT_TRUE(Names(dos, "C:\\NONE\\*.*", &code).empty());
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(Names(dos, "C:\\..\\*.*", &code).empty());
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(Names(dos, "D:\\*.*", &code).empty());
  EXPECT_EQ(code, 15);

  FindRecord rec;
  ASSERT_TRUE(dos.FindFirst("C:\\ZED\\A.COM", 0x3F, rec));
  EXPECT_EQ(rec.size, 20u);
  EXPECT_EQ(rec.attr, dosattr::Archive | dosattr::Hidden);
  EXPECT_EQ(rec.date, 0x1AE4);
  EXPECT_EQ(rec.time, 0x747D);
  EXPECT_FALSE(dos.FindFirst("C:\\ZED\\A.COM", 0, rec)) << "hidden entries need the hidden bit";
  // The "." entry stands for ZED itself and carries the date ZED was added with.
  ASSERT_TRUE(dos.FindFirst("C:\\ZED\\.", 0x3F, rec));
  EXPECT_EQ(rec.attr, dosattr::Directory);
  EXPECT_EQ(rec.date, 0x1AE4);
}

TEST(MemoryDos, InjectedFailures) {
  MemoryDos dos;
  dos.AddFile("C:\\DOS\\A", 1);
  dos.AddFile("C:\\DOS\\B", 1);
  dos.AddFile("C:\\UTIL\\C", 1);
  dos.FailSearch("C:\\DOS", {5, 3, 3});
  // The last argument lets three entries out before the error: ".", ".." and "C" arrive, then the
  // failure takes the place of the usual 18. Without it, as for DOS above, the search fails at
  // once.
  dos.FailSearch("C:\\UTIL", {31, 13, 4}, 3);
  int code = 0;
  EXPECT_TRUE(Names(dos, "C:\\DOS\\*.EXE", &code).empty());
  EXPECT_EQ(dos.ExtendedError(), (DosError{5, 3, 3}));
  EXPECT_EQ(Names(dos, "C:\\UTIL\\*.*", &code), (std::vector<std::string>{".", "..", "C"}));
  EXPECT_EQ(dos.ExtendedError(), (DosError{31, 13, 4}));
  EXPECT_EQ(Names(dos, "C:\\*.*"), (std::vector<std::string>{"DOS", "UTIL"}));

  dos.FailCall(MemoryDos::Call::CurrentDrive, {15, 8, 3});
  dos.FailCall(MemoryDos::Call::Capacity, {31, 13, 4});
  int drive;
  double cap;
  std::string dir;
  EXPECT_FALSE(dos.CurrentDrive(drive));
  EXPECT_FALSE(dos.Capacity(2, cap));
  EXPECT_TRUE(dos.CurrentDir(3, dir));
}

TEST(MemoryDos, DrivesDirectoriesAndFiles) {
  MemoryDos dos;
  dos.AddDrive('D');
  dos.AddDir("D:\\WORK\\SUB");
  dos.SetContent("C:\\talveno.cfg", "settings");
  dos.SetCapacity('D', 1.5e9);
  double cap = 0;
  // Capacity counts drives from 0 = A, so 3 is D:, whereas CurrentDir further down takes 4 for the
  // same drive.
  ASSERT_TRUE(dos.Capacity(3, cap));
  EXPECT_EQ(cap, 1.5e9);

  ASSERT_TRUE(dos.ChangeDir("D:\\work\\sub"));
  std::string dir;
  ASSERT_TRUE(dos.CurrentDir(4, dir));
  // The name comes back as it was added, not as ChangeDir typed it.
  EXPECT_EQ(dir, "WORK\\SUB");
  // Changing the directory of D: leaves C: the current drive; SetCurrentDrive then picks up the
  // directory D: already has.
  EXPECT_EQ(dos.HostCurrentDir(), "C:\\");
  ASSERT_TRUE(dos.SetCurrentDrive(3));
  EXPECT_EQ(dos.HostCurrentDir(), "D:\\WORK\\SUB");
  ASSERT_TRUE(dos.ChangeDir(".."));
  EXPECT_EQ(dos.HostCurrentDir(), "D:\\WORK");
  EXPECT_FALSE(dos.ChangeDir("NOPE"));
  EXPECT_FALSE(dos.SetCurrentDrive(5));

  std::string bytes;
  EXPECT_EQ(dos.ReadFile("C:\\TALVENO.CFG", 3, bytes), 0);
  EXPECT_EQ(bytes, "set");
  // 53 means the file is missing from an existing directory, 76 that the directory is missing, and
  // 75 that the name is a directory.
  EXPECT_EQ(dos.ReadFile("C:\\none.cfg", 3, bytes), 53);
  EXPECT_EQ(dos.ReadFile("C:\\x\\none.cfg", 3, bytes), 76);
  EXPECT_EQ(dos.ReadFile("D:\\WORK", 3, bytes), 75);
  std::string why;
  ASSERT_TRUE(dos.ReplaceFile("D:\\WORK\\new.cfg", "abc", why));
  EXPECT_EQ(dos.Content("D:\\WORK\\NEW.CFG"), "abc");
  EXPECT_EQ(Names(dos, "D:\\WORK\\*.CFG"), (std::vector<std::string>{"new.cfg"}));
  dos.FailReplace("cannot write C:\\talveno.cfg: No space left on device");
  EXPECT_FALSE(dos.ReplaceFile("C:\\talveno.cfg", "x", why));
  EXPECT_EQ(why, "cannot write C:\\talveno.cfg: No space left on device");
  // A failed replace leaves the old content whole.
  EXPECT_EQ(dos.Content("C:\\talveno.cfg"), "settings");
  dos.FailRead(57);
  EXPECT_EQ(dos.ReadFile("C:\\TALVENO.CFG", 3, bytes), 57);
}

}  // namespace
}  // namespace talveno
