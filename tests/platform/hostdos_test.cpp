#include "platform/hostdos.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/dos_listing.h"
#include "platform/dos_names.h"
#include "platform/terminal.h"
#include "platform/textscreen.h"
#include "support/testenv.h"

namespace talveno {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Holds copies of the fields the tests compare. List reuses one FindRecord for the whole search,
// so the values have to be taken out before the next FindNext overwrites them.
struct Entry {
  std::string name;
  std::uint8_t attr;
  std::uint16_t date, time;
  std::uint64_t size;
};

// Every entry of one search, in order; `code` gets the extended error code that ended it
// (18 after a normal end).
std::vector<Entry> List(Dos& dos, std::string_view spec, int* code = nullptr, int attr = 0x3F) {
  std::vector<Entry> out;
  // The default search attribute 0x3F sets the low six bits, the directory bit among them, so
  // subdirectories and the dot entries are part of the result unless a caller passes less.
  FindRecord rec;
  bool ok = dos.FindFirst(spec, attr, rec);
  while (ok) {
    out.push_back({rec.name, rec.attr, rec.date, rec.time, rec.size});
    ok = dos.FindNext(rec);
  }
  // The code belongs to the last DOS call, so it is read before another call on the same object
  // can replace it. It tells two kinds of empty result apart: 18 for a directory without a match,
  // 3 for a path that does not resolve.
  if (code) *code = dos.ExtendedError().code;
  return out;
}

// Drops the order of the listing, and of two entries with the same name the later one wins. A test
// that must rule out extra entries therefore compares the size of the map as well.
std::map<std::string, Entry> ByName(const std::vector<Entry>& v) {
  std::map<std::string, Entry> m;
  for (const Entry& e : v) m[e.name] = e;
  return m;
}

// Keeps order and duplicates, so comparing two results directly also compares their order. Tests
// that do not depend on the order in which the host returns entries put the names into a set
// first.
std::vector<std::string> Names(const std::vector<Entry>& v) {
  std::vector<std::string> n;
  for (const Entry& e : v) n.push_back(e.name);
  return n;
}

std::string Cwd() {
  // With a null buffer the C library allocates one of the needed size, which the caller must free.
  // A failure gives null, which becomes an empty string here and which free accepts.
  char* c = getcwd(nullptr, 0);
  std::string s = c ? c : "";
  std::free(c);
  return s;
}

// The stream is a temporary destroyed at the end of the statement, so the bytes are flushed and
// the file is closed before the caller goes on. An existing file is truncated first.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  // Copies the raw buffer rather than parsing words, so blanks, line ends and NUL bytes come
  // through unchanged. A file that cannot be opened gives an empty string.
  ss << in.rdbuf();
  return ss.str();
}

void SetMtime(const std::string& path, std::int64_t seconds) {
  // The first element is the access time and the second the modification time; both are set to the
  // same second. Creating or removing an entry changes its directory's modification time, so a
  // directory's time must be set after its contents are in place.
  timespec ts[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::int64_t LocalSeconds(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A negative value lets mktime work out whether daylight saving time holds on that date. Years
  // are counted from 1900 and months from 0, hence the subtractions above.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Packs the years since 1980 above four bits of month and five bits of day. For 4 July 1993 that
// is 13 * 512 + 7 * 32 + 4 = 6884, or 0x1AE4, the literal used in the date test. The arguments are
// not range-checked.
constexpr std::uint16_t DosDate(int y, int m, int d) { return ((y - 1980) << 9) | (m << 5) | d; }
// Seconds are stored in steps of two, so 58 and 59 pack alike. 14:35:58 gives 14 * 2048 + 35 * 32
// + 29 = 29821, or 0x747D.
constexpr std::uint16_t DosTime(int h, int m, int s) { return (h << 11) | (m << 5) | (s / 2); }

// Permission bits do not stop a process with CAP_DAC_OVERRIDE (tests often run as root).
// While alive, this drops it and CAP_DAC_READ_SEARCH (or the capabilities `caps` names) from
// the effective set of the calling thread; Applies() says whether the bits now hold.
class PermissionsApply {
 public:
  explicit PermissionsApply(std::uint32_t caps = (1u << CAP_DAC_OVERRIDE) |
                                                 (1u << CAP_DAC_READ_SEARCH)) {
    if (syscall(SYS_capget, &hdr_, saved_) != 0) return;
    __user_cap_data_struct data[2] = {saved_[0], saved_[1]};
    data[0].effective &= ~caps;
    dropped_ = syscall(SYS_capset, &hdr_, data) == 0;
  }
  bool Dropped() const { return dropped_; }
  ~PermissionsApply() {
    if (dropped_) syscall(SYS_capset, &hdr_, saved_);
  }
  // Probes with a directory without any permission bits.
  bool Applies(const TempDir& t) const {
    std::string probe = t.Mkdir("perm-probe");
    chmod(probe.c_str(), 0);
    int fd = open(probe.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) close(fd);
    return fd < 0;
  }

 private:
  // A process id of 0 in the header stands for the calling thread.
  __user_cap_header_struct hdr_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// HostDos moves the working directory of the process when the current drive or its directory
// changes, so the fixture saves it before a test and returns to it afterwards. TearDown runs
// before the member t is destroyed, which means the process has left the temporary tree by then.
class HostDosTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Cwd(); }
  void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }
  // The tree is both the root of C and the starting directory, so C begins as the current drive
  // with its root as current directory.
  HostDos OnC() { return HostDos({{'C', t.path()}}, t.path()); }

  TempDir t;

 private:
  std::string saved_;
};

// DOS names of host names, on real directories: one directory per case, every name of the
// case created in it, the listing's names (as a set) compared.
TEST_F(HostDosTest, HostNamesGetKeptNamesOrStableAliases) {
  struct Case {
    std::vector<std::string> hosts;
    std::set<std::string> dos;
  };
  std::vector<std::string> eleven;
  std::set<std::string> elevenDos;
  // The two-digit numbers make byte order equal number order, so file i gets alias number i + 1.
  // Files 00 to 08 take ~1 to ~9 behind six stem characters; files 09 and 10 need two digits,
  // which leaves five: "long_~10.txt" and "long_~11.txt".
  for (int i = 0; i <= 10; ++i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "long name %02d.txt", i);
    eleven.push_back(buf);
    elevenDos.insert(i < 9 ? "long_n~" + std::to_string(i + 1) + ".txt"
                           : "long_~" + std::to_string(i + 1) + ".txt");
  }
  // In the second case "GIT~1" is a kept name and blocks number 1 whatever its case. ".Git" sorts
  // before ".git" because capital letters have lower byte values, so it takes 2 and ".git" takes
  // 3. In "résumé.doc" both bytes of an accented letter fall into one run, which becomes a single
  // underscore.
  const std::vector<Case> cases = {
      {{".git", "my long report.pdf", "Документы"}, {"git~1", "my_lon~1.pdf", "_~1"}},
      // Aliases avoid kept names and each other, case-insensitively, in byte order.
      {{"GIT~1", ".git", ".Git"}, {"GIT~1", "Git~2", "git~3"}},
      {{"my long report.pdf", "my long resume.pdf"}, {"my_lon~1.pdf", "my_lon~2.pdf"}},
      {{std::string(255, 'a'), std::string(254, 'a') + "b"}, {"aaaaaa~1", "aaaaaa~2"}},
      {{"line\nbreak.txt", "a b", "   x"}, {"line_b~1.txt", "a_b~1", "_x~1"}},
      {{"..hidden.tar.gz", ".x", "..."}, {"hidden~1.gz", "x~1", "_~1"}},
      {{"résumé.doc", "version.1.2.3.tar.gz"}, {"r_sum_~1.doc", "versio~1.gz"}},
      {{"abcdefgh.txt", "abcdefghi.txt", "a:b", "q?"}, {"abcdefgh.txt", "abcdef~1.txt", "a_b~1", "q_~1"}},
      // Names that differ only in case are all kept.
      {{"Readme", "README", "readme"}, {"Readme", "README", "readme"}},
      {eleven, elevenDos},
  };
  HostDos dos = OnC();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string dir = "case" + std::to_string(i);
    t.Mkdir(dir);
    for (const std::string& h : cases[i].hosts) t.File(dir + "/" + h);
    std::string spec = "C:\\" + dir + "\\*.*";
    std::vector<std::string> names = Names(List(dos, spec));
    // Removes "." and "..", which lead the listing of a subdirectory. No expected name starts with
    // a dot, because leading dots are dropped when an alias is made.
    names.erase(std::remove_if(names.begin(), names.end(), [](auto& n) { return n[0] == '.'; }),
                names.end());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), cases[i].dos) << dir;
    EXPECT_EQ(Names(List(dos, spec)), Names(List(dos, spec))) << "a re-read gives the same names";
  }
}

TEST(DosNames, AliasesDoNotDependOnTheOrderNamesComeIn) {
  std::vector<std::string> hosts = {".a", ".A", "x y", "x  y", "x\ty", "X Y", "x_y~1", ".b.c"};
  // The views point into the strings of hosts, so hosts must stay unchanged while they are in use.
  // The shuffles below move the views and not the strings.
  std::vector<std::string_view> views(hosts.begin(), hosts.end());
  std::map<std::string, std::string> first;
  std::vector<std::string> aliases = dosnames::AssignAliases(views);
  // Records the alias by host name, so that after a shuffle the comparison can go by name instead
  // of by position.
  for (std::size_t i = 0; i < hosts.size(); ++i) first[hosts[i]] = aliases[i];
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(views.begin(), views.end(), rng);
    aliases = dosnames::AssignAliases(views);
    for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(aliases[i], first[std::string(views[i])]);
  }
  EXPECT_EQ(first["x_y~1"], "");  // kept
  EXPECT_EQ(first["X Y"], "X_Y~2");  // ~1 is the kept x_y~1
  EXPECT_EQ(first["x y"], "x_y~5");  // last in byte order after "X Y", "x\ty", "x  y"
}

// "-1" once started 256 threads: strtoul takes it as the largest number.
TEST(ScanThreads, WholeNumbersFromOneAreTakenAndAnythingElseMeansTheCores) {
  // hardware_concurrency may return 0 when the number is not known, and at least one thread is
  // expected then too.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // A null text stands for an unset variable. Numbers above 256 are cut to 256, while a sign, a
  // leading blank, trailing letters, zero or an empty text fall back to the number of cores.
  const struct {
    const char* text;
    unsigned threads;
  } cases[] = {{"1", 1},        {"4", 4},       {"256", 256}, {"100000", 256}, {nullptr, cores},
               {"", cores},     {"0", cores},   {"-1", cores}, {"-5", cores},  {" 4", cores},
               {"+4", cores},   {"4x", cores},  {"abc", cores}};
  for (const auto& c : cases)
    EXPECT_EQ(ScanThreadsOf(c.text), c.threads) << (c.text ? c.text : "(unset)");
}

TEST(DosNames, MasksMatchAsDos) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  // "A*B" against "AxxBxxB" needs the star to grow past the first B, since stopping there would
  // leave "xxB" unmatched. "*X*.*" rejects "B.CX" because the X must stand before the dot, yet
  // accepts "X", which has no dot at all.
  const Case cases[] = {
      {"*.*", "COMMAND.COM", true},  {"*.*", "README", true},      {"*.*", ".", true},
      {"*.*", "..", true},           {"*", "a.b", true},           {"*.", "README", true},
      {"*.", "A.TXT", false},        {"*.", ".", false},           {"*.exe", "EDIT.EXE", true},
      {"*.EXE", "edit.exe", true},   {"*.EXE", "EDIT.EXEC", false}, {"?.TXT", "A.TXT", true},
      {"?.TXT", "AB.TXT", false},    {"A*.*", "ABC", true},        {"A*.*", "BAC", false},
      {"A*B", "AxxBxxB", true},      {"A*B", "AxxBxxC", false},    {"FOO.", "foo", true},
      {"..", "..", true},            {".", ".", true},             {"", "A", false},
      {"???", "AB", false},          {"*~1", "GIT~1", true},
      // Only a name without a dot matches the stem of a mask ending in ".*" alone.
      {"*X*.*", "B.CX", false},      {"*X*.*", "X", true},         {"*X*.*", "AXE.EXE", true},
      {"*C.*", "A.C", false},        {"???.*", "A.C", false},      {"???.*", "ABC", true},
      {"*.C.*", "A.C", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dosnames::MatchMask(c.mask, c.name), c.match) << c.mask << " / " << c.name;
  // A mask is read up to its first NUL.
  EXPECT_TRUE(dosnames::MatchMask(std::string_view("*.T\0XT", 6), "A.T"));
  // The explicit length of 6 carries the NUL and the "XT" behind it into the view; without it the
  // view would end at the NUL and the case would test nothing. The mask in force is "*.T", so the
  // extension "TXT" does not match.
  EXPECT_FALSE(dosnames::MatchMask(std::string_view("*.T\0XT", 6), "A.TXT"));
}

TEST_F(HostDosTest, DotEntriesLeadEveryListingButTheRootsAndFollowTheMask) {
  t.File("b.txt");
  t.File("DIR/a.txt");
  t.File("DIR/b.dat");
  HostDos dos = OnC();
  int code = 0;
  auto root = Names(List(dos, "C:\\*.*", &code));
  EXPECT_EQ(code, 18);
  EXPECT_EQ(std::set<std::string>(root.begin(), root.end()), (std::set<std::string>{"b.txt", "DIR"}));
  auto sub = Names(List(dos, "C:\\DIR\\*.*"));
  // An assertion that ends the test, because the two lines below index into the vector. The four
  // entries are the two dot entries and the two files.
  ASSERT_EQ(sub.size(), 4u);
  EXPECT_EQ(sub[0], ".");
  EXPECT_EQ(sub[1], "..");
  EXPECT_EQ(Names(List(dos, "c:/dir/*.TXT")), (std::vector<std::string>{"a.txt"}));
  // The length counts 12 characters up to "TXT", the NUL and the 4 characters of ".DAT". The
  // search text ends at the NUL, so b.dat must not appear.
  EXPECT_EQ(Names(List(dos, std::string_view("C:\\DIR\\*.TXT\0.DAT", 17))),
            (std::vector<std::string>{"a.txt"}));
  // Nothing matches: find first fails with "no more files".
  EXPECT_TRUE(List(dos, "C:\\DIR\\*.EXE", &code).empty());
  EXPECT_EQ(code, 18);
  // Without the directory bit in the search attribute there are no directories.
  auto plain = Names(List(dos, "C:\\DIR\\*.*", nullptr, 0));
  EXPECT_EQ(std::set<std::string>(plain.begin(), plain.end()), (std::set<std::string>{"a.txt", "b.dat"}));
}

TEST_F(HostDosTest, AttributesAndSizes) {
  t.File("plain", 1234);
  t.File(".hidden", 5);
  t.Mkdir("sub");
  t.Mkdir(".hdir");
  std::string ro = t.File("ro", 7);
  chmod(ro.c_str(), 0444);
  // The size reported for a link is the length of its target text: 3 for "sub", 5 for "loop2". The
  // two links that point at each other would fail to open if they were followed, so listing them
  // shows that they are not.
  ASSERT_EQ(symlink("sub", (t.path() + "/linkdir").c_str()), 0);
  ASSERT_EQ(symlink("loop2", (t.path() + "/loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", (t.path() + "/loop2").c_str()), 0);
  ASSERT_EQ(mkfifo((t.path() + "/fifo").c_str(), 0644), 0);
  // 5 * 2^30 bytes does not fit in 32 bits, so a size cut to that width would show up here.
  t.File("big", 5LL << 30);  // sparse
  HostDos dos = OnC();
  auto m = ByName(List(dos, "C:\\*.*"));
  using namespace dosattr;
  struct Want {
    const char* name;
    std::uint8_t attr;
    std::uint64_t size;
  };
  const Want wants[] = {
      {"plain", Archive, 1234},
      {"hidden~1", Archive | Hidden, 5},
      {"sub", Directory, 0},
      {"hdir~1", Directory | Hidden, 0},
      {"ro", Archive | ReadOnly, 7},
      {"linkdir", System, 3},  // the link itself, never followed
      {"loop1", System, 5},
      {"loop2", System, 5},
      {"fifo", System, 0},
      {"big", Archive, 5ULL << 30},
  };
  // Checked first so that an unexpected extra entry fails the test; the loop looks up just the
  // names it knows.
  EXPECT_EQ(m.size(), std::size(wants));
  for (const Want& w : wants) {
    // Needed before the look-ups below, since operator[] on a map would quietly insert an empty
    // entry for a missing name.
    ASSERT_TRUE(m.count(w.name)) << w.name;
    EXPECT_EQ(m[w.name].attr, w.attr) << w.name;
    EXPECT_EQ(m[w.name].size, w.size) << w.name;
  }
}

TEST_F(HostDosTest, DatesPackInLocalTimeWithinTheDosRange) {
  struct Case {
    const char* name;
    std::int64_t mtime;
    std::uint16_t date, time;
  };
  // Times outside the range are clamped to its ends, date and time together: noon on 1 March 2200
  // becomes 31 December 2107, 23:59:58. The lower end is 1 January 1980 at midnight, which packs
  // to 1 * 32 + 1 = 0x0021 with a time of 0.
  const Case cases[] = {
      {"ordinary", LocalSeconds(2023, 6, 15, 14, 35, 59), DosDate(2023, 6, 15), DosTime(14, 35, 58)},
      {"even", LocalSeconds(1993, 7, 4, 14, 35, 58), 0x1AE4, 0x747D},
      {"first", LocalSeconds(1980, 1, 1, 0, 0, 0), 0x0021, 0},
      {"epoch", 0, 0x0021, 0},
      {"before", -86400 * 400, 0x0021, 0},
      {"last", LocalSeconds(2107, 12, 31, 23, 59, 59), 0xFF9F, 0xBF7D},
      {"later", LocalSeconds(2200, 3, 1, 12, 0, 0), 0xFF9F, 0xBF7D},
  };
  for (const Case& c : cases) SetMtime(t.File(c.name), c.mtime);
  HostDos dos = OnC();
  auto m = ByName(List(dos, "C:\\*.*"));
  for (const Case& c : cases) {
    EXPECT_EQ(m[c.name].date, c.date) << c.name;
    EXPECT_EQ(m[c.name].time, c.time) << c.name;
  }
}

TEST_F(HostDosTest, DotEntriesCarryTheDatesOfTheDirectoryAndItsParent) {
  std::string q = t.Mkdir("P/Q");
  // The two directories get different years, so the test notices if "." and ".." carry each
  // other's dates or share one.
  SetMtime(q, LocalSeconds(2002, 2, 2, 2, 2, 2));
  SetMtime(t.path() + "/P", LocalSeconds(2001, 1, 1, 1, 1, 0));
  HostDos dos = OnC();
  auto v = List(dos, "C:\\P\\Q\\*.*");
  // Q is empty, so the dot entries are the whole listing, in a fixed order.
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].attr, dosattr::Directory);
  EXPECT_EQ(v[0].date, DosDate(2002, 2, 2));
  EXPECT_EQ(v[1].date, DosDate(2001, 1, 1));
  EXPECT_EQ(v[1].time, DosTime(1, 1, 0));
}

TEST_F(HostDosTest, PathsStayBeneathTheDriveRoot) {
  TempDir outside;
  outside.File("secret.txt");
  t.File("DOS/a.exe");
  ASSERT_EQ(symlink(outside.path().c_str(), (t.path() + "/out").c_str()), 0);
  ASSERT_EQ(symlink("DOS", (t.path() + "/dos2").c_str()), 0);
  HostDos dos = OnC();
  int code = 0;
  // The paths climb above the root, cross a symbolic link, name something missing, use a file as a
  // directory or put a wildcard in the middle. They all end as "path not found" (3), so a caller
  // cannot tell from the code which of these it was.
  for (const char* spec : {"C:\\..\\..\\*.*", "C:\\DOS\\..\\..\\*.*", "C:..\\*.*", "C:\\out\\*.*",
                           "C:\\dos2\\*.*", "C:\\NOSUCH\\*.*", "C:\\DOS\\a.exe\\*.*", "C:\\*\\*.*"}) {
    EXPECT_TRUE(List(dos, spec, &code).empty()) << spec;
    EXPECT_EQ(code, 3) << spec;
    EXPECT_EQ(dos.ExtendedError(), (DosError{3, 8, 3})) << spec;
  }
  // Going up is allowed as long as the path stays within the drive: from DOS to the root and back
  // into DOS.
  EXPECT_EQ(Names(List(dos, "C:\\DOS\\..\\DOS\\.\\*.EXE")), (std::vector<std::string>{"a.exe"}));
  EXPECT_FALSE(dos.ChangeDir("C:\\out"));
  EXPECT_FALSE(dos.ChangeDir("\\dos2"));
  EXPECT_FALSE(dos.ChangeDir("..")) << "above the root";
  EXPECT_EQ(dos.ExtendedError().code, 3);
  std::string bytes;
  // ReadFile returns its code directly instead of leaving it to ExtendedError, and uses 76 where a
  // search or a change of directory reports 3.
  EXPECT_EQ(dos.ReadFile("C:\\out\\secret.txt", 100, bytes), 76);
  EXPECT_EQ(dos.ReadFile("C:\\..\\secret.txt", 100, bytes), 76);
}

TEST_F(HostDosTest, DriveLettersWithoutRootAreInvalid) {
  HostDos dos = OnC();
  FindRecord rec;
  EXPECT_FALSE(dos.FindFirst("Q:\\*.*", 0x3F, rec));
  EXPECT_EQ(dos.ExtendedError(), (DosError{15, 8, 3}));
  // Drives are numbered in two ways in these calls. SetCurrentDrive, CurrentDrive and Capacity
  // count from 0 for A, so 2 is C and 16 is Q. CurrentDir counts from 1 for A and keeps 0 for the
  // current drive, so 3 is C and 5 is E.
  EXPECT_FALSE(dos.SetCurrentDrive(16));
  EXPECT_FALSE(dos.ChangeDir("Q:\\"));
  double cap;
  EXPECT_FALSE(dos.Capacity(3, cap));
  EXPECT_EQ(dos.ExtendedError().code, 15);
  std::string dir;
  EXPECT_FALSE(dos.CurrentDir(5, dir));
  EXPECT_TRUE(dos.Capacity(2, cap));
  EXPECT_GT(cap, 0.0);
}

TEST_F(HostDosTest, UnreadableAndVanishedDirectoriesListAsEmpty) {
  t.File("gone/x");
  t.File("locked/f");
  HostDos dos = OnC();
  // Listing the parent first matters: it is how the object learns that "gone" is a directory.
  // Without that, the missing path would count as not found (3) and not as an empty directory
  // (18).
  EXPECT_EQ(List(dos, "C:\\*.*").size(), 2u);
  EXPECT_EQ(List(dos, "C:\\gone\\*.*").size(), 3u);
  fs::remove_all(t.path() + "/gone");
  int code = 0;
  EXPECT_TRUE(List(dos, "C:\\gone\\*.*", &code).empty());
  EXPECT_EQ(code, 18) << "vanished since listed";
  EXPECT_EQ(List(dos, "C:\\*.*").size(), 1u);
  EXPECT_TRUE(List(dos, "C:\\gone\\*.*", &code).empty());
  EXPECT_EQ(code, 18) << "still the directory that vanished, after its parent was read again";

  // Replaced by a file or by a link since listed: vanished as a directory too. A file that
  // no listing saw as a directory is a path not found.
  t.Mkdir("nowfile");
  t.Mkdir("nowlink");
  t.File("plain");
  // The four are locked, nowfile, nowlink and plain. This listing records the first three as
  // directories before two of them are replaced.
  EXPECT_EQ(List(dos, "C:\\*.*").size(), 4u);
  fs::remove(t.path() + "/nowfile");
  t.File("nowfile");
  fs::remove(t.path() + "/nowlink");
  // The link leads back to the root, which has entries, so following it would give a listing that
  // is not empty.
  fs::create_directory_symlink(t.path(), t.path() + "/nowlink");
  for (const char* spec : {"C:\\nowfile\\*.*", "C:\\nowlink\\*.*"}) {
    EXPECT_TRUE(List(dos, spec, &code).empty()) << spec;
    EXPECT_EQ(code, 18) << spec;
  }
  EXPECT_TRUE(List(dos, "C:\\plain\\*.*", &code).empty());
  EXPECT_EQ(code, 3);

  // This part comes last because a skip returns from the test, and the checks above hold with or
  // without permission bits. The object is destroyed before the fixture's tree, so the
  // capabilities are back when the tree goes.
  PermissionsApply perms;
  if (!perms.Applies(t)) GTEST_SKIP() << "permission bits do not apply to this process";
  chmod((t.path() + "/locked").c_str(), 0);
  auto root = ByName(List(dos, "C:\\*.*"));
  EXPECT_EQ(root["locked"].attr, dosattr::Directory | dosattr::ReadOnly);
  EXPECT_TRUE(List(dos, "C:\\locked\\*.*", &code).empty());
  EXPECT_EQ(code, 18);
  std::string bytes;
  // The same refused access has two codes: 70 from ReadFile and, below, 5 from a change of
  // directory.
  EXPECT_EQ(dos.ReadFile("C:\\locked\\f", 10, bytes), 70);
  EXPECT_FALSE(dos.ChangeDir("C:\\locked\\x"));
  EXPECT_EQ(dos.ExtendedError().code, 5);
}

TEST_F(HostDosTest, AnotherFileSystemIsListedButNotEntered) {
  struct stat r, p;
  // Different device numbers mean that /proc is mounted separately. If they are equal there is no
  // file system boundary to test.
  if (stat("/", &r) != 0 || stat("/proc", &p) != 0 || r.st_dev == p.st_dev)
    GTEST_SKIP() << "/proc is not a separate file system here";
  HostDos dos({{'C', "/"}}, "/");
  auto root = ByName(List(dos, "C:\\*.*"));
  ASSERT_TRUE(root.count("proc"));
  // Masks out the directory bit because other attributes, such as read-only, may be set on it as
  // well.
  EXPECT_EQ(root["proc"].attr & dosattr::Directory, dosattr::Directory);
  int code = 0;
  EXPECT_TRUE(List(dos, "C:\\proc\\*.*", &code).empty());
  EXPECT_EQ(code, 18);
}

// /proc refuses to list the network directory of a process that has ended (EINVAL): a scan of
// /proc while processes end once stopped there with a failed DOS call.
TEST(HostDosProc, ADirectoryTheFileSystemNoLongerListsIsEmpty) {
  // The child ends at once and is not waited for until the end of the test. Until then the kernel
  // keeps its process id and its /proc entry, so the number cannot pass to another process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  const std::string root = "/proc/" + std::to_string(child);
  // Ended, not yet reaped: its directory stays.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream stat(root + "/stat");
    std::string pid, name, state;
    if (stat >> pid >> name >> state && state == "Z") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int fd = open((root + "/net").c_str(), O_RDONLY | O_DIRECTORY);
  char buf[4096];
  // Asks the kernel directly whether it refuses this listing, since that differs between systems.
  // The conditions stop at the first that fails, so errno is read just after a failed getdents64.
  const bool refused = fd >= 0 && syscall(SYS_getdents64, fd, buf, sizeof buf) < 0 && errno == EINVAL;
  if (fd >= 0) close(fd);
  if (refused) {
    HostDos dos({{'C', root}}, root);
    int code = 0;
    // Listed itself, and on the way to a directory below it.
    for (const char* spec : {"C:\\net\\*.*", "C:\\net\\stat\\*.*"}) {
      EXPECT_TRUE(List(dos, spec, &code).empty()) << spec;
      EXPECT_EQ(code, 18) << spec;
    }
  }
  // Done before the skip, which would return and leave the child unreaped. The checks above are
  // EXPECTs, which do not end the test early.
  waitpid(child, nullptr, 0);
  if (!refused) GTEST_SKIP() << "this /proc lists the directory of an ended process";
}

TEST_F(HostDosTest, NamesDifferingInCaseResolveExactlyElseFirstInByteOrder) {
  t.File("Docs/lower.txt");
  t.File("DOCS/upper.txt");
  HostDos dos = OnC();
  EXPECT_EQ(Names(List(dos, "C:\\Docs\\*.TXT")), (std::vector<std::string>{"lower.txt"}));
  EXPECT_EQ(Names(List(dos, "C:\\DOCS\\*.TXT")), (std::vector<std::string>{"upper.txt"}));
  // The lower-case spelling equals neither name, so byte order decides, and "DOCS" comes before
  // "Docs" because "O" is 0x4F and "o" is 0x6F.
  EXPECT_EQ(Names(List(dos, "C:\\docs\\*.TXT")), (std::vector<std::string>{"upper.txt"}));
}

TEST_F(HostDosTest, NewEntriesAreSeenOnTheNextRead) {
  t.Mkdir("a");
  HostDos dos = OnC();
  EXPECT_EQ(Names(List(dos, "C:\\*.*")), (std::vector<std::string>{"a"}));
  t.File("long name here/inner.txt");
  auto names = Names(List(dos, "C:\\*.*"));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"a", "long_n~1"}));
  EXPECT_EQ(Names(List(dos, "C:\\LONG_N~1\\*.TXT")), (std::vector<std::string>{"inner.txt"}));
  t.File("b/x.txt");  // never listed before: the path still resolves
  EXPECT_EQ(Names(List(dos, "C:\\B\\*.TXT")), (std::vector<std::string>{"x.txt"}));

  // A name earlier in byte order takes ~1 over: paths mean what the latest listing says.
  t.File("long name 0/zero.txt");
  names = Names(List(dos, "C:\\*.*"));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"a", "b", "long_n~1", "long_n~2"}));
  EXPECT_EQ(Names(List(dos, "C:\\long_n~1\\*.TXT")), (std::vector<std::string>{"zero.txt"}));
  EXPECT_EQ(Names(List(dos, "C:\\long_n~2\\*.TXT")), (std::vector<std::string>{"inner.txt"}));

  // Renamed since listed: the old name lists as a vanished directory, the new one resolves.
  fs::rename(t.path() + "/b", t.path() + "/c");
  int code = 0;
  EXPECT_TRUE(List(dos, "C:\\b\\*.*", &code).empty());
  EXPECT_EQ(code, 18);
  EXPECT_EQ(Names(List(dos, "C:\\c\\*.TXT")), (std::vector<std::string>{"x.txt"}));
}

TEST_F(HostDosTest, CurrentDirectoriesPerDriveAndTheWorkingDirectoryFollows) {
  TempDir d2;
  t.Mkdir("DOS/BIN");
  t.Mkdir("my long dir");
  d2.Mkdir("X/Y");
  HostDos dos({{'C', t.path()}, {'D', d2.path()}}, t.path());
  // Starts with values that no right answer has, so a call that succeeds without writing its
  // result would be noticed.
  std::string dir = "?";
  int drive = -1;
  ASSERT_TRUE(dos.CurrentDrive(drive));
  EXPECT_EQ(drive, 2);
  ASSERT_TRUE(dos.CurrentDir(3, dir));
  EXPECT_EQ(dir, "");

  ASSERT_TRUE(dos.ChangeDir("\\dos\\bin"));
  ASSERT_TRUE(dos.CurrentDir(0, dir));
  EXPECT_EQ(dir, "DOS\\BIN") << "as the directory names it";
  EXPECT_EQ(dos.HostCurrentDir(), t.path() + "/DOS/BIN");
  EXPECT_EQ(Cwd(), t.path() + "/DOS/BIN");
  ASSERT_TRUE(dos.ChangeDir(".."));
  // A drive letter without a backslash after the colon starts from that drive's current directory.
  // From DOS the path goes up to the root and then down by the alias of "my long dir".
  ASSERT_TRUE(dos.ChangeDir("C:..\\my_lon~1"));
  EXPECT_EQ(Cwd(), t.path() + "/my long dir");
  EXPECT_EQ(Names(List(dos, "..\\DOS\\*.*")), (std::vector<std::string>{".", "..", "BIN"}));

  // Another drive's directory changes without touching the working directory.
  ASSERT_TRUE(dos.ChangeDir("D:\\X\\Y"));
  EXPECT_EQ(Cwd(), t.path() + "/my long dir");
  ASSERT_TRUE(dos.CurrentDir(4, dir));
  EXPECT_EQ(dir, "X\\Y");
  // Making D current moves the working directory to the place D was given earlier, not to its
  // root.
  ASSERT_TRUE(dos.SetCurrentDrive(3));
  EXPECT_EQ(Cwd(), d2.path() + "/X/Y");
  EXPECT_EQ(dos.HostCurrentDir(), d2.path() + "/X/Y");
  ASSERT_TRUE(dos.SetCurrentDrive(2));
  EXPECT_EQ(Cwd(), t.path() + "/my long dir");

  EXPECT_FALSE(dos.ChangeDir("C:\\nosuch"));
  EXPECT_EQ(dos.ExtendedError().code, 3);
  EXPECT_FALSE(dos.ChangeDir(""));
  // Both refused changes leave the working directory as it was.
  EXPECT_EQ(Cwd(), t.path() + "/my long dir");
}

TEST_F(HostDosTest, StartUpDriveAndDirectoryComeFromTheWorkingDirectory) {
  std::string deep = t.Mkdir("a b c/.git/sub");
  t.Mkdir("a b c/.gitx");
  std::string dir;
  int drive = -1;
  {
    HostDos dos({{'C', t.path()}}, deep);
    ASSERT_TRUE(dos.CurrentDrive(drive));
    EXPECT_EQ(drive, 2);
    ASSERT_TRUE(dos.CurrentDir(3, dir));
    EXPECT_EQ(dir, "a_b_c~1\\git~1\\sub");
    EXPECT_EQ(dos.HostCurrentDir(), deep);
    std::string bytes;
    Write(deep + "/talveno.cfg", "cfg");
    EXPECT_EQ(dos.ReadFile("C:\\" + dir + "\\talveno.cfg", 100, bytes), 0);
    EXPECT_EQ(bytes, "cfg");
  }
  {  // the deepest root holding it decides
    HostDos dos({{'C', t.path()}, {'E', t.path() + "/a b c"}}, deep);
    ASSERT_TRUE(dos.CurrentDrive(drive));
    EXPECT_EQ(drive, 4);
    ASSERT_TRUE(dos.CurrentDir(5, dir));
    EXPECT_EQ(dir, "git~1\\sub");
    ASSERT_TRUE(dos.CurrentDir(3, dir));
    EXPECT_EQ(dir, "");
  }
  {  // a root that is only a prefix of the name does not hold it: where none holds it, the
     // lowest drive with a root starts, at its root, with the configuration file there
    TempDir other;
    t.Mkdir("a b");
    Write(other.path() + "/talveno.cfg", "at E");
    HostDos dos({{'C', t.path() + "/a b/none"}, {'E', other.path()}, {'F', t.path() + "/a b"}},
                deep);
    ASSERT_TRUE(dos.CurrentDrive(drive));
    EXPECT_EQ(drive, 4);
    ASSERT_TRUE(dos.CurrentDir(5, dir));
    EXPECT_EQ(dir, "");
    EXPECT_EQ(dos.HostCurrentDir(), other.path());
    std::string bytes;
    EXPECT_EQ(dos.ReadConfigFile("E:\\talveno.cfg", 100, bytes), 0);
    EXPECT_EQ(bytes, "at E");
  }
  {  // no root at all: no current drive
    HostDos dos({{'C', t.path() + "/none"}}, deep);
    EXPECT_FALSE(dos.CurrentDrive(drive));
    EXPECT_EQ(dos.ExtendedError().code, 15);
  }
}

TEST_F(HostDosTest, FromEnvironmentWithoutVariablesStandsCOverTheWorkingDirectory) {
  std::map<std::string, std::string> saved;
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string var = std::string("TALVENO_DRIVE_") + c;
    if (const char* v = getenv(var.c_str())) saved[var] = v;
    unsetenv(var.c_str());
  }
  t.Mkdir("sub");
  ASSERT_EQ(chdir(t.path().c_str()), 0);
  auto dos = HostDos::FromEnvironment();
  int drive = -1;
  std::string dir = "?";
  EXPECT_TRUE(dos->CurrentDrive(drive));
  EXPECT_EQ(drive, 2);
  EXPECT_TRUE(dos->CurrentDir(3, dir));
  EXPECT_EQ(dir, "");
  EXPECT_EQ(Names(List(*dos, "C:\\*.*")), (std::vector<std::string>{"sub"}));

  setenv("TALVENO_DRIVE_D", (t.path() + "/sub").c_str(), 1);
  dos = HostDos::FromEnvironment();
  EXPECT_TRUE(dos->CurrentDrive(drive)) << "no root holds the working directory: D: starts";
  EXPECT_EQ(drive, 3);
  unsetenv("TALVENO_DRIVE_D");
  for (auto& [k, v] : saved) setenv(k.c_str(), v.c_str(), 1);
}

TEST_F(HostDosTest, ReadFileCodes) {
  Write(t.path() + "/talveno.cfg", "0123456789");
  t.Mkdir("DIR");
  t.File("DIR/f");
  ASSERT_EQ(symlink("talveno.cfg", (t.path() + "/link.cfg").c_str()), 0);
  HostDos dos = OnC();
  std::string bytes;
  // The limit cuts the result to its first 4 bytes and still counts as success. The next read
  // shows that the buffer is replaced and not added to.
  EXPECT_EQ(dos.ReadFile("C:\\TALVENO.CFG", 4, bytes), 0);
  EXPECT_EQ(bytes, "0123");
  EXPECT_EQ(dos.ReadFile("C:\\talveno.cfg", 100, bytes), 0);
  EXPECT_EQ(bytes, "0123456789");
  struct Case {
    const char* path;
    int code;
  };
  // 53 means that the directory was found but not the file, 75 that the name is a directory or a
  // link, and 76 that the way to it fails: a missing directory, a file used as one or an unknown
  // drive. A wildcard is not expanded, so "*.cfg" is just a missing file.
  const Case cases[] = {
      {"C:\\missing.cfg", 53}, {"C:\\DIR", 75},           {"C:\\", 75},
      {"C:\\NOSUCH\\f", 76},   {"C:\\talveno.cfg\\x", 76}, {"C:\\link.cfg", 75},
      {"C:\\*.cfg", 53},       {"Q:\\talveno.cfg", 76},    {"C:\\DIR\\", 75},
  };
  for (const Case& c : cases) EXPECT_EQ(dos.ReadFile(c.path, 100, bytes), c.code) << c.path;
}

TEST_F(HostDosTest, ReplaceFileWritesAtomicallyAndKeepsPermissions) {
  HostDos dos = OnC();
  std::string why;
  ASSERT_TRUE(dos.ReplaceFile("C:\\talveno.cfg", "first", why)) << why;
  EXPECT_EQ(Slurp(t.path() + "/talveno.cfg"), "first");
  chmod((t.path() + "/talveno.cfg").c_str(), 0600);
  ASSERT_TRUE(dos.ReplaceFile("C:\\TALVENO.CFG", std::string("sec\0nd\x1a", 7), why)) << why;
  EXPECT_EQ(Slurp(t.path() + "/talveno.cfg"), std::string("sec\0nd\x1a", 7));
  struct stat st;
  ASSERT_EQ(stat((t.path() + "/talveno.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(t.path() + "/TALVENO.CFG")) << "the existing name is kept";

  t.Mkdir("adir");
  EXPECT_FALSE(dos.ReplaceFile("C:\\adir", "x", why));
  EXPECT_EQ(why, "cannot write C:\\adir: Is a directory");
  EXPECT_FALSE(dos.ReplaceFile("C:\\nosuch\\talveno.cfg", "x", why));
  EXPECT_EQ(why, "cannot write C:\\nosuch\\talveno.cfg: No such file or directory");

  // A write-protected file stays as it is, whoever runs the program.
  Write(t.path() + "/KEPT.CFG", "kept");
  chmod((t.path() + "/KEPT.CFG").c_str(), 0444);
  EXPECT_FALSE(dos.ReplaceFile("C:\\kept.cfg", "new", why));
  EXPECT_EQ(why, "cannot write C:\\kept.cfg: Permission denied");
  EXPECT_EQ(Slurp(t.path() + "/KEPT.CFG"), "kept");
  ASSERT_EQ(stat((t.path() + "/KEPT.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);

  int files = 0;
  for (auto& e : fs::directory_iterator(t.path())) files += e.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0) << "no temporary file left after the successful writes";
}

// A save keeps the file as it was: its owner, group, mode and other names. Where the temporary
// file cannot be made so (another owner without the right to give it, a directory this user
// may not write, a second name), the file is written in place; a new file may not be made in a
// directory this user may not write.
TEST_F(HostDosTest, ASaveKeepsTheFilesOwnerGroupModeAndOtherNames) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    bool otherOwner;  // owned by another user (only root can make that)
    bool noChown;     // without the right to give a file away
    bool secondName;  // a hard link beside it
    bool dirLocked;   // the directory not writable for this user
  };
  const Case cases[] = {
      {"own file", false, false, false, false},
      {"another user's file", true, false, false, false},
      {"another user's file, without the right to give it", true, true, false, false},
      {"a file with a second name", false, false, true, false},
      {"a writable file in a locked directory", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherOwner && !root) continue;
    TempDir tree;
    const std::string dir = tree.Mkdir("d"), file = dir + "/talveno.cfg";
    Write(file, "old content, longer than the new");
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    if (c.otherOwner) {
      ASSERT_EQ(chown(file.c_str(), 4242, 4343), 0);
    }
    if (c.secondName) {
      ASSERT_EQ(link(file.c_str(), (tree.path() + "/other").c_str()), 0);
    }
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::optional<PermissionsApply> perms;
    if (c.noChown && !perms.emplace(1u << CAP_CHOWN).Dropped()) continue;
    if (c.dirLocked) {
      if (!perms.emplace().Applies(tree)) continue;
      ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    }
    HostDos dos({{'C', tree.path()}}, tree.path());
    std::string why;
    EXPECT_TRUE(dos.ReplaceConfigFile("C:\\d\\talveno.cfg", "new", why)) << why;
    EXPECT_EQ(Slurp(file), "new");
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino == before.st_ino, c.noChown || c.secondName || c.dirLocked)
        << "replaced by a rename where it can keep the file as it was, else written in place";
    if (c.secondName) {
      EXPECT_EQ(Slurp(tree.path() + "/other"), "new");
    }
    if (c.dirLocked) {
      EXPECT_FALSE(dos.ReplaceConfigFile("C:\\d\\new.cfg", "new", why));
      EXPECT_EQ(why, "cannot write C:\\d\\new.cfg: Permission denied");
    }
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir)) entries += !e.path().empty();
    EXPECT_EQ(entries, 1) << "no temporary file left";
    chmod(dir.c_str(), 0755);
  }
}

// The configuration file is the one name read and saved through a symbolic link: a save
// replaces the file the links lead to, beside it, and the links stay; one that leads nowhere
// is a file not found, and saving makes the file it names. The file at a host path of the
// user's is read and saved there, its directories made.
TEST_F(HostDosTest, TheConfigurationFileIsReadAndSavedThroughItsLinks) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name below the root, target
    std::string file;                                       // where the links lead
  };
  const std::string abs = t.path() + "/abs/real.cfg";
  const Case cases[] = {
      {"beside it", {{"drive/talveno.cfg", "real.cfg"}}, "drive/real.cfg"},
      {"relative, elsewhere", {{"drive/talveno.cfg", "../dots/x/real.cfg"}}, "dots/x/real.cfg"},
      {"absolute", {{"drive/talveno.cfg", abs}}, "abs/real.cfg"},
      {"a chain", {{"drive/talveno.cfg", "../dots/next"}, {"dots/next", "x/real.cfg"}},
       "dots/x/real.cfg"},
  };
  for (const Case& c : cases) {
    for (bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dangling ? ", leading nowhere" : ""));
      fs::remove_all(t.path());
      fs::create_directories(t.path() + "/drive");
      fs::create_directories(t.path() + "/dots/x");
      fs::create_directories(t.path() + "/abs");
      for (const auto& [name, target] : c.links)
        fs::create_symlink(target, t.path() + "/" + name);
      const std::string file = t.path() + "/" + c.file;
      if (!dangling) Write(file, "old");
      HostDos dos({{'C', t.path() + "/drive"}}, t.path() + "/drive");
      std::string bytes, why;
      EXPECT_EQ(dos.ReadConfigFile("C:\\talveno.cfg", 100, bytes), dangling ? 53 : 0);
      EXPECT_EQ(bytes, dangling ? "" : "old");
      ASSERT_TRUE(dos.ReplaceConfigFile("C:\\talveno.cfg", "new", why)) << why;
      EXPECT_EQ(Slurp(file), "new");
      for (const auto& [name, target] : c.links)
        EXPECT_EQ(fs::read_symlink(t.path() + "/" + name), target);
      std::vector<std::string> beside;
      for (auto& e : fs::directory_iterator(fs::path(file).parent_path()))
        if (e.path().filename().string()[0] == '.') beside.push_back(e.path().filename());
      EXPECT_EQ(beside, std::vector<std::string>{}) << "a temporary file left";
    }
  }
  fs::create_symlink("b.cfg", t.path() + "/drive/a.cfg");
  fs::create_symlink("a.cfg", t.path() + "/drive/b.cfg");
  HostDos dos({{'C', t.path() + "/drive"}}, t.path() + "/drive");
  std::string bytes, why;
  // A link into a directory that is missing: the save fails as a shell's redirection through
  // it would, and makes no directory where the link points.
  fs::create_symlink("../gone/real.cfg", t.path() + "/drive/c.cfg");
  EXPECT_FALSE(dos.ReplaceConfigFile("C:\\c.cfg", "new", why));
  EXPECT_EQ(why, "cannot write C:\\c.cfg: No such file or directory");
  EXPECT_FALSE(fs::exists(t.path() + "/gone"));
  EXPECT_EQ(dos.ReadConfigFile("C:\\a.cfg", 100, bytes), 75) << "a loop";
  EXPECT_FALSE(dos.ReplaceConfigFile("C:\\a.cfg", "new", why));
  EXPECT_EQ(why, "cannot write C:\\a.cfg: Too many levels of symbolic links");
  EXPECT_EQ(dos.ReadFile("C:\\talveno.cfg", 100, bytes), 75) << "no other name is read through a link";

  const std::string named = t.path() + "/home/.config/talveno/settings";
  dos.SetConfigFile(named);
  EXPECT_EQ(dos.ConfigFileName("C:\\talveno.cfg"), named);
  EXPECT_EQ(dos.ReadConfigFile("C:\\talveno.cfg", 100, bytes), 53);
  ASSERT_TRUE(dos.ReplaceConfigFile("C:\\talveno.cfg", "mine", why)) << why;
  EXPECT_EQ(Slurp(named), "mine");
  EXPECT_EQ(dos.ReadConfigFile("C:\\talveno.cfg", 100, bytes), 0);
  EXPECT_EQ(bytes, "mine");
  EXPECT_EQ(Slurp(t.path() + "/dots/x/real.cfg"), "new") << "the start-up directory's file stays";
  Write(t.path() + "/plain", "");
  dos.SetConfigFile(t.path() + "/plain/settings");
  EXPECT_EQ(dos.ReadConfigFile("C:\\talveno.cfg", 100, bytes), 76);
  EXPECT_FALSE(dos.ReplaceConfigFile("C:\\talveno.cfg", "x", why));
  EXPECT_EQ(why, "cannot write " + t.path() + "/plain/settings: Not a directory");
}

// A signal that ends the program while a save is in flight leaves the file old or new, whole,
// and no temporary file beside it.
TEST_F(HostDosTest, ASignalDuringASaveLeavesNoTemporaryFile) {
  const std::string big(16 << 20, 'x');
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Write(t.path() + "/talveno.cfg", "old");
    auto saveUntilEnded = [&] {
      TextScreen screen;
      CursesTerminal terminal(screen);  // the handlers of the signals that end the program
      HostDos dos = OnC();
      std::thread([sig] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        kill(getpid(), sig);
      }).detach();
      std::string why;
      for (;;) dos.ReplaceConfigFile("C:\\talveno.cfg", big, why);
    };
    EXPECT_EXIT(saveUntilEnded(), ::testing::KilledBySignal(sig), "");
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(t.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"talveno.cfg"});
    const std::string now = Slurp(t.path() + "/talveno.cfg");
    EXPECT_TRUE(now == "old" || now == big) << now.size() << " bytes";
  }
}

// Past the limit on file size the save fails as a write does, where the limit's signal ended the
// program in full-screen mode; the old file stays, and no temporary file.
TEST_F(HostDosTest, ReplaceFilePastTheFileSizeLimitFailsAndKeepsTheOldFile) {
  Write(t.path() + "/talveno.cfg", "old");
  auto saveWithNoRoom = [&] {
    // With a soft limit of 0 a write that would extend a file fails and raises SIGXFSZ, whose
    // default action ends the process. The hard limit is left unlimited.
    const rlimit none{0, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &none);
    HostDos dos = OnC();
    std::string why;
    const bool saved = dos.ReplaceFile("C:\\talveno.cfg", "new", why);
    // The exit codes tell the outcomes apart: 8 for a wrong result or message, 9 for a signal
    // action that was not put back, 7 for success. _Exit runs no destructors or exit handlers in
    // the child.
    if (saved || why != "cannot write C:\\talveno.cfg: File too large") std::_Exit(8);
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    std::_Exit(now.sa_handler == SIG_DFL ? 7 : 9);  // the signal's action is put back
  };
  // The lambda runs in a child process, so the limit does not touch the other tests. A child
  // killed by the signal has no exit code and fails the check too.
  EXPECT_EXIT(saveWithNoRoom(), ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(Slurp(t.path() + "/talveno.cfg"), "old");
  int entries = 0;
  for (auto& e : fs::directory_iterator(t.path())) entries += !e.path().empty();
  EXPECT_EQ(entries, 1) << "no temporary file left";
}

// During a scan, searches are answered from what the scan keeps; a search text spelled
// otherwise than the walk spells it (lower case, "/" or doubled separators, "." and "..",
// a sibling after a cousin) must still name the directory it names outside a scan.
TEST_F(HostDosTest, SearchesDuringAScanNameWhatTheyNameOutsideIt) {
  // The names are repeated on purpose: B lies below both A and E, and C below both B and D. A
  // look-up that goes by the last component alone would land in the wrong one of them.
  for (const char* f : {"A/B/x.txt", "A/B/C/y.txt", "A/D/z.txt", "A/D/C/w.txt", "E/B/v.txt",
                        "E/F/u.txt"})
    t.File(f);
  // The order is part of the test, because each search runs against what the earlier ones left in
  // the scan. "C:\A\B\D" and "C:\A\C" do not exist although their last components do elsewhere,
  // and "C:\A\B" comes again at the end, after its cousins.
  const std::vector<std::string> specs = {
      "C:\\*.*",          "C:\\A\\*.*",         "C:\\E\\*.*",          "C:\\A\\B\\*.*",
      "C:\\A\\D\\*.*",    "C:\\E\\B\\*.*",      "C:\\E\\F\\*.*",       "C:\\A\\B\\C\\*.*",
      "C:\\A\\D\\C\\*.*", "C:\\A\\\\D\\*.*",     "C:\\A\\\\B\\*.*",      "C:\\A\\B\\\\*.*",
      "C:\\A\\B\\D\\*.*", "C:\\A\\C\\*.*",      "c:\\a\\d\\*.*",       "C:/A/D/*.*",
      "C:\\A\\.\\B\\*.*", "C:\\A\\B\\..\\D\\*.*", "C:\\E\\B\\*.TXT",     "C:\\A\\B\\C\\*.*",
      "C:\\A\\B\\*.*"};
  HostDos plain = OnC();
  for (unsigned threads : {1u, 4u}) {
    HostDos scanned = OnC();
    scanned.SetScanThreads(threads);
    scanned.ScanBegin();
    for (const std::string& spec : specs) {
      int plainCode = 0, scanCode = 0;
      const auto want = Names(List(plain, spec, &plainCode));
      EXPECT_EQ(Names(List(scanned, spec, &scanCode)), want) << spec << " threads " << threads;
      // The end codes are compared too, since a path not found and a directory without a match
      // both give an empty list.
      EXPECT_EQ(scanCode, plainCode) << spec << " threads " << threads;
    }
    scanned.ScanEnd();
  }
}

// A directory a scan listed and that is gone when it is read lists as empty, as does one
// below it, whatever its parent's name table now gives for its DOS name: a sibling that
// differs only in case, or one that took over its alias. Read ahead, it may list as it was.
TEST_F(HostDosTest, ADirectoryThatVanishesDuringAScanIsEmptyNotAnother) {
  struct Case {
    std::vector<std::string> files;
    std::size_t top;             // entries of the root
    std::string gone, dir, sub;  // host directory removed; its DOS path; one below it
    std::vector<std::string> ownSub;
  };
  // In the first case the name ABC, once gone, would match "Abc", the next in byte order, and show
  // x1. In the second "long name B" would take over the alias long_n~1 and show fb. Neither may
  // appear in the result.
  const Case cases[] = {
      {{"ABC/sub1/f", "ABC/sub2/f", "Abc/x1", "abc/one"}, 3, "ABC", "C:\\ABC", "C:\\ABC\\sub2",
       {".", "..", "f"}},
      {{"long name A/a1/f", "long name B/fb"}, 2, "long name A", "C:\\long_n~1",
       "C:\\long_n~1\\a1", {".", "..", "f"}},
  };
  for (const Case& c : cases) {
    for (unsigned threads : {1u, 4u}) {
      for (bool below : {false, true}) {
        SCOPED_TRACE(c.gone + (below ? " below" : "") + " threads " + std::to_string(threads));
        TempDir tree;
        for (const std::string& f : c.files) tree.File(f);
        HostDos dos({{'C', tree.path()}}, tree.path());
        dos.SetScanThreads(threads);
        dos.ScanBegin();
        ASSERT_EQ(List(dos, "C:\\*.*").size(), c.top);
        std::vector<std::string> own;
        // To reach the directory below, its parent is listed inside the scan before the removal,
        // so that the scan knows the subdirectory. Otherwise the expected entries come from a
        // separate object, which leaves the scan unaware of the directory's contents.
        if (below) {
          ASSERT_FALSE(List(dos, c.dir + "\\*.*").empty());
          own = c.ownSub;
        } else {
          HostDos plain({{'C', tree.path()}}, tree.path());
          own = Names(List(plain, c.dir + "\\*.*"));
        }
        fs::remove_all(tree.path() + "/" + c.gone);
        const std::string spec = (below ? c.sub : c.dir) + "\\*.*";
        int code = 0;
        const auto got = Names(List(dos, spec, &code));
        // With one thread the result must be empty. With four, the directory may have been read
        // before the removal, and then its own old entries are accepted as well.
        if (got.empty() || threads == 1) {
          EXPECT_TRUE(got.empty()) << spec;
          EXPECT_EQ(code, 18) << spec;
        } else {
          EXPECT_EQ(got, own) << spec << ": another directory's listing";
        }
        dos.ScanEnd();
      }
    }
  }
}

// A DOS name stands for the host entry it was given to. The start-up directory and a
// directory a listing named, gone since (removed, or renamed), resolve to nothing: the
// configuration file is not written into a sibling that differs in case or that takes the
// alias over, CD and listings find no such path, and the working directory of a drive whose
// current directory went does not move into the sibling. A re-read names the entries afresh:
// the DOS name then names the sibling in the paths of the listings and of CD, never in the
// configuration file's.
TEST_F(HostDosTest, ANameStaysBoundToTheHostEntryItWasGivenTo) {
  struct Case {
    const char* gone;     // host directory, the start-up one
    const char* sibling;  // host directory that could take its DOS name
    const char* dos;      // the DOS name both may answer to
  };
  const Case cases[] = {
      {"backup", "Backup", "backup"},
      {"My Long Dir", "My Long Dir2", "My_Lon~1"},
  };
  for (const Case& c : cases) {
    for (bool renamed : {false, true}) {
      SCOPED_TRACE(std::string(c.gone) + (renamed ? " renamed" : " removed"));
      TempDir tree;
      const std::string gone = tree.Mkdir(c.gone), sibling = tree.Mkdir(c.sibling);
      HostDos dos({{'C', tree.path()}}, gone);
      std::string startDir;
      ASSERT_TRUE(dos.CurrentDir(3, startDir));
      ASSERT_EQ(startDir, c.dos);
      const std::string cfg = "C:\\" + startDir + "\\talveno.cfg";
      std::string why;
      ASSERT_TRUE(dos.ReplaceConfigFile(cfg, "first", why)) << why;
      dos.ScanBegin();
      ASSERT_EQ(List(dos, "C:\\*.*").size(), 2u);
      dos.ScanEnd();
      ASSERT_TRUE(dos.ChangeDir(std::string("C:\\") + c.dos));

      if (renamed) {
        fs::rename(gone, tree.path() + "/elsewhere");
      } else {
        fs::remove_all(gone);
      }
      EXPECT_EQ(dos.OpenHostCurrentDir(), -1);
      EXPECT_EQ(errno, ENOENT);
      EXPECT_FALSE(dos.ReplaceConfigFile(cfg, "second", why));
      EXPECT_EQ(why, "cannot write " + cfg + ": No such file or directory");
      std::string bytes;
      EXPECT_EQ(dos.ReadConfigFile(cfg, 100, bytes), 76);
      EXPECT_FALSE(dos.ChangeDir(std::string("C:\\") + c.dos));
      EXPECT_EQ(dos.ExtendedError().code, 3);
      int code = 0;
      EXPECT_TRUE(List(dos, std::string("C:\\") + c.dos + "\\*.*", &code).empty());
      EXPECT_EQ(code, 18);
      ASSERT_TRUE(dos.SetCurrentDrive(2));
      EXPECT_EQ(Cwd(), tree.path()) << "the drive's directory went: its root";

      dos.ScanBegin();
      ASSERT_EQ(List(dos, "C:\\*.*").size(), renamed ? 2u : 1u);
      dos.ScanEnd();
      EXPECT_FALSE(dos.ReplaceConfigFile(cfg, "third", why)) << "after a re-read";
      ASSERT_TRUE(dos.ChangeDir(std::string("C:\\") + c.dos)) << "after a re-read";
      EXPECT_EQ(Cwd(), sibling);
      EXPECT_FALSE(fs::exists(sibling + "/talveno.cfg"));
      if (renamed) {
        EXPECT_EQ(Slurp(tree.path() + "/elsewhere/talveno.cfg"), "first");
      }
    }
  }
}

// A scan reads the directory the drive's root names when it starts: one put in place of the
// old, as a re-read does after a change of disk. One that is gone lists as empty. A link put
// in its place is not followed: the drive stays the directory it was, for the scan and the
// save.
TEST_F(HostDosTest, AScanReadsTheRootAsItIsNow) {
  t.Mkdir("drive/OLD");
  t.Mkdir("target/ELSEWHERE");
  const std::string root = t.path() + "/drive";
  HostDos dos({{'C', root}}, root);
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    dos.SetScanThreads(threads);
    fs::remove_all(t.path() + "/moved");
    fs::remove_all(root);
    t.Mkdir("drive/OLD");
    dos.ScanBegin();
    EXPECT_EQ(Names(List(dos, "C:\\*.*")), std::vector<std::string>{"OLD"});
    dos.ScanEnd();
    fs::rename(root, t.path() + "/moved");
    t.Mkdir("drive/NEW");
    dos.ScanBegin();
    EXPECT_EQ(Names(List(dos, "C:\\*.*")), std::vector<std::string>{"NEW"});
    EXPECT_EQ(Names(List(dos, "C:\\NEW\\*.*")), (std::vector<std::string>{".", ".."}));
    dos.ScanEnd();
    fs::remove_all(root);
    dos.ScanBegin();
    int code = 0;
    EXPECT_TRUE(List(dos, "C:\\*.*", &code).empty());
    EXPECT_EQ(code, 18);
    dos.ScanEnd();

    t.Mkdir("drive/HELD");
    dos.ScanBegin();
    EXPECT_EQ(Names(List(dos, "C:\\*.*")), std::vector<std::string>{"HELD"});
    dos.ScanEnd();
    fs::rename(root, t.path() + "/held");
    fs::create_directory_symlink(t.path() + "/target", root);
    dos.ScanBegin();
    EXPECT_EQ(Names(List(dos, "C:\\*.*")), std::vector<std::string>{"HELD"});
    dos.ScanEnd();
    std::string why;
    EXPECT_TRUE(dos.ReplaceConfigFile("C:\\talveno.cfg", "saved", why)) << why;
    EXPECT_EQ(Slurp(t.path() + "/held/talveno.cfg"), "saved");
    EXPECT_FALSE(fs::exists(t.path() + "/target/talveno.cfg"));
    fs::remove(root);
    fs::remove_all(t.path() + "/held");
  }
}

// A size of 2^48 bytes or more does not fit the scan's compact records: the listing is kept
// whole instead, read ahead or not, with every entry as a plain read gives it.
// A directory of more entries than the read takes status calls for at a time: every entry
// in the host's order with its own size and kind, a mask's too, with and without a pool.
TEST(HostDosScan, ADirectoryOfManyEntriesListsEveryOneInHostOrder) {
  TempDir t;
  const int n = 16384 + 700;
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.%s", i, i % 3 ? "Y" : "X");
    if (i % 5000 == 1) {
      t.Mkdir(name);
    } else {
      t.File(name, i);
    }
  }
  std::vector<std::string> order;  // the host's directory order
  DIR* d = opendir(t.path().c_str());
  ASSERT_NE(d, nullptr);
  while (const dirent* e = readdir(d))
    if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") order.push_back(e->d_name);
  closedir(d);
  for (const char* mask : {"*.*", "*.X"}) {
    std::vector<std::string> want;
    for (const std::string& name : order)
      if (dosnames::MatchMask(mask, name)) want.push_back(name);
    for (unsigned threads : {0u, 1u, 4u}) {  // 0: outside a scan
      HostDos dos({{'C', t.path()}}, t.path());
      if (threads) {
        dos.SetScanThreads(threads);
        dos.ScanBegin();
      }
      const auto got = List(dos, std::string("C:\\") + mask);
      ASSERT_EQ(Names(got), want) << mask << ", " << threads << " threads";
      for (const Entry& e : got) {
        const int i = std::stoi(e.name.substr(1, 5));
        const bool dir = i % 5000 == 1;
        ASSERT_EQ(e.size, dir ? 0u : static_cast<std::uint64_t>(i)) << e.name;
        ASSERT_EQ((e.attr & dosattr::Directory) != 0, dir) << e.name;
      }
    }
  }
}

// A size of 2^48 bytes or more does not fit the scan's compact records: the listing is kept
// whole instead, read ahead or not, with every entry as a plain read gives it.
TEST(HostDosScan, AnEntryTooLargeForTheKeptRecordsIsListedInFull) {
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the six X
  // characters.
  char dir[] = "/dev/shm/talveno-test-XXXXXX";  // tmpfs takes files of that size, sparse
  if (!mkdtemp(dir)) GTEST_SKIP() << "no /dev/shm here";
  const std::string root = dir;
  struct Removed {  // also when an assertion ends the test early
    std::string path;
    ~Removed() { fs::remove_all(path); }
  } removed{root};
  const std::string huge = root + "/sub/huge";
  fs::create_directories(root + "/sub/inner");
  std::ofstream(root + "/sub/small") << "x";
  // Braces create a temporary stream, which makes the empty file and closes it. With parentheses
  // the line would declare a variable named huge instead.
  std::ofstream{huge};
  // Extends the file to 281474976710656 bytes without writing data. A file system that refuses the
  // size leads to the skip at the end.
  const bool made = truncate(huge.c_str(), std::int64_t(1) << 48) == 0;
  if (made) {
    HostDos plain({{'C', root}}, root);
    const auto want = List(plain, "C:\\SUB\\*.*");
    ASSERT_EQ(ByName(want).at("huge").size, std::uint64_t(1) << 48);
    for (unsigned threads : {1u, 4u}) {
      HostDos scanned({{'C', root}}, root);
      scanned.SetScanThreads(threads);
      scanned.ScanBegin();
      EXPECT_EQ(Names(List(scanned, "C:\\*.*")), Names(List(plain, "C:\\*.*")));
      for (int pass = 0; pass < 2; ++pass) {  // read, then from what the scan kept
        const auto got = List(scanned, "C:\\SUB\\*.*");
        ASSERT_EQ(Names(got), Names(want)) << threads << " threads, pass " << pass;
        EXPECT_EQ(ByName(got).at("huge").size, std::uint64_t(1) << 48);
        EXPECT_EQ(ByName(got).at("inner").attr, ByName(want).at("inner").attr);
      }
      // A subdirectory must still be found through a parent whose listing was kept whole.
      EXPECT_EQ(Names(List(scanned, "C:\\SUB\\INNER\\*.*")),
                Names(List(plain, "C:\\SUB\\INNER\\*.*")));
      scanned.ScanEnd();
    }
  }
  if (!made) GTEST_SKIP() << "this file system takes no file of 2^48 bytes";
}


// Directories read one after the other into one read, whose storage is used again, give what
// a fresh read of each gives: table, aliases, look-ups and entries, nothing left over from the
// one before (a directory of kept names after one of aliases, a smaller after a larger).
TEST(ReadInto, EachReadIsAsFreshOne) {
  TempDir t;
  for (int i = 0; i < 40; ++i) t.File("aliased/a long file name " + std::to_string(i) + ".text", i);
  t.Mkdir("aliased/a long directory name");
  for (int i = 0; i < 5; ++i) t.File("kept/FILE" + std::to_string(i) + ".TXT", i);
  t.Mkdir("kept/SUB");
  t.File("other/another long name.c", 3);
  // Without a target the read goes into a new object, which is returned. With one, the result is
  // in that object and the empty return value is ignored.
  auto read = [&](const std::string& dir, DirRead* into) {
    const int fd = open((t.path() + "/" + dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    EXPECT_EQ(fstat(fd, &st), 0);
    if (into) {
      ReadHostDirectory(*into, fd, st, false, "*.*", 0x3F, true, kNoTime);
      return DirRead();
    }
    return ReadHostDirectory(fd, st, false, "*.*", 0x3F, true, kNoTime);
  };
  DirRead reused;
  // The order moves from many aliases to a few kept names, then to a single alias, and back to the
  // large directory, so storage both shrinks and grows between reads.
  for (const char* dir : {"aliased", "kept", "other", "aliased", "kept"}) {
    const DirRead fresh = read(dir, nullptr);
    read(dir, &reused);
    ASSERT_EQ(reused.status, fresh.status) << dir;
    // Equal sizes are asserted before the loop because it indexes both reads with the same i.
    ASSERT_EQ(reused.names.size(), fresh.names.size()) << dir;
    for (std::size_t i = 0; i < fresh.names.size(); ++i) {
      EXPECT_EQ(reused.names.Host(i), fresh.names.Host(i)) << dir;
      EXPECT_EQ(reused.names.Dos(i), fresh.names.Dos(i)) << dir;
      // Compares the look-ups as well as the names, since an index left over from the previous
      // directory could give a wrong position while the lists themselves agree.
      EXPECT_EQ(reused.names.Find(fresh.names.Dos(i)), fresh.names.Find(fresh.names.Dos(i))) << dir;
    }
    ASSERT_EQ(reused.compact, fresh.compact) << dir;
    ASSERT_EQ(reused.records.size(), fresh.records.size()) << dir;
    for (std::size_t i = 0; i < fresh.records.size(); ++i) {
      EXPECT_EQ(reused.records[i].Name(), fresh.records[i].Name()) << dir;
      EXPECT_EQ(reused.records[i].Size(), fresh.records[i].Size()) << dir;
      EXPECT_EQ(reused.records[i].attr, fresh.records[i].attr) << dir;
    }
    ASSERT_EQ(reused.subdirs.size(), fresh.subdirs.size()) << dir;
    EXPECT_TRUE(reused.subdirHosts.empty()) << dir;
  }
}

}  // namespace
}  // namespace talveno
