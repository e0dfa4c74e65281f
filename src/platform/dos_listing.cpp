// The directory read: every name of one host directory into its name table, then the entries
// a search asked for, each described by one status call that follows no link.
#include "platform/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "base/bytes.h"
#include "platform/close_batch.h"
#include "platform/dos.h"
#include "platform/dos_dates.h"
#include "platform/dos_names.h"

namespace talveno {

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

// The length of a record's name. The kernel ends a name with a NUL and pads the record to a
// multiple of 8 bytes, so that NUL is the first one among the record's last 8 bytes from the
// name on.
std::size_t NameLength(const struct dirent64& ent) {
  constexpr std::size_t kNameAt = offsetof(struct dirent64, d_name);
  const std::size_t reclen = ent.d_reclen;
  if constexpr (std::endian::native == std::endian::little) {
    if (reclen >= kNameAt + 1 && reclen >= 8 && reclen % 8 == 0) {
      const std::size_t tail = reclen - 8;
      std::uint64_t word;
      std::memcpy(&word, reinterpret_cast<const char*>(&ent) + tail, 8);
      if (tail < kNameAt) word |= (std::uint64_t(1) << (8 * (kNameAt - tail))) - 1;
      constexpr std::uint64_t kOnes = 0x0101010101010101ull;
      const std::uint64_t zeros = (word - kOnes) & ~word & (kOnes << 7);
      if (zeros != 0) return tail + static_cast<std::size_t>(std::countr_zero(zeros)) / 8 - kNameAt;
    }
  }
  return ::strnlen(ent.d_name, reclen > kNameAt ? reclen - kNameAt : 0);
}

DirRead::Status StatusOf(int err) {
  return err == EACCES || err == EPERM || err == ENOENT ? DirRead::Unreadable : DirRead::Failed;
}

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
  // The descriptor is closed, or handed to the batch, however the read ends, by an exception
  // too.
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

  // Every name first: the aliases depend on all names of the directory. getdents64 reads
  // them into a buffer of each thread's own, made once and kept off the stack.
  // The names go into the table as their own DOS names; a directory with a name that cannot
  // be kept then has the aliases set into its table.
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
    // Room for the names of the buffer read, reserved once for all of them: a buffer of n
    // bytes holds fewer than n / 24 + 1 records, each longer than its name.
    r.names.ReserveMore(static_cast<std::size_t>(n) / 24 + 1, static_cast<std::size_t>(n));
    for (long at = 0; at < n;) {
      const auto* ent = reinterpret_cast<const struct dirent64*>(buf + at);
      at += ent->d_reclen;
      const std::string_view name(ent->d_name, NameLength(*ent));
      if (name[0] == '.' && (name.size() == 1 || (name.size() == 2 && name[1] == '.'))) continue;
      if (!r.names.Add(name)) {
        r.names.Clear();
        fail(ENOMEM);
        return;
      }
    }
  }
  const std::size_t count = r.names.size();
  const bool allKept = r.names.AllKept();
  const std::string_view m = dosnames::UpToNul(mask);
  // A read of names only leaves the aliases to the first lookup that needs them.
  if (!allKept) {
    if (m.empty()) {
      r.names.AliasLater();
    } else {
      r.names.Alias();
    }
  }
  r.namesComplete = true;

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
    // The status calls first, then the entries, a batch of names at a time, so that the
    // statuses held stay few. A large batch's calls are spread over the threads offered, each
    // filling the slots of its own names. The entries are made in directory order, and the
    // first failure in that order ends the read.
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
    constexpr std::size_t kBatch = 16384;
    std::vector<Status>& statuses = kept;
    std::size_t first = 0;  // the batch's first name
    auto statusesOf = [&](std::size_t begin, std::size_t end) {
      struct stat one;
      for (std::size_t k = begin; k < end; ++k) {
        const std::size_t i = first + k;
        const std::string_view host = r.names.Host(i);
        int err = kSkipped;
        if (everyName || dosnames::MatchMask(mask, allKept ? host : r.names.Dos(i)))
          err = fstatat(fd, host.data(), &one, AT_SYMLINK_NOFOLLOW) != 0 ? errno : 0;
        statuses[k] = err != 0 ? Status{0, 0, 0, 0, 0, 0, err}
                               : Status{one.st_mtim.tv_sec, one.st_size, one.st_dev,
                                        one.st_ino, one.st_mode, one.st_nlink, 0};
      }
    };
    constexpr std::size_t kSpreadFrom = 256;
    int failure = 0;  // the first in order
    for (; first < count && failure == 0; first += kBatch) {
      const std::size_t n = std::min(kBatch, count - first);
      statuses.resize(n);
      if (spread && *spread && n >= kSpreadFrom) {
        (*spread)(n, statusesOf);
      } else {
        statusesOf(0, n);
      }
      for (std::size_t k = 0; k < n; ++k)
        if (statuses[k].err == 0) PrefetchModified(statuses[k].mtime);
      for (std::size_t i = first; i < first + n; ++i) {
        const std::string_view host = r.names.Host(i);
        const std::string_view dos = allKept ? host : r.names.Dos(i);
        const Status& got = statuses[i - first];
        const int err = got.err;
        st.st_mode = got.mode;
        st.st_size = got.size;
        st.st_mtim.tv_sec = got.mtime;
        st.st_dev = got.dev;
        st.st_ino = got.ino;
        // ENOENT: gone since the directory was read; ESRCH: an entry of /proc whose process
        // ended.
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
    }
    if (statuses.capacity() > kKeptStatuses) std::vector<Status>().swap(kept);
    if (failure != 0) {
      fail(failure);
      return;
    }
  }
}

}  // namespace talveno
