// Opening host directories beneath a drive's root without following links or climbing out.
#include "platform/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace talveno {

std::string JoinHost(std::string_view base, std::string_view name) {
  std::string out;
  JoinHostInto(out, base, name);
  return out;
}

void JoinHostInto(std::string& out, std::string_view base, std::string_view name) {
  out.clear();
  out.reserve(base.size() + 1 + name.size());  // room for the whole path at once
  out.append(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out.append(name);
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
  if (free == above && slots_ > 1) {  // the one it opens from stays: the oldest other goes
    free = nullptr;
    for (std::size_t k = 0; k < slots_; ++k)
      if (&held_[k] != above && (!free || held_[k].used < free->used)) free = &held_[k];
  }
  auto full = [] { return errno == EMFILE || errno == ENFILE; };
  int opened = -1;
  // A directory below one held (a walk down a chain of single directories) opens from it, as
  // the path from the root may be longer than the host takes.
  if (above) {
    opened = OpenBeneath(above->fd, std::string(dir.substr(above->host.size() + 1)), O_PATH, true);
    if (opened < 0 && full()) return noRoom = true, nullptr;
  }
  if (opened < 0) opened = OpenBeneath(rootFd, std::string(dir), O_PATH, true);
  if (opened < 0) {
    noRoom = full();
    return nullptr;
  }
  // Its parent, held, goes next when this is the first directory held below it (a walk down
  // a chain then holds two places, not one for each level), and stays while a second and
  // later are (a directory whose sub-directories are read in turn).
  if (above && above != free && dir.find('/', above->host.size() + 1) == std::string_view::npos)
    above->used = above->below++ == 0 ? 0 : ++clock_;
  if (free->fd >= 0) ::close(free->fd);
  free->fd = opened;
  free->host.assign(dir);
  free->below = 0;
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
