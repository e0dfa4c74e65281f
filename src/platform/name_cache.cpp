// The cache of name tables: storing a fresh table with the names vanished since the last,
// reading a table again when its directory changed, and looking a DOS name up.
#include "platform/name_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/dos_listing.h"
#include "platform/fd.h"

namespace talveno {

bool CachedTable::Vanished(std::string_view dos) const {
  std::string f = dosnames::Fold(dos);
  for (const std::string& v : vanished)
    if (v == f) return true;
  return false;
}

CachedTable& NameCache::Store(const struct stat& st, NameTable&& names) {
  const DirKey key{st.st_dev, st.st_ino};
  Stamp stamp(st);
  if (names.size() > kCachedNames) {
    tables_.erase(key);
    large_ = CachedTable();
    large_.stamp = stamp;
    large_.table = std::move(names);
    large_.table.Lean();
    largeKey_ = key;
    return large_;
  }
  CachedTable& c = tables_[key];
  if (c.table.size() > 0 && !(c.stamp == stamp)) {
    std::vector<std::string> vanished;
    auto keep = [&](std::string_view dos) {
      if (vanished.size() < kMaxVanished && names.Find(dos) == NameTable::npos)
        vanished.push_back(dosnames::Fold(dos));
    };
    for (std::size_t i = 0; i < c.table.size(); ++i) keep(c.table.Dos(i));
    for (const std::string& v : c.vanished) keep(v);
    c.vanished = std::move(vanished);
  }
  c.stamp = stamp;
  c.table = std::move(names);
  c.table.Lean();  // kept for lookups: what they need is made again when asked
  return c;
}

CachedTable* NameCache::Current(const struct stat& st) {
  auto it = tables_.find(DirKey{st.st_dev, st.st_ino});
  if (it != tables_.end() && it->second.stamp == Stamp(st)) return &it->second;
  if (largeKey_ == DirKey{st.st_dev, st.st_ino} && large_.stamp == Stamp(st)) return &large_;
  return nullptr;
}

CachedTable* NameCache::TableFor(int fd, const struct stat& st, int& err) {
  if (CachedTable* c = Current(st)) return c;
  Release();  // its room goes to the read
  Fd rfd(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!rfd) {
    err = errno;
    return nullptr;
  }
  DirRead r = ReadHostDirectory(rfd.Release(), st, true, {}, 0);
  if (r.status != DirRead::Ok) {
    err = r.error;
    return nullptr;
  }
  return &Store(st, std::move(r.names));
}

namespace {

// Whether directory `fd` holds an entry spelled exactly `kept` (a kept name), told without
// reading the directory: the name resolves, and with the case of its letters turned it does
// not resolve to the same file (as it does where the file system ignores case).
bool SpelledSo(int fd, std::string_view kept) {
  const std::string name(kept);
  struct stat one, other;
  if (fstatat(fd, name.c_str(), &one, AT_SYMLINK_NOFOLLOW) != 0) return false;
  std::string turned = name;
  bool letters = false;
  for (char& c : turned) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      c ^= 0x20;
      letters = true;
    }
  }
  if (!letters) return true;
  if (fstatat(fd, turned.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  return other.st_dev != one.st_dev || other.st_ino != one.st_ino;
}

}  // namespace

Look NameCache::LookUp(int fd, const struct stat& st, std::string_view dos, std::string& host,
                       std::string& canon, int& err) {
  // The entry spelled exactly so is the one a kept name finds, whatever else the directory
  // holds: without a table of it at hand, the directory is not read for it.
  if (!Current(st) && dosnames::IsKeptName(dos) && SpelledSo(fd, dos)) {
    host = canon = std::string(dos);
    return Look::Found;
  }
  CachedTable* c = TableFor(fd, st, err);
  if (!c) {
    if ((err == EACCES || err == EPERM) && dosnames::IsKeptName(dos)) {
      host = canon = std::string(dos);
      return Look::Found;
    }
    return Look::Failed;
  }
  std::size_t i = c->table.Find(dos);
  if (i == NameTable::npos) return c->Vanished(dos) ? Look::Vanished : Look::Missing;
  host = c->table.Host(i);
  canon = c->table.Dos(i);
  return Look::Found;
}

}  // namespace talveno
