// One read of one host directory: the name table (every host name with its DOS name) and the
// entries a search asked for, with their attribute bytes, date and time words and sizes.
// ReadHostDirectory touches no shared state, so it can run on any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/listed_status.h"
#include "platform/name_table.h"

namespace talveno {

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

// Entry `e` of a search's own listing into find record `rec`, as the search hands it out.
inline void PutEntry(ListedEntry&& e, FindRecord& rec) {
  rec.name = std::move(e.name);
  std::tie(rec.attr, rec.date, rec.time, rec.size, rec.linkDev, rec.linkIno) =
      std::tie(e.attr, e.date, e.time, e.size, e.linkDev, e.linkIno);
}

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

// Whether a search of `mask` with search attribute `attr` gives entry `e`.
inline bool Admits(const CompactEntry& e, std::string_view mask, int attr) {
  return dosnames::MatchMask(mask, e.Name()) && dosnames::SearchAdmits(e.attr, attr);
}
// A mask and search attribute that admit every entry of a directory.
inline bool AdmitsAll(std::string_view mask, int attr) {
  mask = dosnames::UpToNul(mask);
  return (mask == "*.*" || mask == "*") &&
         dosnames::SearchAdmits(dosattr::Hidden | dosattr::System | dosattr::Directory, attr);
}

class CloseBatch;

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
  // The host names of those sub-directories, in the same order, where the read keeps no
  // name table (a read ahead makes them off the taking thread).
  std::vector<std::string> subdirHosts;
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

}  // namespace talveno
