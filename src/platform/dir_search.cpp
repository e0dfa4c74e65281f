// Answering the searches of host directories: during a scan from the scan's listing of the
// directory or its read-ahead, else from a read of the host directory the path walk opened;
// keeping the listing during a scan and queueing the sub-directories it names; and handing
// out the entries of a search one at a time.
#include "platform/dir_search.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "platform/dos_names.h"
#include "platform/host_errors.h"
#include "platform/open_beneath.h"

namespace talveno {

DirSearch::DirSearch(std::array<HostDrive, 26>& drives, NameCache& tables, ScanListings& scan,
                     DosError& last)
    : drives_(drives), tables_(tables), scan_(scan), last_(last) {}

std::shared_ptr<HostSearch> DirSearch::TakeSpare() {
  std::shared_ptr<HostSearch> spare;
  if (spare_ && spare_.use_count() == 1) spare = std::move(spare_);
  return spare;
}

bool DirSearch::AcceptAhead(int d, std::uint32_t node, std::string_view mask, int attr,
                            FindRecord& rec, bool& found) {
  std::unique_ptr<ReadAhead::Result> ahead;
  if (!AdmitsAll(mask, attr) || !scan_.TakeAhead(node, ahead)) {
    if (ahead && scan_.ahead) scan_.ahead->Recycle(std::move(ahead));
    return false;
  }
  // The records a worker placed live in the pool's snapshot, held here while they are
  // looked at: the scan's caches may start afresh meanwhile, pool and snapshot. The rest
  // of such a read is made whole for Accept, and handed back to be freed with it.
  // Records a worker kept in the result itself go to the search as they are.
  std::shared_ptr<ListingSnapshot> placedIn;
  DirRead placed;
  if (ahead->Apart()) {
    if (ahead->placed) placedIn = scan_.ahead->Filled();
    placed.compact = true;
    placed.records = std::move(ahead->own);
    placed.subdirs = std::move(ahead->subdirs);
    placed.subdirHosts = std::move(ahead->subdirHosts);
  }
  DirRead& read = ahead->Apart() || !ahead->read ? placed : *ahead->read;
  // The path moves into the holder its sub-directories share, where one is queued.
  found = Accept(d, true,
                 Listing{node, ahead->host, ahead->kind == ReadAhead::Result::MountPoint,
                         !ahead->listed, ahead->st.AsStat(), read,
                         ahead->placed ? &ahead->records : nullptr, placedIn.get(),
                         ahead->counted ? &ahead->files : nullptr, &ahead->host},
                 mask, attr, rec);
  // What the search gave back of its storage is freed with the rest, off this thread.
  ahead->own = std::move(placed.records);
  ahead->subdirs = std::move(placed.subdirs);
  ahead->subdirHosts = std::move(placed.subdirHosts);
  // What Accept left of the read is freed by the pool (when it is still there).
  if (scan_.ahead) scan_.ahead->Recycle(std::move(ahead));
  return true;
}

bool DirSearch::ScanSearch(std::string_view spec, int attr, FindRecord& rec, bool& found) {
  int d;
  std::uint32_t node;
  std::string_view mask;
  if (!scan_.ScanNode(spec, d, node, mask)) return false;
  return FromScan(d, node, mask, attr, rec, found) || ReadKnown(d, node, mask, attr, rec, found);
}
bool DirSearch::FromScan(int d, std::uint32_t node, std::string_view mask, int attr,
                         FindRecord& rec, bool& found) {
  ListingSnapshot::Span span;
  if (scan_.snap->Find(node, span)) {
    found = Serve(span, mask, attr, rec);
    return true;
  }
  if (std::vector<ListedEntry> entries; scan_.TakePlain(node, mask, attr, entries)) {
    found = ServeEntries(std::move(entries), rec);
    return true;
  }
  return AcceptAhead(d, node, mask, attr, rec, found);
}

bool DirSearch::ReadKnown(int d, std::uint32_t node, std::string_view mask, int attr,
                          FindRecord& rec, bool& found) {
  HostDrive& drv = drives_[d];
  const std::string host = scan_.HostPathOf(node);
  // The status the parent's listing saw, where this thread's scan keeps it.
  const ListedStatus listed = node < scan_.listed.size() ? scan_.listed[node] : ListedStatus();
  struct stat st;
  int fd;
  Opened opened =
      OpenListed(drv.rootFd.get(), drv.rootDev, host, listed, st, fd, &scan_.parentDir);
  if (opened == Opened::Failed && (errno == EMFILE || errno == ENFILE)) {
    // The directories read lately are closed in batches: closed now, they make room.
    scan_.closes.Flush();
    opened = OpenListed(drv.rootFd.get(), drv.rootDev, host, listed, st, fd, &scan_.parentDir);
  }
  if (opened == Opened::Failed) return false;
  const bool mountPoint = opened == Opened::MountPoint;
  // One read's storage serves the next, as the scan reads a directory at a time here.
  DirRead& r = scan_.spareRead;
  if (mountPoint) {
    ClearRead(r);
  } else {
    ReadHostDirectory(r, fd, st, false, mask, attr, AdmitsAll(mask, attr),
                      scan_.ScanTime(drv.known.Parent(node)), nullptr, &scan_.closes);
    if (r.compact ? !r.subdirs.empty()
                  : std::any_of(r.entries.begin(), r.entries.end(),
                                [](const ListedEntry& e) { return !e.host.empty(); }))
      scan_.KeepHostPath(node, host);
  }
  found = Accept(d, true, Listing{node, host, mountPoint, !listed.known(), st, r}, mask, attr, rec);
  if (r.records.capacity() > ScanListings::kKeptRead ||
      r.entries.capacity() > ScanListings::kKeptRead)
    r = DirRead();
  return true;
}

std::shared_ptr<HostSearch> DirSearch::NewSearch() {
  if (spare_ && spare_.use_count() == 1) {
    spare_->Reset();
  } else {
    spare_ = std::make_shared<HostSearch>();
  }
  return spare_;
}

bool DirSearch::StartRecords(std::shared_ptr<HostSearch> search, std::string_view mask,
                             int attr, FindRecord& rec) {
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

bool DirSearch::Serve(const ListingSnapshot::Span& span, std::string_view mask, int attr,
                      FindRecord& rec) {
  std::shared_ptr<HostSearch> search = NewSearch();
  search->snap = scan_.snap;
  search->at = span.first;
  search->end = span.first + span.count;
  return StartRecords(std::move(search), mask, attr, rec);
}

bool DirSearch::Accept(int d, bool scanning, const Listing& listing, std::string_view mask,
                       int attr, FindRecord& rec) {
  const std::uint32_t node = listing.node;
  const std::string& host = listing.host;
  const struct stat& st = listing.st;
  DirRead& r = listing.read;
  const ListingSnapshot::Span* placed = listing.placed;
  const ListingSnapshot* placedIn = listing.placedIn;
  const bool keep = node != KnownDirs::kNone && AdmitsAll(mask, attr) && scanning;
  ListingSnapshot::Span span;
  if (listing.mountPoint) {
    if (keep && scan_.KeepEmpty(node, span)) return Serve(span, mask, attr, rec);
    return Fail(kNoMoreFiles);
  }
  // A scan keeps no name tables (its listings and the known directories serve its paths);
  // one kept from before is brought up to date, so that it still tells vanished names.
  // Only under a status of the directory's own: the table is keyed and stamped by it, and a
  // table left as it was is checked against a fresh status when it is next used.
  const bool storeNames = r.namesComplete && listing.freshStatus &&
                          (!scan_.active || tables_.Holds(st));
  if (r.status != DirRead::Ok && storeNames) tables_.Store(st, std::move(r.names));
  if (r.status == DirRead::Unreadable) {
    if (keep && scan_.KeepEmpty(node, span)) return Serve(span, mask, attr, rec);
    return Fail(kNoMoreFiles);
  }
  if (r.status == DirRead::Failed) return Fail(ErrorOf(r.error));
  if (keep) {
    if (node >= scan_.times.size()) scan_.times.resize(std::size_t(node) + 1, kNoTime);
    scan_.times[node] = st.st_mtim.tv_sec;
  }
  // The walk lists every sub-directory but "." and "..", in listing order.
  // `listed`: the sub-directory's status as this listing saw it, when known.
  // The sub-directories queued share one copy of this directory's path.
  std::shared_ptr<const std::string> queuedIn;
  auto known = [&](std::string_view dos, std::string_view hostName, const ListedStatus& listed) {
    const std::uint32_t child = drives_[d].known.Add(node, dos, hostName);
    if (!keep || child == KnownDirs::kNone || dos.empty() || dos[0] == '.') return;
    if (scan_.ahead) {
      if (!queuedIn)
        queuedIn = listing.ownHost
                       ? std::make_shared<const std::string>(std::move(*listing.ownHost))
                       : std::make_shared<const std::string>(host);
      scan_.QueueAhead(child, queuedIn, hostName, st.st_mtim.tv_sec, listed);
    } else if (listed.known()) {  // for ReadKnown
      if (child >= scan_.listed.size()) scan_.listed.resize(std::size_t(child) + 1);
      scan_.listed[child] = listed;
    }
  };
  const CompactEntry* records = placed ? placed->first : r.records.data();
  const std::size_t recordCount = placed ? placed->count : r.records.size();
  if (r.compact) {
    // A read ahead keeps no name table, but the sub-directories' host names.
    const bool named = r.subdirHosts.size() == r.subdirs.size();
    for (std::size_t k = 0; k < r.subdirs.size(); ++k) {
      const DirRead::SubDir& sub = r.subdirs[k];
      known(records[sub.record].Name(), named ? r.subdirHosts[k] : r.names.Host(sub.name),
            sub.status);
    }
  } else {
    for (const ListedEntry& e : r.entries)
      if (!e.host.empty()) known(e.name, e.host, ListedStatus());
  }
  if (storeNames) tables_.Store(st, std::move(r.names));  // after the host names above were used
  const bool current = keep && scan_.generation == drives_[d].known.Generation();
  if (r.compact) {
    // Files only: the result is kept, and this search is served from the read's own records.
    if (current && scan_.filesOnly) {
      if (listing.files)
        scan_.snap->PutFiles(node, *listing.files);
      else
        scan_.KeepFiles(node, records, recordCount);
    }
    if (current && !scan_.filesOnly &&
        (placed && placedIn == scan_.snap.get() ? scan_.snap->Adopt(node, *placed)
                                               : scan_.snap->Put(node, records, recordCount)) &&
        scan_.snap->Find(node, span))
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
  if (current && scan_.filesOnly) scan_.KeepPlain(node, r.entries);
  if (current && !scan_.filesOnly && scan_.snap->Put(node, r.entries) &&
      scan_.snap->Find(node, span))
    return Serve(span, mask, attr, rec);
  return ServeEntries(std::move(r.entries), rec);
}

bool DirSearch::ServeEntries(std::vector<ListedEntry>&& entries, FindRecord& rec) {
  if (entries.empty()) return Fail(kNoMoreFiles);
  std::shared_ptr<HostSearch> search = NewSearch();
  search->entries = std::move(entries);
  Deliver(*search, rec);
  rec.search = std::move(search);
  return true;
}

bool DirSearch::Find(int d, bool scanning, const std::vector<std::string>& dir,
                     std::string_view mask, int attr, FindRecord& rec) {
  bool found = false;
  if (scanning) {
    // A directory the scan listed already, or one read ahead: no trip to the disk.
    std::uint32_t node = KnownDirs::kRoot;
    if ((dir.empty() || drives_[d].known.FindNode(dir, node)) &&
        FromScan(d, node, mask, attr, rec, found))
      return found;
  }
  Walk w = OpenDir(drives_[d], tables_, dir, true);
  if (scanning && (w.err == EMFILE || w.err == ENFILE)) {
    // The directories the scan read lately are closed in batches: closed now, they make room.
    scan_.closes.Flush();
    w = OpenDir(drives_[d], tables_, dir, true);
  }
  if (w.missing) return Fail(kPathNotFound);
  if (w.err == ENOENT || w.err == EACCES || w.err == EPERM) return Fail(kNoMoreFiles);
  if (w.err) return Fail(ErrorOf(w.err));
  if (scanning && w.node != KnownDirs::kNone) {
    ListingSnapshot::Span span;
    if (scan_.snap->Find(w.node, span)) return Serve(span, mask, attr, rec);
  }
  // The mount point of another file system is listed in its parent, and lists as empty.
  struct stat st = w.st;
  const bool mountPoint = w.st.st_dev != w.rootDev;
  DirRead r;
  // During a scan ".." takes the time the listing of the directory above saw.
  const std::int64_t parentTime =
      scanning && w.node != KnownDirs::kNone && w.node != KnownDirs::kRoot
          ? scan_.ScanTime(drives_[d].known.Parent(w.node))
          : kNoTime;
  // During a scan with a pool (the root's read, for one), the status calls of a large
  // directory are spread over it as a worker's read spreads them.
  Spreader spread;
  if (scanning && scan_.ahead)
    spread = [pool = scan_.ahead.get()](std::size_t n,
                                       const std::function<void(std::size_t, std::size_t)>& body) {
      pool->Spread(n, body);
    };
  if (!mountPoint)
    r = ReadHostDirectory(w.fd.Release(), st, dir.empty(), mask, attr,
                          scanning && AdmitsAll(mask, attr), parentTime,
                          spread ? &spread : nullptr);
  return Accept(d, scanning, Listing{w.node, w.host, mountPoint, true, st, r}, mask, attr, rec);
}

bool DirSearch::Next(FindRecord& rec) {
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

bool DirSearch::SubDirsOf(std::string_view spec, int attr, DirSubDirs& out) {
  FindRecord rec;
  bool found = false;
  if (!ScanSearch(spec, attr, rec, found)) return false;
  if (!found && !(last_ == kNoMoreFiles)) return false;
  out.entries = 0;
  out.dirs.clear();
  // An entry of the walk's, without the search.
  auto keep = [&out](const FindRecord& e) {
    ++out.entries;
    if (!(e.attr & dosattr::Directory)) return;
    FindRecord& dir = out.dirs.emplace_back();
    dir.name = e.name;
    std::tie(dir.attr, dir.date, dir.time, dir.size, dir.linkDev, dir.linkIno) =
        std::tie(e.attr, e.date, e.time, e.size, e.linkDev, e.linkIno);
  };
  auto* s = static_cast<HostSearch*>(rec.search.get());
  if (found && s && s->records) {
    // The first entry is in `rec`; the rest are taken from the records as they are.
    keep(rec);
    for (const CompactEntry* e = s->at; e < s->end; ++e) {
      if (!s->all && !Admits(*e, s->mask, s->attr)) continue;
      ++out.entries;
      if (e->attr & dosattr::Directory) PutRecord(*e, out.dirs.emplace_back());
    }
    s->at = s->end;
    s->snap.reset();
    rec.search.reset();
    last_ = kNoMoreFiles;
    return true;
  }
  for (bool more = found; more; more = Next(rec)) keep(rec);
  return true;  // the last error is no more files, as after the last find next
}

}  // namespace talveno
