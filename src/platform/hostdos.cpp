#include "platform/hostdos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/close_batch.h"
#include "platform/config_io.h"
#include "platform/dos_listing.h"
#include "platform/dos_names.h"
#include "platform/dos_snapshot.h"
#include "platform/fd.h"
#include "platform/host_errors.h"
#include "platform/known_dirs.h"
#include "platform/open_beneath.h"
#include "platform/path_walk.h"
#include "platform/readahead.h"
#include "platform/scan_listings.h"

namespace talveno {

namespace {

using dosnames::ApplyParts;
using dosnames::DosPath;
using dosnames::SplitPath;

bool Holds(const std::string& root, const std::string& path) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::string Canonical(const std::string& path) {
  if (path.empty()) return {};
  char* c = ::realpath(path.c_str(), nullptr);
  if (!c) return {};
  std::string out(c);
  std::free(c);
  return out;
}

}  // namespace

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
    // The spare search may hold the snapshot.
    std::shared_ptr<HostSearch> spare;
    if (spareSearch && spareSearch.use_count() == 1) spare = std::move(spareSearch);
    scan.End(std::move(spare));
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

  // Answers from the read-ahead of known directory `node` of drive `d`; false when there is
  // none to take.
  bool AcceptAhead(int d, std::uint32_t node, std::string_view mask, int attr, FindRecord& rec,
                   bool& found) {
    std::unique_ptr<ReadAhead::Result> ahead;
    if (!AdmitsAll(mask, attr) || !scan.TakeAhead(node, ahead)) {
      if (ahead && scan.ahead) scan.ahead->Recycle(std::move(ahead));
      return false;
    }
    // The records a worker placed live in the pool's snapshot, held here while they are
    // looked at: the scan's caches may start afresh meanwhile, pool and snapshot. The rest
    // of such a read is made whole for Accept, and handed back to be freed with it.
    // Records a worker kept in the result itself go to the search as they are.
    std::shared_ptr<ListingSnapshot> placedIn;
    DirRead placed;
    if (ahead->placed || ahead->owned) {
      if (ahead->placed) placedIn = scan.ahead->Filled();
      placed.compact = true;
      placed.records = std::move(ahead->own);
      placed.subdirs = std::move(ahead->subdirs);
      placed.subdirHosts = std::move(ahead->subdirHosts);
    }
    DirRead& read = ahead->placed || ahead->owned || !ahead->read ? placed : *ahead->read;
    found = Accept(d, true, node, ahead->host, ahead->kind == ReadAhead::Result::MountPoint,
                   !ahead->listed, ahead->st.AsStat(), std::move(read), mask, attr, rec,
                   ahead->placed ? &ahead->records : nullptr, placedIn.get());
    // What the search gave back of its storage is freed with the rest, off this thread.
    ahead->own = std::move(placed.records);
    ahead->subdirs = std::move(placed.subdirs);
    ahead->subdirHosts = std::move(placed.subdirHosts);
    // What Accept left of the read is freed by the pool (when it is still there).
    if (scan.ahead) scan.ahead->Recycle(std::move(ahead));
    return true;
  }

  // A search during a scan of drive `d` for a directory named by plain components from the
  // root ("X:\A\B\mask"), as the walk names what the listings showed it: answered from the
  // snapshot or the read-ahead without taking the path apart into strings. False when the
  // search is not of that kind or not kept; the general way then answers it.
  bool ScanSearch(std::string_view spec, int attr, FindRecord& rec, bool& found) {
    int d;
    std::uint32_t node;
    std::string_view mask;
    if (!scan.ScanNode(spec, d, node, mask)) return false;
    return FromScan(d, node, mask, attr, rec, found) || ReadKnown(d, node, mask, attr, rec, found);
  }
  // Answers a search of known directory `node` of the scanned drive `d` from what the scan
  // keeps: its listing in the snapshot, else its read-ahead. False when it has neither.
  bool FromScan(int d, std::uint32_t node, std::string_view mask, int attr, FindRecord& rec,
                bool& found) {
    ListingSnapshot::Span span;
    if (scan.snap->Find(node, span)) {
      found = Serve(span, mask, attr, rec);
      return true;
    }
    return AcceptAhead(d, node, mask, attr, rec, found);
  }

  // Reads known directory `node` (not the root) of drive `d` during a scan, opened by its
  // host path as the general way opens a known directory first; false when that does not
  // open a directory, which the general way then looks into.
  bool ReadKnown(int d, std::uint32_t node, std::string_view mask, int attr, FindRecord& rec,
                 bool& found) {
    HostDrive& drv = drives[d];
    const std::string host = drv.known.HostPath(node);
    // The status the parent's listing saw, where this thread's scan keeps it.
    const ListedStatus listed = node < scan.listed.size() ? scan.listed[node] : ListedStatus();
    struct stat st;
    int fd;
    Opened opened =
        OpenListed(drv.rootFd.get(), drv.rootDev, host, listed, st, fd, &scan.parentDir);
    if (opened == Opened::Failed && (errno == EMFILE || errno == ENFILE)) {
      // The directories read lately are closed in batches: closed now, they make room.
      scan.closes.Flush();
      opened = OpenListed(drv.rootFd.get(), drv.rootDev, host, listed, st, fd, &scan.parentDir);
    }
    if (opened == Opened::Failed) return false;
    const bool mountPoint = opened == Opened::MountPoint;
    // One read's storage serves the next, as the scan reads a directory at a time here.
    DirRead& r = scan.spareRead;
    if (mountPoint) {
      ClearRead(r);
    } else {
      ReadHostDirectory(r, fd, st, false, mask, attr, AdmitsAll(mask, attr),
                        scan.ScanTime(drv.known.Parent(node)), nullptr, &scan.closes);
    }
    found = Accept(d, true, node, host, mountPoint, !listed.known(), st, std::move(r), mask, attr,
                   rec);
    if (r.records.capacity() > ScanListings::kKeptRead ||
        r.entries.capacity() > ScanListings::kKeptRead)
      r = DirRead();
    return true;
  }

  // A search object for a new search: the one of the last search when nothing holds it
  // any longer (searches run one at a time during a scan), so a scan does not allocate one
  // per directory listed.
  std::shared_ptr<HostSearch> spareSearch;
  // What the last scan left is freed before everything else goes.
  ~Impl() { scan.WaitForReleased(); }
  std::shared_ptr<HostSearch> NewSearch() {
    if (spareSearch && spareSearch.use_count() == 1) {
      HostSearch& s = *spareSearch;
      s.entries.clear();
      s.next = 0;
      s.records = false;
      s.snap.reset();
      s.own.clear();
      s.at = s.end = nullptr;
      s.all = false;
      s.mask.clear();
      s.attr = 0;
    } else {
      spareSearch = std::make_shared<HostSearch>();
    }
    return spareSearch;
  }

  // Starts a search of the records between `at` and `end` of `search`, filtered by `mask`
  // and `attr`: its first entry goes into `rec`, which then holds the search. False (no more
  // files) when the mask is empty or no entry passes.
  bool StartRecords(std::shared_ptr<HostSearch> search, std::string_view mask, int attr,
                    FindRecord& rec) {
    search->records = true;
    if (!dosnames::UpToNul(mask).empty()) {
      search->all = AdmitsAll(mask, attr);
      if (!search->all) {
        search->mask.assign(mask);
        search->attr = attr;
      }
      if (DeliverRecord(*search, rec)) {
        rec.search = std::move(search);
        return true;
      }
    }
    search->snap.reset();
    return Fail(kNoMoreFiles);
  }

  bool Serve(const ListingSnapshot::Span& span, std::string_view mask, int attr, FindRecord& rec) {
    std::shared_ptr<HostSearch> search = NewSearch();
    search->snap = scan.snap;
    search->at = span.first;
    search->end = span.first + span.count;
    return StartRecords(std::move(search), mask, attr, rec);
  }

  // Answers a search from a read of directory `node` (host path `host`) of drive `d`, or
  // from the fact that it is the mount point of another file system. During a scan a full
  // listing is kept, and the sub-directories it names are queued for reading ahead.
  // `scanning`: the scan keeps the listings of drive `d` (ReadyScanFor said so).
  // `freshStatus`: `st` is the directory's own status, not the one its parent's listing saw.
  // `placed`: the read's records, placed in snapshot `placedIn` by a filler of it.
  bool Accept(int d, bool scanning, std::uint32_t node, const std::string& host, bool mountPoint,
              bool freshStatus, const struct stat& st, DirRead&& r, std::string_view mask,
              int attr, FindRecord& rec, const ListingSnapshot::Span* placed = nullptr,
              const ListingSnapshot* placedIn = nullptr) {
    const bool keep = node != KnownDirs::kNone && AdmitsAll(mask, attr) && scanning;
    ListingSnapshot::Span span;
    if (mountPoint) {
      if (keep && scan.KeepEmpty(node, span)) return Serve(span, mask, attr, rec);
      return Fail(kNoMoreFiles);
    }
    // A scan keeps no name tables (its listings and the known directories serve its paths);
    // one kept from before is brought up to date, so that it still tells vanished names.
    // Only under a status of the directory's own: the table is keyed and stamped by it, and a
    // table left as it was is checked against a fresh status when it is next used.
    const bool storeNames = r.namesComplete && freshStatus &&
                            (!scan.active || tables.Holds(st));
    if (r.status != DirRead::Ok && storeNames) tables.Store(st, std::move(r.names));
    if (r.status == DirRead::Unreadable) {
      if (keep && scan.KeepEmpty(node, span)) return Serve(span, mask, attr, rec);
      return Fail(kNoMoreFiles);
    }
    if (r.status == DirRead::Failed) return Fail(ErrorOf(r.error));
    if (keep) {
      if (node >= scan.times.size()) scan.times.resize(std::size_t(node) + 1, kNoTime);
      scan.times[node] = st.st_mtim.tv_sec;
    }
    // The walk lists every sub-directory but "." and "..", in listing order.
    // `path`, when given, is the sub-directory's host path, joined already.
    // `listed`: the sub-directory's status as this listing saw it, when known.
    // Without a path, the sub-directories queued share one copy of this directory's.
    std::shared_ptr<const std::string> queuedIn;
    auto known = [&](std::string_view dos, std::string_view hostName, std::string* path,
                     const ListedStatus& listed) {
      const std::uint32_t child = drives[d].known.Add(node, dos, hostName);
      if (!keep || child == KnownDirs::kNone || dos.empty() || dos[0] == '.') return;
      if (scan.ahead) {
        if (!path && !queuedIn) queuedIn = std::make_shared<const std::string>(host);
        scan.QueueAhead(child, queuedIn, hostName, path, st.st_mtim.tv_sec, listed);
      } else if (listed.known()) {  // for ReadKnown
        if (child >= scan.listed.size()) scan.listed.resize(std::size_t(child) + 1);
        scan.listed[child] = listed;
      }
    };
    const CompactEntry* records = placed ? placed->first : r.records.data();
    const std::size_t recordCount = placed ? placed->count : r.records.size();
    if (r.compact) {
      const bool joined = r.subdirHosts.size() == r.subdirs.size();
      // A lone sub-directory keeps the path the read joined; several share this one's.
      const bool ownPath = joined && r.subdirs.size() == 1;
      for (std::size_t k = 0; k < r.subdirs.size(); ++k) {
        const DirRead::SubDir& sub = r.subdirs[k];
        // A joined path ends in the host name (a read ahead keeps no table for it).
        std::string_view hostName;
        if (joined) {
          hostName = r.subdirHosts[k];
          hostName.remove_prefix(hostName.rfind('/') + 1);  // npos + 1: the whole path
        } else {
          hostName = r.names.Host(sub.name);
        }
        known(records[sub.record].Name(), hostName, ownPath ? &r.subdirHosts[k] : nullptr,
              sub.status);
      }
    } else {
      for (const ListedEntry& e : r.entries)
        if (!e.host.empty()) known(e.name, e.host, nullptr, ListedStatus());
    }
    if (storeNames) tables.Store(st, std::move(r.names));  // after the host names above were used
    const bool current = keep && scan.generation == drives[d].known.Generation();
    if (r.compact) {
      // Files only: the result is kept, and this search is served from the read's own records.
      if (current && scan.filesOnly) scan.KeepFiles(node, records, recordCount);
      if (current && !scan.filesOnly &&
          (placed && placedIn == scan.snap.get() ? scan.snap->Adopt(node, *placed)
                                                 : scan.snap->Put(node, records, recordCount)) &&
          scan.snap->Find(node, span))
        return Serve(span, mask, attr, rec);
      if (recordCount == 0) return Fail(kNoMoreFiles);
      std::shared_ptr<HostSearch> search = NewSearch();
      if (placed) {
        search->own.assign(records, records + recordCount);
      } else {
        search->own.swap(r.records);  // the storage of the search before goes back with `r`
        r.records.clear();
      }
      search->at = search->own.data();
      search->end = search->at + search->own.size();
      return StartRecords(std::move(search), mask, attr, rec);
    }
    if (current && !scan.filesOnly && scan.snap->Put(node, r.entries) &&
        scan.snap->Find(node, span))
      return Serve(span, mask, attr, rec);
    if (r.entries.empty()) return Fail(kNoMoreFiles);
    std::shared_ptr<HostSearch> search = NewSearch();
    search->entries = std::move(r.entries);
    Deliver(*search, rec);
    rec.search = std::move(search);
    return true;
  }

  bool FindFirst(std::string_view spec, int attr, FindRecord& rec) {
    rec.search.reset();
    bool found = false;
    if (scan.active && ScanSearch(spec, attr, rec, found)) return found;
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
    if (scanning) {
      // A directory the scan listed already, or one read ahead: no trip to the disk.
      std::uint32_t node = KnownDirs::kRoot;
      if ((dir.empty() || drives[d].known.FindNode(dir, node)) &&
          FromScan(d, node, mask, attr, rec, found))
        return found;
    }
    Walk w = OpenDir(drives[d], tables, dir, true);
    if (scanning && (w.err == EMFILE || w.err == ENFILE)) {
      // The directories the scan read lately are closed in batches: closed now, they make room.
      scan.closes.Flush();
      w = OpenDir(drives[d], tables, dir, true);
    }
    if (w.missing) return Fail(kPathNotFound);
    if (w.err == ENOENT || w.err == EACCES || w.err == EPERM) return Fail(kNoMoreFiles);
    if (w.err) return Fail(ErrorOf(w.err));
    if (scanning && w.node != KnownDirs::kNone) {
      ListingSnapshot::Span span;
      if (scan.snap->Find(w.node, span)) return Serve(span, mask, attr, rec);
    }
    // The mount point of another file system is listed in its parent, and lists as empty.
    struct stat st = w.st;
    const bool mountPoint = w.st.st_dev != w.rootDev;
    DirRead r;
    // During a scan ".." takes the time the listing of the directory above saw.
    const std::int64_t parentTime =
        scanning && w.node != KnownDirs::kNone && w.node != KnownDirs::kRoot
            ? scan.ScanTime(drives[d].known.Parent(w.node))
            : kNoTime;
    // During a scan with a pool (the root's read, for one), the status calls of a large
    // directory are spread over it as a worker's read spreads them.
    Spreader spread;
    if (scanning && scan.ahead)
      spread = [pool = scan.ahead.get()](std::size_t n,
                                         const std::function<void(std::size_t, std::size_t)>& body) {
        pool->Spread(n, body);
      };
    if (!mountPoint)
      r = ReadHostDirectory(w.fd.Release(), st, dir.empty(), mask, attr,
                            scanning && AdmitsAll(mask, attr), parentTime,
                            spread ? &spread : nullptr);
    return Accept(d, scanning, w.node, w.host, mountPoint, true, st, std::move(r), mask, attr, rec);
  }

  bool FindNext(FindRecord& rec) {
    auto* s = static_cast<HostSearch*>(rec.search.get());
    if (s && s->records) {
      if (DeliverRecord(*s, rec)) return true;
      s->snap.reset();
    } else if (s && s->next < s->entries.size()) {
      Deliver(*s, rec);
      return true;
    }
    rec.search.reset();
    return Fail(kNoMoreFiles);
  }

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
    if (config && !configHost.empty()) return ReplaceHostFile(configHost, bytes, why, tempCounter);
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
    return ReplaceAt(w.fd.get(), host, bytes, shown, why, tempCounter);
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
void HostDos::ScanFiles(std::string_view tail, int attr) { impl_->scan.KeepFilesFor(tail, attr); }
void HostDos::SetScanThreads(unsigned threads) { impl_->scan.threads = threads; }
void HostDos::SetReadAheadWindow(std::size_t directories) {
  impl_->scan.window = directories ? directories : kReadAheadWindow;
}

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
