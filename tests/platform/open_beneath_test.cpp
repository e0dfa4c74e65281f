// Opening beneath a root never leaves it nor follows a link, with openat2 and without; through
// the parents held open it opens what the path from the root opens, down chains longer than
// the host's path limit and across several chains in turn, and says so when out of
// descriptors; a mount made since a listing saw the directory is not entered.
#include "platform/open_beneath.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testenv.h"

namespace talveno::testing {
namespace {

TEST(OpenBeneath, NeverLeavesTheRootNorFollowsALinkWithOrWithoutOpenat2) {
  TempDir t;
  t.Mkdir("root/a/b");
  t.Mkdir("outside");
  ASSERT_EQ(symlink("a", (t.path() + "/root/la").c_str()), 0);
  ASSERT_EQ(symlink("../outside", (t.path() + "/root/a/up").c_str()), 0);
  int root = open((t.path() + "/root").c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(root, 0);
  for (bool openat2 : {true, false}) {
    int fd = OpenBeneath(root, "a/b", O_RDONLY, openat2);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    for (const char* rel : {"la/b", "a/up", "a/../../outside", "../outside", "/a", "a/nosuch"}) {
      fd = OpenBeneath(root, rel, O_PATH, openat2);
      EXPECT_LT(fd, 0) << rel << (openat2 ? " with openat2" : " without");
      if (fd >= 0) close(fd);
    }
  }
  close(root);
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
      // The descriptors open on directories of the tree are those held.
      int held = 0;
      for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec).string().starts_with(t.path() + "/"))
          ++held;
      }
      EXPECT_LE(held, static_cast<int>(ParentDir::kMostHeld));
    }
    close(root);
  }
}

// A walk down one chain for several levels (a worker reading ahead) keeps the place held for
// another chain, whose path from the root is past the host's limit by then: with three places
// held (two for the chain walked down, one for the other), both chains open to their ends
// walked in that mix.
TEST(ParentDirOpen, WalkDownOneChainKeepsTheOtherChainsPlace) {
  TempDir t;
  t.Mkdir("a");
  t.Mkdir("b");
  std::vector<std::string> a = MakeChain(t.path() + "/a", 30), b = MakeChain(t.path() + "/b", 30);
  for (std::string& h : a) h = "a/" + h;
  for (std::string& h : b) h = "b/" + h;
  const int root = open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  ParentDir parent(3);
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

// Below a directory past the host's limit, the sub-directories of each of its sub-directories
// are read in turn (a breadth-first walk of a wide tree): the directory stays held while its
// sub-directories are, so that each opens from it.
TEST(ParentDirOpen, ADirectoryStaysHeldWhileItsSubDirectoriesAre) {
  TempDir t;
  const std::vector<std::string> chain = MakeChain(t.path(), 30);
  const std::string top = chain.back();
  std::vector<std::string> subs;
  int at = open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; i < chain.size() && at >= 0; ++i) {
    const int next = openat(at, chain.front().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(at);
    at = next;
  }
  ASSERT_GE(at, 0);
  for (int k = 0; k < 4; ++k) {
    const std::string p = "p" + std::to_string(k);
    ASSERT_EQ(mkdirat(at, p.c_str(), 0755), 0);
    ASSERT_EQ(mkdirat(at, (p + "/x").c_str(), 0755), 0);
    subs.push_back(top + "/" + p);
  }
  close(at);
  const int root = open(t.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  ParentDir parent(3);
  std::vector<std::string> order(chain.begin() + 1, chain.end());
  order.insert(order.end(), subs.begin(), subs.end());
  for (const std::string& s : subs) order.push_back(s + "/x");
  for (const std::string& host : order) {
    const int fd = parent.Open(root, host);
    EXPECT_GE(fd, 0) << host.size() << " bytes: " << std::strerror(errno);
    if (fd >= 0) close(fd);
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

}  // namespace
}  // namespace talveno::testing
