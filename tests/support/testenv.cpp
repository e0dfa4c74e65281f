/*
 * Provides the shared test fixtures: a temporary host directory tree that cleans up after itself,
 * and a program state wired to test doubles. A test builds a TestEnv, calls Prepare to create the
 * tables, drives the program through Run and then reads the result back from the screen rows.
 */
#include "support/testenv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "control/startup.h"

namespace talveno::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "talveno-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in this buffer, so tmpl holds the real path afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Errors go into ec because an exception leaving a destructor would end the test program.
  std::error_code ec;
  // Make everything writable again so that removal cannot fail on a read-only directory.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Each directory gets its permissions before the iterator descends into it. Symbolic links are
    // skipped, since the change would otherwise reach their target, possibly outside this tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::Mkdir(const std::string& rel) const {
  fs::path p = fs::path(path_) / rel;
  fs::create_directories(p);
  return p.string();
}

std::string TempDir::File(const std::string& rel, long long size) const {
  fs::path p = fs::path(path_) / rel;
  fs::create_directories(p.parent_path());
  int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + p.string());
  // ftruncate extends the file without writing data; size 0 keeps the empty file that open made.
  if (size > 0 && ::ftruncate(fd, size) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot size " + p.string());
  }
  ::close(fd);
  return p.string();
}

// The state is built from *dos, so dos must stay declared before s in the class: members are
// initialised in declaration order.
TestEnv::TestEnv(std::unique_ptr<Dos> d)
    : dos(d ? std::move(d) : std::make_unique<NullDos>()),
      s(Services{screen, keys, clock, *dos, interp}) {}

void TestEnv::Prepare(int maxNbFiles, int maxNbPaths) { PrepareTables(s, maxNbFiles, maxNbPaths); }

void PrepareTables(State& s, int maxNbFiles, int maxNbPaths) {
  s.CurrentModule = "TALVENO";
  CreateFixedTables(s);
  ReadData(s);
  // Set after ReadData and before CreateSizedTables, so that step sees the caller's limits.
  s.MaxNbFiles = maxNbFiles;
  s.MaxNbPaths = maxNbPaths;
  CreateSizedTables(s);
  s.StartDrvNb = 2;
  s.StartDrv = "C:";
  s.StartDir = "\\";
  s.StartPath = "C:\\";
  s.SortCriterion = 1;
  s.FileMask = s.DirMask;
  s.SlcdDrv = s.StartDrv;
}

int TestEnv::Run(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProgramEnd& end) {
    return end.code;
  }
  return -1;
}

std::string TestEnv::ListNames() const {
  std::string out;
  for (int row = 3; row <= 23; ++row) {
    // Rows blank in the first 12 columns are skipped, so an empty list gives an empty string.
    const std::string name = Trim(Row(row).substr(0, 12));
    if (!name.empty()) out += (out.empty() ? "" : " ") + name;
  }
  return out;
}

std::string TestEnv::TopMessage() const { return TrimRight(Row(1).substr(14, 40)); }

std::string TestEnv::BottomLine() const { return TrimRight(Row(25)); }

}  // namespace talveno::testing
