// The cache of name tables: the DOS names of each host directory read outside a scan, kept by
// device and inode while the directory's times stay, with the DOS names that vanished from it
// since; DOS names are mapped to host names here.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dir_key.h"
#include "platform/name_table.h"

namespace talveno {

// What says whether a directory's contents changed since its name table was built.
struct Stamp {
  timespec mtim{}, ctim{};
  explicit Stamp(const struct stat& st) : mtim(st.st_mtim), ctim(st.st_ctim) {}
  Stamp() = default;
  bool operator==(const Stamp& o) const {
    return mtim.tv_sec == o.mtim.tv_sec && mtim.tv_nsec == o.mtim.tv_nsec &&
           ctim.tv_sec == o.ctim.tv_sec && ctim.tv_nsec == o.ctim.tv_nsec;
  }
};

// A directory's name table as last read, with the DOS names that were in the table before
// and are gone now: a path through such a name is a directory that vanished, not a path that
// never existed.
struct CachedTable {
  Stamp stamp;
  NameTable table;
  std::vector<std::string> vanished;  // folded DOS names
  bool Vanished(std::string_view dos) const;
};

// What a DOS name in a directory turned out to be.
enum class Look { Found, Missing, Vanished, Failed };

class NameCache {
 public:
  // Keeps the table a read produced for the directory of status `st`. One of more than
  // kCachedNames names is held only until another table is read, or until Release, and
  // tells no vanished names.
  CachedTable& Store(const struct stat& st, NameTable&& names);
  // The name table of directory `fd` (status `st`): the cached one while the directory is
  // unchanged, else read again. Null with `err` set when it cannot be read.
  CachedTable* TableFor(int fd, const struct stat& st, int& err);
  // Maps DOS name `dos` in directory `fd` to its host name (and the DOS name as the table
  // spells it). A kept name still maps to itself in a directory that cannot be read.
  Look LookUp(int fd, const struct stat& st, std::string_view dos, std::string& host,
              std::string& canon, int& err);
  // A table is kept for the directory of status `st`, current or not.
  bool Holds(const struct stat& st) const { return tables_.count(DirKey{st.st_dev, st.st_ino}); }
  // Lets go of the large table held, if any.
  void Release() { large_ = CachedTable(); }
  // The table kept for the directory of status `st` while it is unchanged; null otherwise.
  CachedTable* Current(const struct stat& st);

 private:
  // The most vanished names a table keeps.
  static constexpr std::size_t kMaxVanished = 4096;

  static constexpr std::size_t kCachedNames = 65536;

  std::unordered_map<DirKey, CachedTable, DirKeyHash> tables_;
  CachedTable large_;  // the last table too large for tables_
  DirKey largeKey_{0, 0};
};

}  // namespace talveno
