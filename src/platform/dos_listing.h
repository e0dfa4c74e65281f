// One read of one host directory: the name table (every host name with its DOS name) and the
// entries a search asked for, with their attribute bytes, date and time words and sizes.
// ReadHostDirectory touches no shared state, so it can run on any thread.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"

namespace talveno {

// The host names of one directory with their DOS names, in the host's directory order.
class NameTable {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // An entry whose host name is its own DOS name until aliases are set. False when the table
  // would outgrow its 32-bit offsets.
  bool Add(std::string_view host);
  // Gives every entry the alias of the same index (empty: none, the host name serves);
  // `aliases` gets the storage of the ones set before.
  void SetAliases(std::vector<dosnames::ShortAlias>& aliases);
  // No entries, the storage kept.
  void Clear() {
    blob_.clear();
    at_.clear();
    aliases_.clear();
    index_.clear();
  }
  // Room for `entries` more entries of `bytes` more bytes of names in all.
  // The room grows at least twofold, so that a large directory read batch by batch is not
  // copied anew for every batch.
  void ReserveMore(std::size_t entries, std::size_t bytes) {
    Grow(at_, at_.size() + entries);
    Grow(blob_, blob_.size() + bytes + entries);
  }
  std::size_t size() const { return at_.size(); }
  std::string_view Host(std::size_t i) const;
  std::string_view Dos(std::size_t i) const;
  // The entry whose DOS name is `dos`: the one spelled exactly so, else, as names that differ
  // only in case are all kept, the first case-insensitive match in byte order of host names.
  std::size_t Find(std::string_view dos) const;
  // The entry of host name `host` (a linear search).
  std::size_t FindHost(std::string_view host) const;

 private:
  // Where an entry's host name starts in blob_, with its length, so that reading a name does
  // not count its characters.
  struct Item {
    std::uint32_t at;
    std::uint16_t hostLen;
  };
  template <class Storage>
  static void Grow(Storage& storage, std::size_t n) {
    if (n > storage.capacity()) storage.reserve(std::max(n, 2 * storage.capacity()));
  }
  std::string blob_;       // per entry: host name, NUL (the status calls take it so)
  std::vector<Item> at_;
  // By entry once set (entries added after have none).
  std::vector<dosnames::ShortAlias> aliases_;
  mutable std::vector<std::uint32_t> index_;  // by folded DOS name, then host bytes; on demand
};

// One entry of a listing, as the find record carries it.
struct ListedEntry {
  std::string name;  // DOS name
  std::string host;  // host name, for directories only (empty otherwise)
  std::uint8_t attr = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::uint64_t size = 0;
  std::uint64_t linkDev = 0, linkIno = 0;  // a file with several names; 0 otherwise
};

// One entry of a listing in 24 bytes, as a scan keeps it: DOS names are at most 12
// characters, sizes below 2^48, no file with several names (a listing that holds one is kept
// in the plain form).
struct CompactEntry {
  char name[12];
  std::uint8_t nameLen;
  std::uint8_t attr;
  std::uint16_t date;
  std::uint16_t time;
  std::uint16_t sizeHigh;
  std::uint32_t sizeLow;
  std::string_view Name() const { return {name, nameLen}; }
  std::uint64_t Size() const { return (std::uint64_t(sizeHigh) << 32) | sizeLow; }
  // Whether an entry of this name and size fits a record.
  static bool Fits(std::string_view dosName, std::uint64_t bytes) {
    return dosName.size() <= sizeof name && (bytes >> 48) == 0;
  }
  // False, leaving the record as it was, when the entry does not fit it.
  bool Set(std::string_view dosName, std::uint8_t attrByte, std::uint16_t dateWord,
           std::uint16_t timeWord, std::uint64_t bytes);
};
static_assert(sizeof(CompactEntry) == 24);

// A modification time that is not known.
inline constexpr std::int64_t kNoTime = INT64_MIN;

// A directory's status as the listing of the directory above saw it: enough to open and read
// it without a status call of its own (which costs as much as a listed entry's).
struct ListedStatus {
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t mtime = kNoTime;  // kNoTime: none of it is known
  bool known() const { return mtime != kNoTime; }
  // The status a read takes from it: a directory of that device, inode and time.
  struct stat AsStat() const {
    struct stat st {};
    st.st_dev = dev;
    st.st_ino = ino;
    st.st_mode = S_IFDIR;
    st.st_mtim.tv_sec = static_cast<time_t>(mtime);
    return st;
  }
};

struct DirRead {
  enum Status { Ok, Unreadable, Failed };
  Status status = Ok;
  int error = 0;  // errno of a failure
  bool namesComplete = false;  // every name of the directory is in the table
  NameTable names;
  std::vector<ListedEntry> entries;  // in directory order, "." and ".." first
  // A read in the compact form holds its entries as records instead, in the same order, with
  // the directories among them but "." and "..": the record's index and the name's index
  // in the table (whose host name opens it).
  bool compact = false;
  std::vector<CompactEntry> records;
  struct SubDir {
    std::uint32_t record, name;
    ListedStatus status;
  };
  std::vector<SubDir> subdirs;
  // The host paths below the root of those sub-directories, in the same order, when the
  // reader knew the directory's own (a read ahead makes them off the taking thread).
  std::vector<std::string> subdirHosts;
};

// Host path `base` and `name` joined by "/", without a separator after an empty base or one
// that ends in "/".
std::string JoinHost(std::string_view base, std::string_view name);

// Descriptors closed a few dozen at a time: a scan on one thread opens and closes one per
// directory, and a run of consecutive numbers (as the lowest free numbers are handed out)
// closes with one call. Each descriptor added is owned by the batch until it is closed.
class CloseBatch {
 public:
  CloseBatch() = default;
  ~CloseBatch() { Flush(); }
  CloseBatch(const CloseBatch&) = delete;
  CloseBatch& operator=(const CloseBatch&) = delete;
  // Closes `fd` with the batch, at the latest with the next Flush.
  void Add(int fd);
  // Closes every descriptor added.
  void Flush();

 private:
  static constexpr int kSize = 64;
  int fds_[kSize];
  int count_ = 0;
};

// Runs body(begin, end) over ranges that cover [0, n), possibly on several threads at once,
// and returns when every range is done.
using Spreader =
    std::function<void(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body)>;

// Reads directory `fd` (opened for reading; taken over and closed) whose status is `dirSt`.
// Every name goes into the table; the entries whose DOS names match `mask` and whose
// attributes the search attribute `searchAttr` admits are described, each with one fstatat
// that never follows a link. "." and ".." lead unless `atRoot`. An empty mask reads names
// only. Status Unreadable: permission denied (the entries are then dropped). `compact` asks
// for the compact form, which the read keeps unless an entry does not fit a record.
// `parentTime`, when not kNoTime, is the modification time of the directory above as its own
// listing saw it: ".." takes it instead of a status call of its own. `spread`, when given,
// runs the status calls of a large directory on several threads. `closer`, when given, closes
// `fd` instead, with its batch.
DirRead ReadHostDirectory(int fd, const struct stat& dirSt, bool atRoot, std::string_view mask,
                          int searchAttr, bool compact = false, std::int64_t parentTime = kNoTime,
                          const Spreader* spread = nullptr);
// The same into `r`, whose storage is used again: a scan on one thread reads every directory
// into one.
void ReadHostDirectory(DirRead& r, int fd, const struct stat& dirSt, bool atRoot,
                       std::string_view mask, int searchAttr, bool compact,
                       std::int64_t parentTime, const Spreader* spread = nullptr,
                       CloseBatch* closer = nullptr);
// Empties `r` as a new read is, keeping the storage of its tables.
void ClearRead(DirRead& r);

// Opens host path `rel` (names joined by "/") as a directory beneath directory `rootFd`,
// following no link on the way and never climbing out of it: openat2 with RESOLVE_BENEATH
// and RESOLVE_NO_SYMLINKS where the kernel has it (and `useOpenat2`), else one component at a
// time with O_NOFOLLOW, ".." refused. `access` is O_RDONLY or O_PATH. -1 with errno on failure.
// With `noMounts`, openat2 also refuses to cross a mount point (EXDEV), the last component's
// included; the portable way does not tell.
int OpenBeneath(int rootFd, const std::string& rel, int access, bool useOpenat2,
                bool noMounts = false);

// How a directory below a drive's root opened for reading.
enum class Opened { Failed, MountPoint, Read };
// The directories whose sub-directories a walk opened lately, a few held open (as paths
// only), so that their next sub-directories open by their own names instead of by their
// paths from the root: a walk reads the sub-directories of one directory one after the other,
// and a walk down several chains at once goes from one chain to the next.
class ParentDir {
 public:
  static constexpr std::size_t kMostHeld = 16;
  // Holds at most `held` directories (1 to kMostHeld).
  explicit ParentDir(std::size_t held = kMostHeld)
      : slots_(std::clamp<std::size_t>(held, 1, kMostHeld)) {}
  ~ParentDir() { Close(); }
  ParentDir(const ParentDir&) = delete;
  ParentDir& operator=(const ParentDir&) = delete;
  void Close();
  // Directory `host` (a host path below root `rootFd`, without a trailing "/") opened for
  // reading: its last component by name from its parent, which is kept for the next one.
  // `noMounts`: as for OpenBeneath. Out of descriptors it fails so, having let go of the
  // other directories held, so that the caller makes room and asks again.
  int Open(int rootFd, const std::string& host, bool noMounts = false);

 private:
  struct Held {
    std::string host;  // the directory's host path, while fd is open
    int fd = -1;
    std::uint64_t used = 0;  // when it was last opened from
  };
  // The held directory `dir`, opened (from the deepest held one above it, else from the
  // root) when it is not held yet; null when it cannot be opened, with `noRoom` when that is
  // for want of descriptors.
  Held* Hold(int rootFd, std::string_view dir, bool& noRoom);
  // The deepest held directory above `dir`; null when none is.
  Held* DeepestAbove(std::string_view dir);
  // Closes every held directory but `keep`.
  void CloseBut(const Held* keep);
  std::size_t slots_;
  std::array<Held, kMostHeld> held_;
  std::uint64_t clock_ = 0;
};
// Opens directory `host` below root `rootFd` (on device `rootDev`) for reading, with its status
// into `st`: the one its parent's listing saw when `listed` is known, so that it takes no call
// of its own and a mount point there is not opened at all; else its own status. `fd` is the
// directory opened, for Read only.
// With `parent`, the directory opens through it.
Opened OpenListed(int rootFd, dev_t rootDev, const std::string& host, const ListedStatus& listed,
                  struct stat& st, int& fd, ParentDir* parent = nullptr);

}  // namespace talveno
