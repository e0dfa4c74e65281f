// The scan over the host DOS layer with its kept listings and its read-ahead pool gives what
// plain reads give: the same directory table column for column and the same screen, on
// generated trees of several shapes and masks, with one thread and with several; a re-read
// sees what changed; an end in the middle of a scan stops the pool; the scan on one thread
// opens through the parent it holds what the path from the root opens, and closes in batches
// what it read.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "control/startup.h"
#include "platform/close_batch.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"
#include "platform/hostdos.h"
#include "platform/open_beneath.h"
#include "scan/scan.h"
#include "support/testenv.h"

namespace talveno::testing {
namespace {

namespace fs = std::filesystem;

// The host layer without the scan hints: every search reads the disk.
class PlainDos : public Dos {
 public:
  explicit PlainDos(std::unique_ptr<HostDos> inner) : inner_(std::move(inner)) {}
  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) override {
    return inner_->FindFirst(spec, attr, rec);
  }
  bool FindNext(FindRecord& rec) override { return inner_->FindNext(rec); }
  DosError ExtendedError() const override { return inner_->ExtendedError(); }
  bool CurrentDrive(int& d) override { return inner_->CurrentDrive(d); }
  bool CurrentDir(int d, std::string& dir) override { return inner_->CurrentDir(d, dir); }
  bool Capacity(int d, double& b) override { return inner_->Capacity(d, b); }
  bool SetCurrentDrive(int d) override { return inner_->SetCurrentDrive(d); }
  bool ChangeDir(std::string_view p) override { return inner_->ChangeDir(p); }
  std::string HostCurrentDir() override { return inner_->HostCurrentDir(); }
  int ReadFile(std::string_view p, std::size_t n, std::string& b) override {
    return inner_->ReadFile(p, n, b);
  }
  bool ReplaceFile(std::string_view p, std::string_view b, std::string& why) override {
    return inner_->ReplaceFile(p, b, why);
  }

 private:
  std::unique_ptr<HostDos> inner_;
};

// Threads of this process.
int ThreadCount() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) n += e.is_directory() ? 1 : 0;
  return n;
}

// The thread count once it is back at `n` (a scan's end lets its pool go on a thread of its
// own), or as it is after ten seconds.
int ThreadCountSettledAt(int n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int now = ThreadCount();
  while (now != n && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    now = ThreadCount();
  }
  return now;
}

void SetTime(const std::string& path, std::time_t t) {
  timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A tree of `dirs` directories breadth-first, 0 to 9 sub-directories each, and about ten
// files per directory: names of every kind, sizes up to 5 GiB (sparse), times from before
// 1980 to after 2107, a link to a directory and a link loop; and `crowd` more entries in
// each of two directories (a tenth of them directories), whose status calls are spread.
void MakeTree(const TempDir& t, int dirs, unsigned seed, int crowd = 0) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto name = [&](int i) -> std::string {
    switch (pick(9)) {
      case 0: return "N" + std::to_string(i) + ".TXT";
      case 1: return "long name number " + std::to_string(i) + ".text";
      case 2: return ".hidden" + std::to_string(i);
      case 3: return "Mixed" + std::to_string(i);
      case 4: return "MIXED" + std::to_string(i);  // a case twin of the one above
      case 5: return "\xd0\x94ok" + std::to_string(i) + ".c";
      case 6: return std::string(200, 'x') + std::to_string(i);
      case 7: return "n" + std::to_string(i) + ".";
      default: return "F" + std::to_string(i);
    }
  };
  std::vector<std::string> made{""};
  for (std::size_t q = 0; made.size() <= static_cast<std::size_t>(dirs); ++q) {
    const std::string parent = made[q % made.size()];
    for (int k = pick(10); k > 0 && made.size() <= static_cast<std::size_t>(dirs); --k) {
      const std::string d = (parent.empty() ? "" : parent + "/") + name(static_cast<int>(made.size()));
      if (fs::exists(t.path() + "/" + d)) continue;
      t.Mkdir(d);
      made.push_back(d);
    }
  }
  const std::time_t times[] = {0, 315532800, 946684799, 1700000000, 4354819200, 4102444800};
  for (std::size_t i = 0; i < made.size() * 10; ++i) {
    const std::string& d = made[static_cast<std::size_t>(pick(static_cast<int>(made.size())))];
    const std::string f = (d.empty() ? "" : d + "/") + name(static_cast<int>(i) + 100000);
    if (fs::exists(t.path() + "/" + f)) continue;
    const long long size = pick(50) == 0 ? (5LL << 30) : pick(100000);
    SetTime(t.File(f, size), times[pick(6)] + pick(100000));
  }
  for (const std::string& d : {made[0], made[made.size() / 2]}) {
    for (int i = 0; i < crowd; ++i) {
      const std::string e = (d.empty() ? "" : d + "/") + name(static_cast<int>(i) + 200000);
      if (fs::exists(t.path() + "/" + e)) continue;
      if (pick(10) == 0) {
        t.Mkdir(e);
      } else {
        SetTime(t.File(e, pick(100000)), times[pick(6)] + pick(100000));
      }
    }
  }
  fs::create_directory_symlink(t.path() + "/" + made[1], t.path() + "/link to a directory");
  fs::create_directory_symlink("..", t.path() + "/" + made[1] + "/loop");
}

// The shapes of real trees, small: `Deep` 8 levels of 5 to 10 sub-directories made in a mix of
// breadth-first and depth-first order, files spread unevenly (one directory of 350), times
// over 20 years, and hard and symbolic links; `Chains` three chains of 150 directories with
// 3 files each; `Flat` 2,000 files in the root and nothing else.
enum class Shape { Deep, Chains, Flat };
void MakeShape(const TempDir& t, Shape shape, unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto file = [&](const std::string& dir, const std::string& name) {
    const std::string f = (dir.empty() ? "" : dir + "/") + name;
    SetTime(t.File(f, pick(4) == 0 ? 0 : pick(300000)), 1136073600 + pick(631152000));
  };
  switch (shape) {
    case Shape::Flat:
      for (int i = 0; i < 2000; ++i) file("", (i % 3 ? "F" : "long file ") + std::to_string(i) + ".TXT");
      return;
    case Shape::Chains:
      for (int c = 0; c < 3; ++c) {
        std::string d = "CHAIN" + std::to_string(c);
        for (int depth = 0; depth < 150; ++depth, d += "/S" + std::to_string(depth % 10)) {
          t.Mkdir(d);
          for (int k = 0; k < 3; ++k) file(d, "N" + std::to_string(k) + (k ? ".TXT" : ""));
        }
      }
      return;
    case Shape::Deep: {
      std::vector<std::pair<std::string, int>> work{{"", 0}};
      std::vector<std::string> dirs{""};
      while (!work.empty() && dirs.size() < 500) {
        const bool front = pick(2) == 0;
        const auto [parent, depth] = front ? work.front() : work.back();
        if (front) {
          work.erase(work.begin());
        } else {
          work.pop_back();
        }
        if (depth == 8) continue;
        for (int k = 5 + pick(6); k > 0; --k) {
          const std::string d = (parent.empty() ? "" : parent + "/") +
                                (pick(3) ? "D" : "long dir ") + std::to_string(dirs.size());
          t.Mkdir(d);
          dirs.push_back(d);
          work.push_back({d, depth + 1});
        }
      }
      for (std::size_t i = 0; i < dirs.size(); ++i)
        for (int k = pick(5) == 0 ? pick(8) : 0; k > 0; --k)
          file(dirs[i], "F" + std::to_string(i) + "_" + std::to_string(k) + (k % 2 ? ".TXT" : ""));
      for (int k = 0; k < 350; ++k) file(dirs[dirs.size() / 3], "CROWD" + std::to_string(k));
      const std::string target = t.path() + "/" + dirs[dirs.size() / 3] + "/CROWD7";
      ASSERT_EQ(link(target.c_str(), (t.path() + "/" + dirs[5] + "/HARD.TXT").c_str()), 0);
      ASSERT_EQ(link(target.c_str(), (t.path() + "/" + dirs[dirs.size() / 3] + "/HARD2").c_str()), 0);
      ASSERT_EQ(symlink(target.c_str(), (t.path() + "/" + dirs[7] + "/SOFT.TXT").c_str()), 0);
      return;
    }
  }
}

// One scan of drive C: = `root` through the host layer, in one of three ways.
enum class Way { Plain, OneThread, Pool };
struct Scanned {
  explicit Scanned(const std::string& root, Way way, int maxPaths = 5000)
      : env(MakeDos(root, way)) {
    env.Prepare(3000, maxPaths);
  }
  static std::unique_ptr<Dos> MakeDos(const std::string& root, Way way) {
    auto host = std::make_unique<HostDos>(std::map<char, std::string>{{'C', root}}, root);
    if (way == Way::Plain) return std::make_unique<PlainDos>(std::move(host));
    host->SetScanThreads(way == Way::Pool ? 8 : 1);
    // A narrow window, so that the trees here are many windows wide and it moves along.
    host->SetReadAheadWindow(64);
    return host;
  }
  // A scan as the re-read key starts it: the directory table cleared first.
  int Scan() {
    return env.Run([&] {
      Initialization(env.s);
      GetDirInfo(env.s);
      GetFileInfo(env.s);
    });
  }
  TestEnv env;
};

// Every column of the directory table and every screen row alike.
void ExpectSame(const Scanned& a, const Scanned& b, const std::string& what) {
  const State& x = a.env.s;
  const State& y = b.env.s;
  ASSERT_EQ(x.DirTotal, y.DirTotal) << what;
  for (int i = 1; i <= x.DirTotal; ++i) {
    const auto k = static_cast<std::size_t>(i);
    ASSERT_EQ(DirPathText(x, i), DirPathText(y, i)) << what << " row " << i;
    ASSERT_EQ(x.DirNm[k], y.DirNm[k]) << what << " row " << i;
    ASSERT_EQ(DirParentPathText(x, i), DirParentPathText(y, i)) << what << " row " << i;
    ASSERT_EQ(x.DirParent[k], y.DirParent[k]) << what << " row " << i;
    ASSERT_EQ(x.DirDate[k], y.DirDate[k]) << what << " row " << i;
    ASSERT_EQ(x.DirTime[k], y.DirTime[k]) << what << " row " << i;
    ASSERT_EQ(x.DirAttr[k], y.DirAttr[k]) << what << " row " << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(x.DirBytes[k]), std::bit_cast<std::uint32_t>(y.DirBytes[k]))
        << what << " row " << i;
    ASSERT_EQ(x.DirFileCnt[k], y.DirFileCnt[k]) << what << " row " << i;
    ASSERT_EQ(x.DirSubCnt[k], y.DirSubCnt[k]) << what << " row " << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(x.DirPctUsed[k]), std::bit_cast<std::uint32_t>(y.DirPctUsed[k]))
        << what << " row " << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(x.DirPctDisk[k]), std::bit_cast<std::uint32_t>(y.DirPctDisk[k]))
        << what << " row " << i;
  }
  for (int r = 1; r <= TextScreen::kRows; ++r) ASSERT_EQ(a.env.Row(r), b.env.Row(r)) << what << " screen row " << r;
}

TEST(ReadAheadScan, PoolAndOneThreadGiveWhatPlainReadsGive) {
  // 700 directories: many read-ahead windows, so the window moves along; two
  // directories of 1500 entries more.
  struct Tree {
    int dirs;
    unsigned seed;
    int crowd;
  } trees[] = {{40, 1, 0}, {700, 2, 0}, {60, 3, 1500}};
  const char* masks[] = {"\\*.*", "\\*.TXT", "\\*.", "\\?I*.*", "\\N*"};
  for (const Tree& tree : trees) {
    TempDir t;
    MakeTree(t, tree.dirs, tree.seed, tree.crowd);
    for (const char* mask : masks) {
      const std::string what =
          std::to_string(tree.dirs) + " dirs, " + std::to_string(tree.crowd) + " more, mask " + mask;
      Scanned plain(t.path(), Way::Plain), one(t.path(), Way::OneThread), pool(t.path(), Way::Pool);
      for (Scanned* s : {&plain, &one, &pool}) {
        s->env.s.FileMask = mask;
        ASSERT_EQ(s->Scan(), -1) << what;
      }
      ASSERT_GT(plain.env.s.DirTotal, tree.dirs / 2) << what;
      ExpectSame(plain, one, what + ", one thread");
      ExpectSame(plain, pool, what + ", pool");
    }
  }
  const std::pair<Shape, const char*> shapes[] = {
      {Shape::Deep, "depth 8"}, {Shape::Chains, "chains"}, {Shape::Flat, "flat root"}};
  for (const auto& [shape, name] : shapes) {
    TempDir t;
    MakeShape(t, shape, 5);
    for (const char* mask : masks) {
      const std::string what = std::string(name) + ", mask " + mask;
      Scanned plain(t.path(), Way::Plain), one(t.path(), Way::OneThread), pool(t.path(), Way::Pool);
      for (Scanned* s : {&plain, &one, &pool}) {
        s->env.s.FileMask = mask;
        ASSERT_EQ(s->Scan(), -1) << what;
      }
      ExpectSame(plain, one, what + ", one thread");
      ExpectSame(plain, pool, what + ", pool");
    }
  }
}

// A mount point below the drive root is listed but not entered, whether the scan learns so
// from the listing above it (read ahead or on one thread) or from a status call of its own.
TEST(ReadAheadScan, AMountPointIsListedEmptyAlike) {
  struct stat dev, shm;
  if (stat("/dev", &dev) != 0 || stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev)
    GTEST_SKIP() << "/dev/shm is not a file system of its own here";
  char inside[] = "/dev/shm/talveno-test-XXXXXX";  // so that entering it would count
  ASSERT_TRUE(mkdtemp(inside));
  struct Removed {
    const char* path;
    ~Removed() { rmdir(path); }
  } removed{inside};
  Scanned plain("/dev", Way::Plain), one("/dev", Way::OneThread), pool("/dev", Way::Pool);
  for (Scanned* s : {&plain, &one, &pool}) ASSERT_EQ(s->Scan(), -1);
  ExpectSame(plain, one, "/dev, one thread");
  ExpectSame(plain, pool, "/dev, pool");
  const State& x = pool.env.s;
  bool seen = false;
  for (int i = 1; i <= x.DirTotal; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (DirPathText(x, i) != "\\shm") continue;
    seen = true;
    EXPECT_EQ(x.DirFileCnt[k], 0);
    EXPECT_EQ(x.DirSubCnt[k], 0);
  }
  EXPECT_TRUE(seen);
}

TEST(ReadAheadScan, ReReadSeesWhatChangedBetweenScans) {
  for (Way way : {Way::OneThread, Way::Pool}) {
    TempDir t;
    MakeTree(t, 60, 3);
    Scanned s(t.path(), way);
    ASSERT_EQ(s.Scan(), -1);
    const int before = s.env.s.DirTotal;
    const std::int64_t filesBefore = s.env.s.DirFileCnt[1];
    t.File("ADDED/NEW.TXT", 10);
    t.File("ROOT.TXT", 10);
    ASSERT_EQ(s.Scan(), -1);
    EXPECT_EQ(s.env.s.DirTotal, before + 1);
    EXPECT_EQ(s.env.s.DirFileCnt[1], filesBefore + 2);
    bool found = false;
    for (int i = 1; i <= s.env.s.DirTotal; ++i) found |= DirPathText(s.env.s, i) == "\\ADDED";
    EXPECT_TRUE(found);

    Scanned fresh(t.path(), Way::Plain);
    ASSERT_EQ(fresh.Scan(), -1);
    ExpectSame(fresh, s, "re-read");
  }
}

TEST(ReadAheadScan, EndsInTheMiddleStopThePool) {
  TempDir t;
  MakeTree(t, 700, 4);
  const int threads = ThreadCount();
  struct Case {
    const char* what;
    int keysBeforeEsc;  // polls before the Esc; -1: no Esc
    int maxPaths;
  } cases[] = {
      {"Esc in the directory pass", 50, 5000},
      {"Esc in the file pass", 900, 5000},
      {"paths limit", -1, 100},
  };
  for (const Case& c : cases) {
    Scanned s(t.path(), Way::Pool, c.maxPaths);
    if (c.keysBeforeEsc >= 0) {
      for (int i = 0; i < c.keysBeforeEsc; ++i) s.env.keys.PushChar('x');
      s.env.keys.PushChar('\x1b');
    }
    EXPECT_EQ(s.Scan(), 1) << c.what;
    EXPECT_EQ(ThreadCountSettledAt(threads), threads) << c.what;

    // The next scan starts afresh and gives the full figures.
    Scanned plain(t.path(), Way::Plain);
    ASSERT_EQ(plain.Scan(), -1);
    if (c.maxPaths >= 5000) {
      ASSERT_EQ(s.Scan(), -1) << c.what;
      ExpectSame(plain, s, c.what);
    }
  }
  // A HostDos destroyed in the middle of a scan (as the end of the program unwinds) joins
  // its pool. A joined thread may still be listed for a moment while the kernel ends it, so
  // the count is read once it has settled.
  {
    auto host = std::make_unique<HostDos>(std::map<char, std::string>{{'C', t.path()}}, t.path());
    host->SetScanThreads(8);
    host->ScanBegin();
    FindRecord rec;
    ASSERT_TRUE(host->FindFirst("C:\\*.*", 0x3F, rec));
    EXPECT_GT(ThreadCount(), threads);
  }
  EXPECT_EQ(ThreadCountSettledAt(threads), threads);
}

// Opening through the parent held open gives the directories the path from the root gives,
// from one parent to the next and back, and refuses what that way refuses: a link where a
// directory is named, a file, a name that is missing.
TEST(ParentDirOpen, OpensWhatThePathOpensAndNoLink) {
  TempDir t;
  for (const char* d : {"a/b/c/d/e", "a/c", "b/x", "d"}) t.Mkdir(d);
  t.File("a/file");
  ASSERT_EQ(symlink("/", (t.path() + "/a/link").c_str()), 0);
  ASSERT_EQ(symlink("/", (t.path() + "/a/b/c/link").c_str()), 0);
  const int root = open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  ParentDir parent;
  for (const char* host : {"a/b", "a/c", "d", "b/x", "a/b", "a/link", "a/file", "a/none",
                           "a/b/c", "a/b/c/d", "a/b/c/d/e", "a/b/c", "a/b/c/link/tmp",
                           "a/b/c/d/e/none", "a/b/c/link"}) {
    SCOPED_TRACE(host);
    const int want = OpenBeneath(root, host, O_RDONLY, true);
    const int got = parent.Open(root, host);
    ASSERT_EQ(got >= 0, want >= 0);
    if (got < 0) continue;
    struct stat a, b;
    ASSERT_EQ(fstat(got, &a), 0);
    ASSERT_EQ(fstat(want, &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    close(got);
    close(want);
  }
  close(root);
}

// A chain of `depth` directories of 200-character names below `top`; their host paths.
std::vector<std::string> MakeChain(const std::string& top, int depth) {
  const std::string name(200, 'n');
  std::vector<std::string> hosts;
  int dir = open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && dir >= 0; ++i) {
    mkdirat(dir, name.c_str(), 0755);
    const int next = openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(dir);
    dir = next;
    hosts.push_back(hosts.empty() ? name : hosts.back() + "/" + name);
  }
  if (dir >= 0) close(dir);
  return hosts;
}

// A walk down a chain of single directories opens each from the one above it, also where the
// path from the root is longer than the host takes (6,030 bytes here).
TEST(ParentDirOpen, OpensAChainLongerThanTheHostPathLimit) {
  TempDir t;
  const std::vector<std::string> hosts = MakeChain(t.path(), 30);
  const int root = open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  ParentDir parent;
  for (std::size_t i = 1; i < hosts.size(); ++i) {
    const int fd = parent.Open(root, hosts[i]);
    ASSERT_GE(fd, 0) << "depth " << i + 1 << ": " << std::strerror(errno);
    close(fd);
  }
  close(root);
}

// A walk that goes from chain to chain level by level (as a breadth-first walk of several
// chains does) opens each directory, also with more chains than directories held, where the
// one held for another chain must not serve; and holds no more than its share.
TEST(ParentDirOpen, WalksSeveralChainsInTurn) {
  TempDir t;
  for (std::size_t chains : {std::size_t(3), ParentDir::kMostHeld + 5}) {
    std::vector<std::vector<std::string>> hosts;
    for (std::size_t c = 0; c < chains; ++c) {
      const std::string top = "c" + std::to_string(chains) + "_" + std::to_string(c);
      t.Mkdir(top);
      std::vector<std::string> chain = MakeChain(t.path() + "/" + top, 12);
      for (std::string& h : chain) h = top + "/" + h;
      hosts.push_back(std::move(chain));
    }
    const int root = open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    const int before = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(before);
    {
      ParentDir parent;
      for (std::size_t depth = 0; depth < hosts[0].size(); ++depth) {
        for (std::size_t c = 0; c < chains; ++c) {
          const std::string& host = hosts[c][depth];
          const int fd = parent.Open(root, host);
          ASSERT_GE(fd, 0) << host << ": " << std::strerror(errno);
          struct stat got, want;
          ASSERT_EQ(fstat(fd, &got), 0);
          ASSERT_EQ(fstatat(root, host.c_str(), &want, AT_SYMLINK_NOFOLLOW), 0);
          EXPECT_EQ(got.st_ino, want.st_ino) << host;
          close(fd);
        }
      }
      // The lowest free descriptor shows how many are held.
      const int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
      EXPECT_LE(spare - before, static_cast<int>(ParentDir::kMostHeld));
      close(spare);
    }
    close(root);
  }
}

// A walk down one chain for several levels (a worker reading ahead) keeps the place held for
// another chain, whose path from the root is past the host's limit by then: with two places
// held, both chains open to their ends walked in that mix.
TEST(ParentDirOpen, WalkDownOneChainKeepsTheOtherChainsPlace) {
  TempDir t;
  t.Mkdir("a");
  t.Mkdir("b");
  std::vector<std::string> a = MakeChain(t.path() + "/a", 30), b = MakeChain(t.path() + "/b", 30);
  for (std::string& h : a) h = "a/" + h;
  for (std::string& h : b) h = "b/" + h;
  const int root = open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  ParentDir parent(2);
  auto open = [&](const std::string& host) {
    const int fd = parent.Open(root, host);
    EXPECT_GE(fd, 0) << host.size() << " bytes: " << std::strerror(errno);
    if (fd >= 0) close(fd);
  };
  std::size_t inB = 0;
  for (; inB < 24; ++inB) open(b[inB]);
  for (std::size_t inA = 0; inA < a.size(); ++inA) {
    open(a[inA]);
    if (inA % 3 == 2 && inB < b.size()) open(b[inB++]);
  }
  close(root);
}

// Out of descriptors deep in such a chain, the open fails as out of descriptors (not as a path
// too long, which the way from the root would say), so that the caller makes room and asks
// again; then it opens.
TEST(ParentDirOpen, OutOfDescriptorsSaysSoAndOpensWhenThereIsRoom) {
  TempDir t;
  const std::vector<std::string> hosts = MakeChain(t.path(), 25);
  auto deepOpen = [&] {
    const int root = open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ParentDir parent;
    for (std::size_t i = 1; i + 1 < hosts.size(); ++i) close(parent.Open(root, hosts[i]));
    // No descriptor free: the lowest free number is the limit.
    const int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = static_cast<rlim_t>(spare);
    close(spare);
    setrlimit(RLIMIT_NOFILE, &lim);
    if (parent.Open(root, hosts.back()) >= 0) std::_Exit(8);
    if (errno != EMFILE) std::_Exit(9);
    lim.rlim_cur += 4;
    setrlimit(RLIMIT_NOFILE, &lim);
    std::_Exit(parent.Open(root, hosts.back()) >= 0 ? 7 : 10);
  };
  EXPECT_EXIT(deepOpen(), ::testing::ExitedWithCode(7), "");
}

// A directory mounted on after its parent's listing saw it is a mount point when it is opened,
// through the held parent and from the root alike; a bind mount of the drive's own file system
// is read, as its status shows it.
TEST(OpenListed, AMountMadeSinceTheListingIsNotEntered) {
  TempDir t;
  t.Mkdir("a/m");
  t.Mkdir("a/bind");
  t.File("a/b/x");
  const std::string a = t.path() + "/a";
  auto listedOf = [](const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return ListedStatus{st.st_dev, st.st_ino, st.st_mtim.tv_sec};
  };
  const ListedStatus m = listedOf(a + "/m"), bind = listedOf(a + "/bind");
  const pid_t pid = fork();
  if (pid == 0) {
    // A mount namespace of its own, so that nothing outside the child sees the mounts.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", (a + "/m").c_str(), "tmpfs", 0, nullptr) != 0 ||
        mount((a + "/b").c_str(), (a + "/bind").c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(77);
    const int root = open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat rootSt {};
    fstat(root, &rootSt);
    for (int way = 0; way < 2; ++way) {
      ParentDir parent;
      ParentDir* through = way == 1 ? &parent : nullptr;
      struct stat st {};
      int fd = -1;
      if (OpenListed(root, rootSt.st_dev, "a/m", m, st, fd, through) != Opened::MountPoint)
        _exit(10 + way);
      if (OpenListed(root, rootSt.st_dev, "a/bind", bind, st, fd, through) != Opened::Read)
        _exit(20 + way);
      if (faccessat(fd, "x", F_OK, 0) != 0) _exit(30 + way);
      close(fd);
    }
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mounts in a namespace of its own here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10, 11: the mount entered; 20, 21: the bind mount not read";
}

// A batch closes every descriptor given to it, in runs of consecutive numbers and alone, by
// the time a full batch takes one more and by its flush, and none it was not given: those
// held in between stay open.
TEST(CloseBatch, ClosesWhatItWasGivenAndNothingElse) {
  auto isOpen = [](int fd) { return fcntl(fd, F_GETFD) != -1; };
  // All opened first, so that no number comes back while the test looks at it. Every
  // seventh is held by someone else, splitting the runs; the rest go in the batch.
  std::vector<int> given, held;
  for (int i = 0; i < 150; ++i) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    (i % 7 == 3 ? held : given).push_back(fd);
  }
  int last = -1;
  {
    CloseBatch batch;
    for (int fd : given) batch.Add(fd);
    // 130 given: two full batches closed on the way, the last ones still open.
    int stillOpen = 0;
    for (int fd : given) stillOpen += isOpen(fd);
    EXPECT_GT(stillOpen, 0);
    EXPECT_LT(stillOpen, static_cast<int>(given.size()));
    batch.Flush();
    for (int fd : given) EXPECT_FALSE(isOpen(fd)) << fd;
    for (int fd : held) EXPECT_TRUE(isOpen(fd)) << fd;
    // The destructor closes what was added after the flush.
    last = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(last, 0);
    batch.Add(last);
  }
  EXPECT_FALSE(isOpen(last));
  for (int fd : held) {
    EXPECT_TRUE(isOpen(fd)) << fd;
    close(fd);
  }
}

}  // namespace
}  // namespace talveno::testing
