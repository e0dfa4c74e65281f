#include "platform/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

#include "base/bytes.h"
#include "platform/dos.h"
#include "platform/dos_dates.h"
#include "platform/dos_names.h"

namespace talveno {

bool NameTable::Add(std::string_view host) {
  if (blob_.size() + host.size() + 1 > std::numeric_limits<std::uint32_t>::max() ||
      host.size() > std::numeric_limits<std::uint16_t>::max())
    return false;
  at_.push_back(
      Item{static_cast<std::uint32_t>(blob_.size()), static_cast<std::uint16_t>(host.size())});
  blob_.append(host);
  blob_.push_back('\0');
  index_.clear();
  return true;
}

void NameTable::SetAliases(std::vector<dosnames::ShortAlias>& aliases) {
  aliases_.swap(aliases);
  index_.clear();
}

std::string_view NameTable::Host(std::size_t i) const {
  return std::string_view(blob_.data() + at_[i].at, at_[i].hostLen);
}

std::string_view NameTable::Dos(std::size_t i) const {
  return i < aliases_.size() && aliases_[i].size != 0 ? aliases_[i].view() : Host(i);
}

namespace {

// Orders DOS names as the lookup index does: folded, then by the host names' bytes.
int CompareFolded(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(dosnames::Fold(a[i]));
    unsigned char y = static_cast<unsigned char>(dosnames::Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::size_t NameTable::Find(std::string_view dos) const {
  if (at_.empty()) return npos;
  if (index_.size() != at_.size()) {
    index_.resize(at_.size());
    for (std::uint32_t i = 0; i < index_.size(); ++i) index_[i] = i;
    std::sort(index_.begin(), index_.end(), [this](std::uint32_t a, std::uint32_t b) {
      int c = CompareFolded(Dos(a), Dos(b));
      return c != 0 ? c < 0 : Host(a) < Host(b);
    });
  }
  auto first = std::lower_bound(index_.begin(), index_.end(), dos, [this](std::uint32_t e, std::string_view key) {
    return CompareFolded(Dos(e), key) < 0;
  });
  if (first == index_.end() || CompareFolded(Dos(*first), dos) != 0) return npos;
  for (auto it = first; it != index_.end() && CompareFolded(Dos(*it), dos) == 0; ++it)
    if (Dos(*it) == dos) return *it;
  return *first;
}

std::size_t NameTable::FindHost(std::string_view host) const {
  for (std::size_t i = 0; i < at_.size(); ++i)
    if (Host(i) == host) return i;
  return npos;
}

std::string JoinHost(std::string_view base, std::string_view name) {
  std::string out;
  out.reserve(base.size() + 1 + name.size());
  out.append(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out.append(name);
  return out;
}

bool CompactEntry::Set(std::string_view dosName, std::uint8_t attrByte, std::uint16_t dateWord,
                       std::uint16_t timeWord, std::uint64_t bytes) {
  if (!Fits(dosName, bytes)) return false;
  CopyShort(name, dosName.data(), dosName.size());
  nameLen = static_cast<std::uint8_t>(dosName.size());
  attr = attrByte;
  date = dateWord;
  time = timeWord;
  sizeLow = static_cast<std::uint32_t>(bytes);
  sizeHigh = static_cast<std::uint16_t>(bytes >> 32);
  return true;
}

namespace {

// The attribute byte and size of a host entry from its lstat-like status.
void DescribeStatus(std::string_view hostName, const struct stat& st, std::uint8_t& attr,
                    std::uint64_t& size) {
  size = 0;
  if (S_ISDIR(st.st_mode)) {
    attr = dosattr::Directory;
  } else {
    attr = S_ISREG(st.st_mode) ? dosattr::Archive : dosattr::System;
    size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  if (!hostName.empty() && hostName[0] == '.') attr |= dosattr::Hidden;
  if (!(st.st_mode & S_IWUSR)) attr |= dosattr::ReadOnly;
}

// An entry in the plain form; `host` only for a directory.
ListedEntry Listed(std::string_view dos, std::string_view host, std::uint8_t attr,
                   std::uint16_t date, std::uint16_t time, std::uint64_t size) {
  ListedEntry e;
  e.name.assign(dos);
  e.host.assign(host);
  e.attr = attr;
  e.date = date;
  e.time = time;
  e.size = size;
  return e;
}

// Turns a read in the compact form into the plain form.
void ToPlain(DirRead& r) {
  r.entries.reserve(r.records.size());
  for (const CompactEntry& c : r.records)
    r.entries.push_back(Listed(c.Name(), {}, c.attr, c.date, c.time, c.Size()));
  for (const DirRead::SubDir& d : r.subdirs) r.entries[d.record].host.assign(r.names.Host(d.name));
  r.compact = false;
  std::vector<CompactEntry>().swap(r.records);
  std::vector<DirRead::SubDir>().swap(r.subdirs);
}

DirRead::Status StatusOf(int err) {
  return err == EACCES || err == EPERM || err == ENOENT ? DirRead::Unreadable : DirRead::Failed;
}

// A directory reader's scratch tables are kept between reads up to this many names.
constexpr std::size_t kKeptScratch = 65536;

}  // namespace

void ClearRead(DirRead& r) {
  r.status = DirRead::Ok;
  r.error = 0;
  r.namesComplete = false;
  r.names.Clear();
  r.entries.clear();
  r.compact = false;
  r.records.clear();
  r.subdirs.clear();
  r.subdirHosts.clear();
}

DirRead ReadHostDirectory(int fd, const struct stat& dirSt, bool atRoot, std::string_view mask,
                          int searchAttr, bool compact, std::int64_t parentTime,
                          const Spreader* spread) {
  DirRead r;
  ReadHostDirectory(r, fd, dirSt, atRoot, mask, searchAttr, compact, parentTime, spread);
  return r;
}

void ReadHostDirectory(DirRead& r, int fd, const struct stat& dirSt, bool atRoot,
                       std::string_view mask, int searchAttr, bool compact,
                       std::int64_t parentTime, const Spreader* spread, CloseBatch* closer) {
  ClearRead(r);
  // The descriptor is closed, or handed to the batch, however the read ends (a want of memory
  // thrown among the ways).
  struct Release {
    int fd;
    CloseBatch* closer;
    ~Release() {
      if (closer) {
        closer->Add(fd);
      } else {
        ::close(fd);
      }
    }
  } release{fd, closer};
  auto fail = [&r](int err) {
    r.status = StatusOf(err);
    r.error = err;
    r.entries.clear();
    r.compact = false;
    r.records.clear();
    r.subdirs.clear();
  };

  // Every name first: the aliases depend on all names of the directory. getdents64 straight
  // into a buffer of the thread's own, made once, as a directory stream would add a heap
  // buffer per read; it is not on the stack, which may be small.
  // The names go into the table as their own DOS names; a directory with a name that cannot
  // be kept then has the aliases set into its table.
  bool allKept = true;
  constexpr std::size_t kBuf = 32768;
  thread_local std::unique_ptr<std::uint64_t[]> dentBuf;
  if (!dentBuf) dentBuf = std::make_unique_for_overwrite<std::uint64_t[]>(kBuf / 8);
  char* const buf = reinterpret_cast<char*>(dentBuf.get());
  while (true) {
    long n = syscall(SYS_getdents64, fd, buf, kBuf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A directory the file system no longer lists (/proc, that of a process that has
      // ended) is one that vanished.
      const int err = errno == EINVAL || errno == ESRCH ? ENOENT : errno;
      r.names.Clear();
      fail(err);
      return;
    }
    if (n == 0) break;
    // Names take less room than their records: one reservation per buffer read.
    r.names.ReserveMore(static_cast<std::size_t>(n) / 24 + 1, static_cast<std::size_t>(n));
    for (long at = 0; at < n;) {
      const auto* ent = reinterpret_cast<const struct dirent64*>(buf + at);
      at += ent->d_reclen;
      std::string_view name(ent->d_name);
      if (name == "." || name == "..") continue;
      if (allKept && !dosnames::IsKeptName(name)) allKept = false;
      if (!r.names.Add(name)) {
        r.names.Clear();
        fail(ENOMEM);
        return;
      }
    }
  }
  const std::size_t count = r.names.size();
  if (!allKept) {
    // Kept from call to call on each thread for their storage, up to a size: the aliases
    // trade theirs with the table's.
    thread_local std::vector<std::string_view> hosts;
    thread_local std::vector<dosnames::ShortAlias> aliases;
    hosts.clear();
    hosts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) hosts.push_back(r.names.Host(i));
    dosnames::AssignAliases(hosts, aliases);
    hosts.clear();  // they view into the table
    r.names.SetAliases(aliases);
    if (count > kKeptScratch) {
      std::vector<std::string_view>().swap(hosts);
      std::vector<dosnames::ShortAlias>().swap(aliases);
    }
  }
  r.namesComplete = true;

  const std::string_view m = dosnames::UpToNul(mask);
  if (!m.empty()) {
    // "*.*" and "*" match every name, "." and ".." too.
    const bool everyName = m == "*.*" || m == "*";
    struct stat st;
    r.compact = compact;
    if (compact) {
      r.records.reserve(count + 2);
    } else {
      r.entries.reserve(count + 2);
    }
    // One entry in the form asked for; the plain form from the first that does not fit.
    // `st`: a sub-directory's status; `link`: the status of a file with several names.
    auto add = [&r](std::string_view dos, std::uint8_t attr, std::uint16_t date, std::uint16_t time,
                    std::uint64_t size, std::string_view host, std::size_t name,
                    const struct stat* st, const struct stat* link = nullptr) {
      if (r.compact && link) ToPlain(r);
      if (r.compact) {
        CompactEntry c;
        if (c.Set(dos, attr, date, time, size)) {
          r.records.push_back(c);
          if (!host.empty()) {
            ListedStatus status;
            if (st) status = {st->st_dev, st->st_ino, st->st_mtim.tv_sec};
            r.subdirs.push_back({static_cast<std::uint32_t>(r.records.size() - 1),
                                 static_cast<std::uint32_t>(name), status});
          }
          return;
        }
        ToPlain(r);
      }
      r.entries.push_back(Listed(dos, host, attr, date, time, size));
      if (link) {
        r.entries.back().linkDev = static_cast<std::uint64_t>(link->st_dev);
        r.entries.back().linkIno = static_cast<std::uint64_t>(link->st_ino);
      }
    };
    std::uint16_t date = 0, time = 0;
    if (!atRoot && dosnames::SearchAdmits(dosattr::Directory, searchAttr)) {
      if (everyName || dosnames::MatchMask(mask, ".")) {
        PackModified(dirSt.st_mtim.tv_sec, date, time);
        add(".", dosattr::Directory, date, time, 0, {}, 0, nullptr);
      }
      if (everyName || dosnames::MatchMask(mask, "..")) {
        if (parentTime == kNoTime) {
          if (fstatat(fd, "..", &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(errno);
            return;
          }
          PackModified(st.st_mtim.tv_sec, date, time);
        } else {
          PackModified(parentTime, date, time);
        }
        add("..", dosattr::Directory, date, time, 0, {}, 0, nullptr);
      }
    }
    // Every status call first, then the entries: the calls run back to back instead of
    // between the steps that make each entry, which then run on warm caches. A large
    // directory's calls are spread over the threads offered, each filling the slots of its own
    // names. The entries are made in order, as they are one by one, and the first failure in
    // that order ends the read as it would.
    struct Status {
      std::int64_t mtime = 0, size = 0;
      dev_t dev = 0;
      ino_t ino = 0;
      unsigned mode = 0;
      nlink_t nlink = 0;
      int err = 0;  // errno of the call, or kSkipped for a name the mask leaves out
    };
    constexpr int kSkipped = -1;
    // Kept from call to call on each thread for its storage, up to a size. The threads a
    // large directory is spread over fill this thread's slots.
    thread_local std::vector<Status> kept;
    constexpr std::size_t kKeptStatuses = 4096;
    std::vector<Status>& statuses = kept;
    statuses.resize(count);
    auto statusesOf = [&](std::size_t begin, std::size_t end) {
      struct stat one;
      for (std::size_t i = begin; i < end; ++i) {
        const std::string_view host = r.names.Host(i);
        int err = kSkipped;
        if (everyName || dosnames::MatchMask(mask, allKept ? host : r.names.Dos(i)))
          err = fstatat(fd, host.data(), &one, AT_SYMLINK_NOFOLLOW) != 0 ? errno : 0;
        statuses[i] = err != 0 ? Status{0, 0, 0, 0, 0, 0, err}
                               : Status{one.st_mtim.tv_sec, one.st_size, one.st_dev,
                                        one.st_ino, one.st_mode, one.st_nlink, 0};
      }
    };
    constexpr std::size_t kSpreadFrom = 256;
    if (spread && *spread && count >= kSpreadFrom) {
      (*spread)(count, statusesOf);
    } else {
      statusesOf(0, count);
    }
    int failure = 0;  // the first in order
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view host = r.names.Host(i);
      const std::string_view dos = allKept ? host : r.names.Dos(i);
      const Status& got = statuses[i];
      const int err = got.err;
      st.st_mode = got.mode;
      st.st_size = got.size;
      st.st_mtim.tv_sec = got.mtime;
      st.st_dev = got.dev;
      st.st_ino = got.ino;
      // ENOENT: gone since the directory was read; ESRCH: an entry of /proc whose process ended.
      if (err == kSkipped || err == ENOENT || err == ESRCH) continue;
      if (err != 0) {
        failure = err;
        break;
      }
      std::uint8_t attr = 0;
      std::uint64_t size = 0;
      DescribeStatus(host, st, attr, size);
      if (!dosnames::SearchAdmits(attr, searchAttr)) continue;
      PackModified(st.st_mtim.tv_sec, date, time);
      const bool dir = attr & dosattr::Directory;
      const bool linked = S_ISREG(st.st_mode) && got.nlink > 1;
      add(dos, attr, date, time, size, dir ? host : std::string_view(), i, dir ? &st : nullptr,
          linked ? &st : nullptr);
    }
    if (count > kKeptStatuses) std::vector<Status>().swap(kept);
    if (failure != 0) {
      fail(failure);
      return;
    }
  }
}

void CloseBatch::Add(int fd) {
  if (count_ == kSize) Flush();
  fds_[count_++] = fd;
}

void CloseBatch::Flush() {
  std::sort(fds_, fds_ + count_);
  // Open descriptors are distinct, so a run of consecutive numbers among them holds only
  // these: one call closes it. A descriptor held elsewhere (as a parent directory is) only
  // splits the run.
#ifdef SYS_close_range
  static std::atomic<bool> noCloseRange{false};
#endif
  for (int i = 0; i < count_;) {
    int end = i + 1;
    while (end < count_ && fds_[end] == fds_[end - 1] + 1) ++end;
#ifdef SYS_close_range
    if (end - i > 1 && !noCloseRange) {
      if (syscall(SYS_close_range, static_cast<unsigned>(fds_[i]),
                  static_cast<unsigned>(fds_[end - 1]), 0u) == 0) {
        i = end;
        continue;
      }
      noCloseRange = true;  // not there (ENOSYS) or refused: one call each from now on
    }
#endif
    for (; i < end; ++i) ::close(fds_[i]);
  }
  count_ = 0;
}

int OpenBeneath(int rootFd, const std::string& rel, int access, bool useOpenat2, bool noMounts) {
  static std::atomic<bool> noOpenat2{false};
  int flags = access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (useOpenat2 && !noOpenat2) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | (noMounts ? RESOLVE_NO_XDEV : 0);
    long fd = syscall(SYS_openat2, rootFd, rel.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS && errno != EINVAL && errno != EPERM) return -1;
    noOpenat2 = true;  // not there, or refused as unknown: the portable way from now on
  }
  int cur = -1;
  for (std::size_t i = 0;;) {
    std::size_t slash = rel.find('/', i);
    bool last = slash == std::string::npos;
    std::string part = rel.substr(i, last ? std::string::npos : slash - i);
    if (part.empty() || part == "..") {
      if (cur >= 0) ::close(cur);
      errno = EXDEV;
      return -1;
    }
    int next = openat(cur >= 0 ? cur : rootFd, part.c_str(),
                      (last ? access : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    if (cur >= 0) ::close(cur);
    if (next < 0) {
      errno = err;
      return -1;
    }
    if (last) return next;
    cur = next;
    i = slash + 1;
  }
}

void ParentDir::CloseBut(const Held* keep) {
  for (Held& h : held_) {
    if (&h == keep || h.fd < 0) continue;
    ::close(h.fd);
    h.fd = -1;
    h.host.clear();
  }
}

void ParentDir::Close() { CloseBut(nullptr); }

ParentDir::Held* ParentDir::DeepestAbove(std::string_view dir) {
  Held* above = nullptr;
  for (std::size_t k = 0; k < slots_; ++k) {
    Held& h = held_[k];
    if (h.fd >= 0 && dir.size() > h.host.size() + 1 && dir.starts_with(h.host) &&
        dir[h.host.size()] == '/' && (!above || h.host.size() > above->host.size()))
      above = &h;
  }
  return above;
}

ParentDir::Held* ParentDir::Hold(int rootFd, std::string_view dir, bool& noRoom) {
  noRoom = false;
  Held* free = &held_[0];  // where a directory newly held goes: an empty place, else the oldest
  for (std::size_t k = 0; k < slots_; ++k) {
    Held& h = held_[k];
    if (h.fd < 0) {
      if (free->fd >= 0) free = &h;
      continue;
    }
    if (h.host == dir) return &h;
    if (free->fd >= 0 && h.used < free->used) free = &h;
  }
  Held* const above = DeepestAbove(dir);
  auto full = [] { return errno == EMFILE || errno == ENFILE; };
  int opened = -1;
  // A directory below one held (a walk down a chain of single directories) opens from it:
  // the path from the root may be longer than the host takes, and is longer to resolve.
  if (above) {
    opened = OpenBeneath(above->fd, std::string(dir.substr(above->host.size() + 1)), O_PATH, true);
    if (opened < 0 && full()) return noRoom = true, nullptr;
  }
  if (opened < 0) opened = OpenBeneath(rootFd, std::string(dir), O_PATH, true);
  if (opened < 0) {
    noRoom = full();
    return nullptr;
  }
  if (free->fd >= 0) ::close(free->fd);
  free->fd = opened;
  free->host.assign(dir);
  return free;
}

int ParentDir::Open(int rootFd, const std::string& host, bool noMounts) {
  auto fromRoot = [&] { return OpenBeneath(rootFd, host, O_RDONLY, true, noMounts); };
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash == 0) return fromRoot();
  const char* leaf = host.c_str() + slash + 1;
  const std::string_view name(leaf, host.size() - slash - 1);
  // A name that is no plain component takes the way that refuses it (it holds no "/", as
  // it follows the last).
  if (name.empty() || name == "." || name == "..") return fromRoot();
  const std::string_view dir(host.data(), slash);
  bool noRoom = false;
  Held* parent = Hold(rootFd, dir, noRoom);
  if (!parent && noRoom) {
    // Out of descriptors: the others held make room, the deepest above kept (the way from it
    // may be the only one), and the caller makes room too and asks again.
    Held* const keep = DeepestAbove(dir);
    const int err = errno;
    CloseBut(keep);
    errno = err;
    return -1;
  }
  if (!parent) {
    CloseBut(nullptr);
    return fromRoot();
  }
  parent->used = ++clock_;
  // One component below a directory opened beneath the root, never through a link: what
  // the way from the root allows.
  if (noMounts) return OpenBeneath(parent->fd, std::string(name), O_RDONLY, true, true);
  const int fd = openat(parent->fd, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
    const int err = errno;
    CloseBut(parent);
    errno = err;
  }
  return fd;
}

Opened OpenListed(int rootFd, dev_t rootDev, const std::string& host, const ListedStatus& listed,
                  struct stat& st, int& fd, ParentDir* parent) {
  fd = -1;
  auto open = [&](bool noMounts) {
    return parent ? parent->Open(rootFd, host, noMounts)
                  : OpenBeneath(rootFd, host, O_RDONLY, true, noMounts);
  };
  // Opened as `opened` and judged by its own status, into `own`.
  auto byOwnStatus = [&](int opened, struct stat& own) {
    if (opened < 0) return Opened::Failed;
    if (fstat(opened, &own) != 0 || !S_ISDIR(own.st_mode)) {
      ::close(opened);
      return Opened::Failed;
    }
    if (own.st_dev != rootDev) {
      ::close(opened);
      return Opened::MountPoint;
    }
    fd = opened;
    return Opened::Read;
  };
  if (listed.known()) {
    st = listed.AsStat();
    if (listed.dev != rootDev) return Opened::MountPoint;
    // Mounted on since its parent was listed: the open that crosses no mount says so, and the
    // directory's own device tells another file system from a bind mount of the drive's own,
    // which is walked as its listed status shows it.
    fd = open(true);
    if (fd >= 0) return Opened::Read;
    if (errno != EXDEV) return Opened::Failed;
    struct stat own;
    return byOwnStatus(open(false), own);
  }
  return byOwnStatus(open(false), st);
}

}  // namespace talveno
