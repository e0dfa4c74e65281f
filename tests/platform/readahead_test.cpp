// The scan over the host DOS layer with its kept listings and its read-ahead pool gives what
// plain reads give: the same directory table column for column and the same screen, on
// generated trees of several shapes and masks, with one thread and with several; a re-read
// sees what changed; an end in the middle of a scan stops the pool.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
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
#include "platform/dos_listing.h"
#include "platform/dos_names.h"
#include "platform/hostdos.h"
#include "platform/readahead.h"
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

// The thread count with no thread of the test's own running, after one made here has gone:
// under ThreadSanitizer the first thread a process makes starts one of the sanitizer's, which
// stays, so it is in this count and in every count after.
int ThreadCountAtRest() {
  pid_t tid = 0;
  std::thread([&tid] { tid = static_cast<pid_t>(::syscall(SYS_gettid)); }).join();
  // A joined thread may still be listed for a moment while the kernel ends it.
  const fs::path task = "/proc/self/task/" + std::to_string(tid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::exists(task) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ThreadCount();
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

// Down a chain queued one level at a time, the workers read the levels below ahead of their
// queueing, and go on down as the levels read are taken when they may hold fewer reads ahead
// than the chain has levels; whichever way a level was read, its read names its
// sub-directory by its host name, and the next level queued by that name below the level's
// path reads the directory beneath.
TEST(ReadAheadPool, ReadsAheadNameTheirSubDirectories) {
  TempDir t;
  auto level = [](std::size_t i) { return (i % 2 ? "long name " : "s") + std::to_string(i); };
  std::string chain = "c";
  for (std::size_t i = 0; i < 40; ++i) {
    t.File(chain + "/f", static_cast<long long>(i));
    chain += "/" + level(i);
  }
  for (int k = 0; k < 4; ++k) t.Mkdir("d" + std::to_string(k));
  const int rootFd = open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(rootFd, 0);
  struct stat rootSt;
  ASSERT_EQ(fstat(rootFd, &rootSt), 0);
  // Workers and window: reads ahead held up to 64, more than the chain's levels, and up to 4.
  for (const auto& [threads, window] :
       {std::pair{4u, std::size_t{64}}, std::pair{2u, std::size_t{4}}}) {
    SCOPED_TRACE(::testing::Message() << threads << " workers, window " << window);
    ReadAhead pool(threads, window, rootFd, rootSt.st_dev);
    // Directories queued before the chain, the first taken at once: the workers read the
    // others and the chain's top, and walk on down the chain while the test waits.
    for (int k = 0; k < 4; ++k) pool.Add("d" + std::to_string(k), rootSt.st_mtim.tv_sec);
    std::size_t job = pool.Add("c", rootSt.st_mtim.tv_sec);
    ASSERT_TRUE(pool.Take(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string host = "c";
    for (std::size_t i = 0; i < 39; ++i) {
      std::unique_ptr<ReadAhead::Result> r = pool.Take(job);
      ASSERT_TRUE(r) << host;
      ASSERT_EQ(r->kind, ReadAhead::Result::Read) << host;
      const std::vector<DirRead::SubDir>& subdirs = r->SubDirs();
      const std::vector<std::string>& hosts = r->SubDirHosts();
      ASSERT_EQ(subdirs.size(), 1u) << host;
      ASSERT_EQ(hosts.size(), 1u) << host;
      EXPECT_EQ(r->host, host);
      EXPECT_EQ(hosts[0], level(i));
      host += "/" + level(i);
      job = pool.Add(host, r->st.mtim.tv_sec, subdirs[0].status);
    }
  }
  close(rootFd);
}

// Siblings queued in a row are read by one worker in turn: each is read as its own, in queue
// order, and a stop in the middle of such a run leaves the rest to the taker, which still
// gets every read, also of a job it waited on further along the run.
TEST(ReadAheadPool, SiblingsReadTogetherEachGoToTheirJob) {
  TempDir t;
  constexpr int kSiblings = 40;
  for (int k = 0; k < kSiblings; ++k)
    t.File("p/s" + std::to_string(k) + "/f" + std::to_string(k), k + 1);
  const int rootFd = open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(rootFd, 0);
  struct stat rootSt;
  ASSERT_EQ(fstat(rootFd, &rootSt), 0);
  for (const unsigned threads : {1u, 3u}) {
    for (const bool stopEarly : {false, true}) {
      SCOPED_TRACE(::testing::Message() << threads << " workers, stop early " << stopEarly);
      ReadAhead pool(threads, 64, rootFd, rootSt.st_dev);
      auto dir = std::make_shared<const std::string>("p");
      for (int k = 0; k < kSiblings; ++k)
        pool.Add(dir, "s" + std::to_string(k), rootSt.st_mtim.tv_sec);
      // After the stop, every other sibling: the taker waits on a job further along a run.
      for (int k = 0; k < kSiblings; k += stopEarly && k >= 2 ? 2 : 1) {
        if (stopEarly && k == 2) pool.RequestStop();
        std::unique_ptr<ReadAhead::Result> r = pool.Take(k);
        ASSERT_TRUE(r) << k;
        ASSERT_EQ(r->kind, ReadAhead::Result::Read) << k;
        EXPECT_EQ(r->host, "p/s" + std::to_string(k));
        // Its own file, by name and size, and no sibling's.
        const std::string file = "f" + std::to_string(k);
        int files = 0;
        for (std::size_t e = 0; e < r->RecordCount(); ++e) {
          const CompactEntry& rec = r->Records()[e];
          if (rec.Name() == "." || rec.Name() == "..") continue;
          ++files;
          EXPECT_EQ(rec.Name(), file);
          EXPECT_EQ(rec.Size(), static_cast<std::uint64_t>(k + 1));
        }
        EXPECT_EQ(files, 1) << k;
      }
    }
  }
  close(rootFd);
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
  const int threads = ThreadCountAtRest();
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

}  // namespace
}  // namespace talveno::testing
