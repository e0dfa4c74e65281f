// The DOS services the program relies on: directory searches, the extended error, the default
// drive and each drive's current directory, drive capacity, and the configuration file's
// reading and replacing. The host implementation stands DOS drives over host directories.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace talveno {

// The extended error triple of the last failed call (INT 21h function 59h).
struct DosError {
  int code = 0;
  int errClass = 0;
  int action = 0;
  friend bool operator==(const DosError&, const DosError&) = default;
};

// Attribute bits of a directory entry.
namespace dosattr {
inline constexpr std::uint8_t ReadOnly = 0x01, Hidden = 0x02, System = 0x04, Volume = 0x08,
                              Directory = 0x10, Archive = 0x20;
}

// What a Dos implementation keeps of a search between find first and find next: each
// implementation derives its own, and reads back only what it started itself.
class SearchState {
 public:
  virtual ~SearchState() = default;
};

// The find record (disk transfer area) of a directory search: one entry, and the search state
// between find first and find next.
struct FindRecord {
  std::uint8_t attr = 0;
  std::uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
  std::uint16_t date = 0;  // bits 15-9 years since 1980, 8-5 month, 4-0 day
  std::uint64_t size = 0;  // bytes; 64 bits, so files of 2 GiB and more count at their size
  std::string name;        // the DOS name, at most 12 characters
  // The identity (device, inode) of a regular file with more than one name; both 0 otherwise.
  std::uint64_t linkDev = 0, linkIno = 0;
  std::shared_ptr<SearchState> search;  // the Dos implementation's; never touched by callers
};

// Error codes of the DOS calls that the program tells apart.
namespace doserr {
inline constexpr int FileNotFound = 2, PathNotFound = 3, TooManyFiles = 4, AccessDenied = 5,
                     OutOfMemory = 8, InvalidDrive = 15, NoMoreFiles = 18, GeneralFailure = 31;
}

// Codes of the start-up error trap for a failed opening of a file for reading.
namespace trapcode {
inline constexpr int BadFileName = 52, FileNotFound = 53, IoError = 57, TooManyFiles = 67,
                     PermissionDenied = 70, PathFileAccess = 75, PathNotFound = 76;
}

// What the file pass takes of one directory at once: of the entries a search would give, the
// files (neither a directory nor a name beginning with "."), their count, their sizes added in
// listing order one by one in single precision (each step the exact sum rounded once), and the
// last file's name; and how many entries the search gives in all.
struct DirFiles {
  std::int32_t files = 0;
  float bytes = 0;
  std::string lastName;
  std::int64_t entries = 0;
};

// What a walk takes of a listing: the count of all its entries and, in listing order, those
// that are directories ("." and ".." among them where the listing has them).
struct DirSubDirs {
  std::int64_t entries = 0;
  std::vector<FindRecord> dirs;
};

class Dos {
 public:
  virtual ~Dos() = default;

  // Find first (4Eh): `spec` is drive + path + mask, such as C:\*.* or C:\DOS\*.EXE; `attr`
  // the search attribute. True with the first entry in `rec`; false on failure, with
  // ExtendedError() telling why (code 18 when nothing matches).
  virtual bool FindFirst(std::string_view spec, int attr, FindRecord& rec) = 0;
  // Find next (4Fh): true with the next entry; false at the end (code 18) or on failure.
  virtual bool FindNext(FindRecord& rec) = 0;
  // Get extended error (59h): the triple of the last failed call.
  virtual DosError ExtendedError() const = 0;

  // Current default drive (19h): 0 = A, 1 = B, ...
  virtual bool CurrentDrive(int& drive) = 0;
  // Current directory (47h) of drive `drive` (1 = A, 2 = B, ...), without drive letter and
  // leading backslash; empty at the root.
  virtual bool CurrentDir(int drive, std::string& dir) = 0;
  // Capacity in bytes of drive `drive` (0 = A): the size of the file system that holds its root.
  virtual bool Capacity(int drive, double& bytes) = 0;

  // Makes drive `drive` (0 = A) the current drive; false (code 15) when it has no root.
  virtual bool SetCurrentDrive(int drive) = 0;
  // Changes the current directory of a drive: "path" for the current drive, "X:path" for
  // drive X. False (code 3, 15, ...) when the path does not resolve to a directory.
  virtual bool ChangeDir(std::string_view path) = 0;
  // The host directory that stands for the current directory of the current drive; commands
  // run by the interpreter start there.
  virtual std::string HostCurrentDir() = 0;
  // That directory opened for a command to start in (close-on-exec; the caller closes it), as
  // its text may be too long for the host to resolve or lead through a link; -1 and errno when
  // it cannot be opened.
  virtual int OpenHostCurrentDir() {
    return ::open(HostCurrentDir().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }

  // Opens the file at DOS path `path` for reading and returns at most `maxBytes` of it.
  // Returns 0, or the start-up error trap's code for the failure (53 file not found, ...).
  virtual int ReadFile(std::string_view path, std::size_t maxBytes, std::string& bytes) = 0;
  // Replaces the file at DOS path `path` with `bytes`: written to a temporary file in the same
  // directory, then renamed over the old one, so a failed write leaves the old file as it was.
  // False with `why` naming the cause on failure.
  virtual bool ReplaceFile(std::string_view path, std::string_view bytes, std::string& why) = 0;

  // The configuration file, whose DOS path `path` is (the start-up directory's talveno.cfg):
  // read and replaced as ReadFile and ReplaceFile do, where the host keeps it. ConfigFileName
  // is the name the reports give it.
  virtual int ReadConfigFile(std::string_view path, std::size_t maxBytes, std::string& bytes) {
    return ReadFile(path, maxBytes, bytes);
  }
  virtual bool ReplaceConfigFile(std::string_view path, std::string_view bytes, std::string& why) {
    return ReplaceFile(path, bytes, why);
  }
  virtual std::string ConfigFileName(std::string_view path) { return std::string(path); }

  // Hints around one scan (the directory pass and the file pass): in between, an
  // implementation may keep the listings it read and read ahead the directories it expects to
  // be listed next, as long as every search gives what a fresh read would. ScanEnd drops all
  // of it, so the next scan reads afresh; it is also called when a scan is abandoned.
  virtual void ScanBegin() {}
  virtual void ScanEnd() {}
  // During a scan, the files of the directory a search of `spec` with `attr` would list, as
  // one result, where the implementation keeps that directory's listing; false otherwise (the
  // caller then searches entry by entry).
  virtual bool FilesOf(std::string_view /*spec*/, int /*attr*/, DirFiles& /*out*/) { return false; }
  // During a scan, what a search of `spec` with `attr` would list, as one result: its entries
  // counted and its directories as find first and find next give them, where the
  // implementation has that listing at hand; false, with nothing done, otherwise and where the
  // search fails with more than no files (the caller then searches entry by entry).
  virtual bool SubDirsOf(std::string_view /*spec*/, int /*attr*/, DirSubDirs& /*out*/) {
    return false;
  }
  // Said after ScanBegin, before the first search: the file pass will ask FilesOf with
  // `tail` (a separator and the mask, as it ends each search text) and `attr`. The layer may
  // then keep only those results of the directories it lists, not their entries.
  virtual void ScanFiles(std::string_view /*tail*/, int /*attr*/) {}
};

}  // namespace talveno
