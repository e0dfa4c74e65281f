// The path walk: opening DOS directory paths beneath a drive's root, the directories a DOS
// path was bound to, and finding the start-up directory's DOS names.
#include "platform/path_walk.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/dos_names.h"
#include "platform/host_errors.h"
#include "platform/open_beneath.h"

namespace talveno {

namespace {

// OpenBeneath for a host path of any length: one past the host's limit on the length of a path
// opens a component at a time.
int OpenBeneathAnyLength(int rootFd, const std::string& rel, int access) {
  const int fd = OpenBeneath(rootFd, rel, access, true);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  return OpenBeneath(rootFd, rel, access, false);
}

// Directory `name` of `dirFd` opened with `flags` (O_DIRECTORY and O_CLOEXEC added) into
// `fd`, and its status into `st`; 0, else the errno of the step that failed, `fd` empty.
int OpenWithStatus(int dirFd, const char* name, int flags, Fd& fd, struct stat& st) {
  fd = Fd(openat(dirFd, name, flags | O_DIRECTORY | O_CLOEXEC));
  if (fd && fstat(fd.get(), &st) == 0) return 0;
  const int err = errno;
  fd = Fd();
  return err;
}

}  // namespace

Walk OpenDir(HostDrive& drv, NameCache& names, const std::vector<std::string>& parts,
             bool forReading) {
  Walk w;
  w.rootDev = drv.rootDev;
  int access = parts.empty() && forReading ? O_RDONLY : O_PATH;
  if (!parts.empty() && drv.known.Find(parts, w.host, w.node)) {
    // A DOS name stands for the host entry it was given to: gone, or a file or a link now,
    // the directory vanished. The name its parent's table gives that DOS name now is
    // another directory's (one that differs in case, or that took its alias). Out of
    // descriptors (EMFILE, ENFILE): the caller makes room and asks again.
    w.fd = Fd(OpenBound(drv, w.host, forReading ? O_RDONLY : O_PATH, w.st));
    if (w.fd) {
      w.dos = parts;
    } else {
      w.err = errno;
    }
    return w;
  }
  w.node = KnownDirs::kRoot;
  Fd cur;
  if ((w.err = OpenWithStatus(drv.rootFd.get(), ".", access, cur, w.st)) != 0) return w;
  if (parts.empty()) {
    w.fd = std::move(cur);
    return w;
  }
  std::string host, canon;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    int err = 0;
    // A directory a listing or a walk named is the host entry it was named for; only the
    // other names are looked up in the name tables.
    const std::uint32_t known = drv.known.Child(w.node, parts[i], KnownDirs::kNone);
    if (known != KnownDirs::kNone) {
      host = drv.known.HostName(known);
      canon = parts[i];
    } else {
      switch (names.LookUp(cur.get(), w.st, parts[i], host, canon, err)) {
        case Look::Found: break;
        case Look::Missing: w.missing = true; return w;
        case Look::Vanished: w.err = ENOENT; return w;
        case Look::Failed: w.err = err; return w;
      }
    }
    access = i + 1 == parts.size() && forReading ? O_RDONLY : O_PATH;
    Fd next;
    err = OpenWithStatus(cur.get(), host.c_str(), access | O_NOFOLLOW, next, w.st);
    if (err == 0 && !S_ISDIR(w.st.st_mode)) err = ENOTDIR;
    if (err != 0) {
      // A directory a listing named that is gone, a file or a link now vanished as a
      // directory; ESRCH: one in /proc whose process ended.
      if (err == ESRCH || ((err == ENOTDIR || err == ELOOP) && known != KnownDirs::kNone))
        err = ENOENT;
      w.err = err;
      return w;
    }
    cur = std::move(next);
    w.dos.push_back(canon);
    w.host = JoinHost(w.host, host);
    w.node = drv.known.Add(w.node, canon, host);
  }
  w.fd = std::move(cur);
  return w;
}

int OpenBound(const HostDrive& drv, const std::string& host, int access, struct stat& st) {
  Fd fd(host.empty() ? openat(drv.rootFd.get(), ".", access | O_DIRECTORY | O_CLOEXEC)
                     : OpenBeneathAnyLength(drv.rootFd.get(), host, access));
  int err = 0;
  if (!fd || fstat(fd.get(), &st) != 0) {
    err = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    err = ENOTDIR;
  }
  if (err == 0) return fd.Release();
  errno = err == ENOTDIR || err == ELOOP || err == EXDEV ? ENOENT : err;
  return -1;
}
int OpenBound(const HostDrive& drv, const std::string& host) {
  struct stat st;
  return OpenBound(drv, host, O_PATH, st);
}

void FindStartDir(HostDrive& drv, NameCache& names, const std::string& rest) {
  std::vector<std::string> host;
  for (std::string_view r = rest; !r.empty();) {
    std::size_t slash = r.find('/');
    std::string_view part = r.substr(0, slash);
    if (!part.empty()) host.emplace_back(part);
    if (slash == std::string_view::npos) break;
    r.remove_prefix(slash + 1);
  }
  struct stat st;
  Fd cur;
  int err = OpenWithStatus(drv.rootFd.get(), ".", O_PATH, cur, st);
  for (std::size_t i = 0; i < host.size() && !err; ++i) {
    CachedTable* c = names.TableFor(cur.get(), st, err);
    if (c) {
      std::size_t at = c->table.FindHost(host[i]);
      if (at == NameTable::npos) {
        err = ENOENT;
        break;
      }
      drv.dos.emplace_back(c->table.Dos(at));
    } else if ((err == EACCES || err == EPERM) && dosnames::IsKeptName(host[i])) {
      err = 0;
      drv.dos.push_back(host[i]);
    } else {
      break;
    }
    Fd next;
    err = OpenWithStatus(cur.get(), host[i].c_str(), O_PATH | O_NOFOLLOW, next, st);
    cur = std::move(next);
  }
  if (err) {
    drv.dos.clear();
    drv.dirKnown = false;
    drv.dirError = ErrorOf(err);
    return;
  }
  drv.host.clear();
  for (const std::string& h : host) drv.host = JoinHost(drv.host, h);
}

int OpenWithoutLinks(const std::string& path) {
  Fd top(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!top) return -1;
  const std::size_t from = path.find_first_not_of('/');
  if (from == std::string::npos) return top.Release();
  return OpenBeneathAnyLength(top.get(), path.substr(from), O_PATH);
}

}  // namespace talveno
