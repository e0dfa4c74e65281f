// The DOS facade over host directories: the drive table, each drive's current directory and
// the host working directory that follows it, the start-up directory, and the DOS calls, each
// handed to the unit that does its job (see hostdos.h).
#include "platform/hostdos.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/config_io.h"
#include "platform/dir_search.h"
#include "platform/dos_names.h"
#include "platform/fd.h"
#include "platform/host_errors.h"
#include "platform/open_beneath.h"
#include "platform/path_walk.h"
#include "platform/scan_listings.h"

namespace talveno {

namespace {

using dosnames::ApplyParts;
using dosnames::DosPath;
using dosnames::SplitPath;

// Host directory `root` is `path` or holds it.
bool Holds(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// The absolute host path `path` names, links resolved; empty when it names nothing.
std::string Canonical(const std::string& path) {
  if (path.empty()) return {};
  char* c = ::realpath(path.c_str(), nullptr);
  if (!c) return {};
  std::string out(c);
  std::free(c);
  return out;
}

}  // namespace

unsigned ScanThreadsOf(const char* text) {
  // Digits only: strtoul would take "-1" as the largest number.
  if (text && std::isdigit(static_cast<unsigned char>(*text))) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (end && *end == '\0' && n >= 1) return static_cast<unsigned>(std::min(n, 256ul));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

void ReserveDescriptorTable() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur < 2) return;
  const int top = static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 1024)) - 1;
  // A copy of a standard descriptor at the top makes the table that large; the copy goes.
  for (int from = 0; from < 3; ++from) {
    const int fd = fcntl(from, F_DUPFD_CLOEXEC, top);
    if (fd >= 0) {
      close(fd);
      return;
    }
  }
}

struct HostDos::Impl {
  std::array<HostDrive, 26> drives;
  int current = -1;
  std::string workingDir;
  // The start-up directory: its drive, its DOS path and the host directory it is, for the
  // configuration file.
  int startDrive = -1;
  std::vector<std::string> startDos;
  std::string startHost;
  // The configuration file's host path where the user named one; empty: the start-up
  // directory's talveno.cfg.
  std::string configHost;
  DosError last;
  NameCache tables;  // outside a scan
  unsigned tempCounter = 0;  // numbers the temporary files of saves
  // Between ScanBegin and ScanEnd: the scan's listings and read-ahead. Declared after the
  // drives, so it goes first.
  ScanListings scan;
  DirSearch searches{drives, tables, scan, last};
  // What the last scan left is freed before everything else goes.
  ~Impl() { scan.WaitForReleased(); }

  bool HasRoot(int d) const { return d >= 0 && d < 26 && !drives[d].root.empty(); }
  bool Fail(DosError e) {
    last = e;
    return false;
  }

  // The drive a path text names and its directory components, "." and ".." applied.
  // False with the error set when the drive has no root or the path climbs above it.
  bool Locate(const DosPath& p, int& d, std::vector<std::string>& full) {
    d = p.drive < 0 ? current : p.drive;
    if (!HasRoot(d)) return Fail(kInvalidDrive);
    full.clear();
    if (!p.absolute) {
      if (!drives[d].dirKnown) return Fail(drives[d].dirError);
      full = drives[d].dos;
    }
    full.reserve(full.size() + p.parts.size());
    if (!ApplyParts(full, p.parts)) return Fail(kPathNotFound);
    return true;
  }

  Impl(std::map<char, std::string> roots, const std::string& wd) {
    for (const auto& [letter, path] : roots) {
      char c = dosnames::Fold(letter);
      if (c < 'A' || c > 'Z') continue;
      std::string canon = Canonical(path);
      if (canon.empty()) continue;
      Fd fd(::open(canon.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      struct stat st;
      if (!fd || fstat(fd.get(), &st) != 0) continue;
      HostDrive& drv = drives[c - 'A'];
      drv.root = canon;
      drv.rootFd = std::move(fd);
      drv.rootDev = st.st_dev;
    }
    workingDir = Canonical(wd);
    if (workingDir.empty()) workingDir = wd;
    std::size_t deepest = 0;
    for (int d = 0; d < 26; ++d) {
      const std::string& root = drives[d].root;
      if (!root.empty() && Holds(root, workingDir) && (current < 0 || root.size() > deepest)) {
        current = d;
        deepest = root.size();
      }
    }
    if (current < 0) {
      // No root holds the working directory: the lowest drive that has one, at its root.
      for (int d = 0; d < 26 && current < 0; ++d)
        if (HasRoot(d)) current = d;
      startDrive = current;
    } else {
      std::string rest = drives[current].root == "/" ? workingDir : workingDir.substr(deepest);
      FindStartDir(drives[current], tables, rest);
      if (drives[current].dirKnown) {
        startDrive = current;
        startDos = drives[current].dos;
        startHost = drives[current].host;
      }
    }
  }

  // Makes the host working directory follow drive `d`'s current directory: the host directory
  // it was made, never another that its DOS name gives now.
  void FollowDrive(int d) {
    HostDrive& drv = drives[d];
    if (!drv.dirKnown) {
      if (::chdir(workingDir.c_str()) != 0) { /* stays where it is */ }
      return;
    }
    Fd fd(OpenBound(drv, drv.host));
    if (!fd) {  // gone since: back to the root, as a vanished directory leaves nothing else
      drv.dos.clear();
      drv.host.clear();
      fd = Fd(OpenBound(drv, drv.host));
    }
    if (fd && fchdir(fd.get()) != 0) { /* stays where it is */ }
  }

  void ScanBegin() {
    ScanEnd();
    tables.Release();
    scan.Begin();
  }

  void ScanEnd() {
    scan.End(searches.TakeSpare());  // the spare search may hold the snapshot
  }

  // Readies the scan's listings for a search on drive `d`: the scan's first search makes `d`
  // the scanned drive (its root followed, its known directories cleared, the pool started);
  // the listings start afresh where the known directories were numbered afresh. True when the
  // scan keeps the listings of `d`.
  bool ReadyScanFor(int d) {
    if (scan.Unclaimed()) {
      FollowRoot(d);
      scan.Claim(d, drives[d].known, drives[d].rootFd.get(), drives[d].rootDev);
    }
    return scan.SyncWith(d);
  }

  // The directory a drive's root names may have been replaced, or mounted over, since it was
  // opened: a scan reads the one it names now, as a re-read of a changed disk reads the new
  // disk. The path was resolved at the start and is opened again following no link. Where it
  // names nothing, or leads through a link now, the drive stays the directory held: moved, it
  // lists as it is; deleted, as empty.
  void FollowRoot(int d) {
    HostDrive& drv = drives[d];
    if (drv.root.empty()) return;
    Fd now(OpenWithoutLinks(drv.root));
    struct stat st, held;
    if (!now || fstat(now.get(), &st) != 0) return;
    if (fstat(drv.rootFd.get(), &held) == 0 && held.st_dev == st.st_dev &&
        held.st_ino == st.st_ino)
      return;
    // The pool of the scan before may still be finishing a read beneath the old root.
    scan.WaitForReleased();
    drv.rootFd = std::move(now);
    drv.rootDev = st.st_dev;
  }

  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) {
    rec.search.reset();
    bool found = false;
    if (scan.active && searches.ScanSearch(spec, attr, rec, found)) return found;
    DosPath p = SplitPath(spec);
    std::string_view mask;
    if (!p.trailingSeparator && !p.parts.empty()) {
      mask = p.parts.back();
      p.parts.pop_back();
    }
    int d;
    std::vector<std::string> dir;
    if (!Locate(p, d, dir)) return false;
    const bool scanning = ReadyScanFor(d);
    return searches.Find(d, scanning, dir, mask, attr, rec);
  }

  bool FindNext(FindRecord& rec) { return searches.Next(rec); }

  bool CurrentDir(int drive, std::string& dir) {
    int d = drive == 0 ? current : drive - 1;
    if (!HasRoot(d)) return Fail(kInvalidDrive);
    if (!drives[d].dirKnown) return Fail(drives[d].dirError);
    dir.clear();
    for (const std::string& part : drives[d].dos) {
      if (!dir.empty()) dir += '\\';
      dir += part;
    }
    return true;
  }

  bool Capacity(int drive, double& bytes) {
    if (!HasRoot(drive)) return Fail(kInvalidDrive);
    struct statvfs vfs;
    if (fstatvfs(drives[drive].rootFd.get(), &vfs) != 0) return Fail(ErrorOf(errno));
    bytes = static_cast<double>(vfs.f_blocks) * static_cast<double>(vfs.f_frsize);
    return true;
  }

  bool SetCurrentDrive(int drive) {
    if (!HasRoot(drive)) return Fail(kInvalidDrive);
    current = drive;
    FollowDrive(drive);
    return true;
  }

  bool ChangeDir(std::string_view path) {
    DosPath p = SplitPath(path);
    if (!p.absolute && p.parts.empty()) {
      if (p.drive >= 0 && !HasRoot(p.drive)) return Fail(kInvalidDrive);
      return Fail(kPathNotFound);
    }
    int d;
    std::vector<std::string> dir;
    if (!Locate(p, d, dir)) return false;
    Walk w = OpenDir(drives[d], tables, dir, false);
    if (w.missing || w.err == ENOENT) return Fail(kPathNotFound);
    if (w.err) return Fail(ErrorOf(w.err));
    if (d == current && fchdir(w.fd.get()) != 0) return Fail(ErrorOf(errno));
    HostDrive& drv = drives[d];
    drv.dos = std::move(w.dos);
    drv.host = std::move(w.host);
    drv.dirKnown = true;
    return true;
  }

  // The current drive has no root, or its directory is the start-up one that has no DOS path:
  // commands start in the host working directory of the start.
  bool AtWorkingDir() const { return !HasRoot(current) || !drives[current].dirKnown; }

  std::string HostCurrentDir() const {
    if (AtWorkingDir()) return workingDir;
    const HostDrive& drv = drives[current];
    return drv.host.empty() ? drv.root : JoinHost(drv.root, drv.host);
  }

  // Opened as the working directory follows it: the host directory it was made.
  int OpenHostCurrentDir() {
    if (AtWorkingDir()) return ::open(workingDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return OpenBound(drives[current], drives[current].host);
  }

  // FileDir's failure for a drive without a root.
  static constexpr int kNoDrive = -1;

  // The directory of the file at DOS path `path`, opened as a path only, into `w`, and the
  // file's DOS name. With `config`, the start-up directory is the host directory the program
  // started in, whatever its DOS name gives now. 0, else an errno (ENOENT: no such path on the
  // way; EISDIR: the path names a directory) or kNoDrive.
  int FileDir(std::string_view path, bool config, Walk& w, std::string& name) {
    DosPath p = SplitPath(path);
    int d;
    std::vector<std::string> full;
    if (!Locate(p, d, full)) return HasRoot(d) ? ENOENT : kNoDrive;
    if (full.empty()) return EISDIR;  // the root
    if (p.trailingSeparator) return OpenDir(drives[d], tables, full, false).fd ? EISDIR : ENOENT;
    name = std::move(full.back());
    full.pop_back();
    if (config && d == startDrive && full == startDos) {
      w.fd = Fd(OpenBound(drives[d], startHost, O_PATH, w.st));
      return w.fd ? 0 : errno;
    }
    w = OpenDir(drives[d], tables, full, false);
    return w.missing ? ENOENT : w.err;
  }

  int ReadFile(std::string_view path, std::size_t maxBytes, std::string& bytes, bool config) {
    bytes.clear();
    if (config && !configHost.empty()) {
      return ReadHostFile(configHost, maxBytes, bytes);
    }
    Walk w;
    std::string name;
    if (const int err = FileDir(path, config, w, name); err != 0) {
      if (err == kNoDrive) return trapcode::PathNotFound;
      if (err == EISDIR) return trapcode::PathFileAccess;
      return TrapOnTheWay(err);
    }
    std::string host, canon;
    int err = 0;
    switch (tables.LookUp(w.fd.get(), w.st, name, host, canon, err)) {
      case Look::Found: break;
      case Look::Missing: case Look::Vanished: return trapcode::FileNotFound;
      case Look::Failed: return TrapOnTheWay(err);
    }
    // The configuration file is the one name read through a symbolic link.
    Fd f(openat(w.fd.get(), host.c_str(),
                O_RDONLY | (config ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return ReadOpened(f, maxBytes, bytes);
  }

  bool ReplaceFile(std::string_view path, std::string_view bytes, std::string& why, bool config) {
    if (config && !configHost.empty())
      return Saved(configHost, ReplaceHostFile(configHost, bytes, tempCounter), why);
    const std::string shown(dosnames::UpToNul(path));
    Walk w;
    std::string name;
    if (const int err = FileDir(path, config, w, name); err != 0) {
      if (err == kNoDrive) {
        why = "cannot write " + shown + ": invalid drive";
        return false;
      }
      return WriteFailed(shown, err, why);
    }
    std::string host, canon;
    int err = 0;
    switch (tables.LookUp(w.fd.get(), w.st, name, host, canon, err)) {
      case Look::Found: break;
      case Look::Missing: case Look::Vanished:
        // A new file takes the name as given, which must be a name DOS could list as itself.
        if (!dosnames::IsKeptName(name)) return WriteFailed(shown, EINVAL, why);
        host = name;
        break;
      case Look::Failed: return WriteFailed(shown, err, why);
    }
    if (config) {
      if (const int e = FollowLinks(w.fd, host); e != 0) return WriteFailed(shown, e, why);
    }
    return Saved(shown, ReplaceAt(w.fd.get(), host, bytes, tempCounter), why);
  }

  // A save's answer from the errno of its failure (0: none): false with `why` the report.
  static bool Saved(const std::string& shown, int err, std::string& why) {
    return err == 0 || WriteFailed(shown, err, why);
  }

};

HostDos::HostDos(std::map<char, std::string> roots, std::string workingDir)
    : impl_(std::make_unique<Impl>(std::move(roots), workingDir)) {}
HostDos::~HostDos() = default;  // the Impl stops and joins a read-ahead pool first

void HostDos::ScanBegin() { impl_->ScanBegin(); }
void HostDos::ScanEnd() { impl_->ScanEnd(); }
bool HostDos::FilesOf(std::string_view spec, int attr, DirFiles& out) {
  return impl_->scan.FilesOf(spec, attr, out);
}
bool HostDos::SubDirsOf(std::string_view spec, int attr, DirSubDirs& out) {
  return impl_->scan.active && impl_->searches.SubDirsOf(spec, attr, out);
}
void HostDos::ScanFiles(std::string_view tail, int attr) { impl_->scan.KeepFilesFor(tail, attr); }
void HostDos::SetScanThreads(unsigned threads) { impl_->scan.threads = threads; }
void HostDos::SetReadAheadWindow(std::size_t directories) {
  impl_->scan.window = directories ? directories : kReadAheadWindow;
}
void HostDos::SetKeptEntriesLimit(std::size_t entries) { impl_->scan.plainMost = entries; }

std::unique_ptr<HostDos> HostDos::FromEnvironment() {
  std::map<char, std::string> roots;
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string var = std::string("TALVENO_DRIVE_") + c;
    const char* v = std::getenv(var.c_str());
    if (v && *v) roots[c] = v;
  }
  std::string wd;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    wd = cwd;
    std::free(cwd);
  }
  if (roots.empty() && !wd.empty()) roots['C'] = wd;
  auto dos = std::make_unique<HostDos>(std::move(roots), wd);
  // Taken from the working directory of the start, as the program's own moves with the drives.
  if (const char* cfg = std::getenv("TALVENO_CONFIG"); cfg && *cfg)
    dos->SetConfigFile(cfg[0] == '/' || wd.empty() ? std::string(cfg) : JoinHost(wd, cfg));
  return dos;
}

bool HostDos::FindFirst(std::string_view spec, int attr, FindRecord& rec) {
  return impl_->FindFirst(spec, attr, rec);
}
bool HostDos::FindNext(FindRecord& rec) { return impl_->FindNext(rec); }
DosError HostDos::ExtendedError() const { return impl_->last; }
bool HostDos::CurrentDrive(int& drive) {
  if (impl_->current < 0) return impl_->Fail(kInvalidDrive);
  drive = impl_->current;
  return true;
}
bool HostDos::CurrentDir(int drive, std::string& dir) { return impl_->CurrentDir(drive, dir); }
bool HostDos::Capacity(int drive, double& bytes) { return impl_->Capacity(drive, bytes); }
bool HostDos::SetCurrentDrive(int drive) { return impl_->SetCurrentDrive(drive); }
bool HostDos::ChangeDir(std::string_view path) { return impl_->ChangeDir(path); }
std::string HostDos::HostCurrentDir() { return impl_->HostCurrentDir(); }
int HostDos::OpenHostCurrentDir() { return impl_->OpenHostCurrentDir(); }
int HostDos::ReadFile(std::string_view path, std::size_t maxBytes, std::string& bytes) {
  return impl_->ReadFile(path, maxBytes, bytes, false);
}
bool HostDos::ReplaceFile(std::string_view path, std::string_view bytes, std::string& why) {
  return impl_->ReplaceFile(path, bytes, why, false);
}
void HostDos::SetConfigFile(std::string hostPath) { impl_->configHost = std::move(hostPath); }
std::string HostDos::ConfigFileName(std::string_view path) {
  return impl_->configHost.empty() ? std::string(path) : impl_->configHost;
}
int HostDos::ReadConfigFile(std::string_view path, std::size_t maxBytes, std::string& bytes) {
  return impl_->ReadFile(path, maxBytes, bytes, true);
}
bool HostDos::ReplaceConfigFile(std::string_view path, std::string_view bytes, std::string& why) {
  return impl_->ReplaceFile(path, bytes, why, true);
}

}  // namespace talveno
