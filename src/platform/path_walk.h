// The path walk: a DOS directory path resolved to the host directory it names, opened beneath
// its drive's root and never through a link: by its host path where the drive's known
// directories hold it whole, else one component at a time, each found in the known
// directories or else in the cache of name tables; and the start-up directory's host path
// resolved the other way, to DOS names.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/fd.h"
#include "platform/known_dirs.h"
#include "platform/name_cache.h"

namespace talveno {

// One DOS drive over a host directory: its root, its current directory and the directories
// met on it.
struct HostDrive {
  std::string root;  // canonical host directory; empty: the letter has no root
  Fd rootFd;         // the root, held open (O_PATH); taken again when a scan finds it replaced
  dev_t rootDev = 0;
  std::vector<std::string> dos;  // current directory, as DOS components
  std::string host;              // and as a host path below the root
  bool dirKnown = true;  // false when the start-up directory had no DOS path
  DosError dirError;
  KnownDirs known;
};

// A DOS directory path opened beneath its drive root.
struct Walk {
  int err = 0;           // errno of the host call that failed
  bool missing = false;  // a component is in no name table: no such path
  Fd fd;
  struct stat st {};
  dev_t rootDev = 0;
  std::vector<std::string> dos;
  std::string host;
  std::uint32_t node = KnownDirs::kNone;  // in the drive's KnownDirs
};

// Opens directory `parts` of drive `drv` beneath its root, one component at a time, never
// following a link: each host name comes from a name table, so it is one plain entry of
// the directory above. `forReading`: the last directory opened for reading, else O_PATH.
// A name not in the known directories is looked up in `names`.
Walk OpenDir(HostDrive& drv, NameCache& names, const std::vector<std::string>& parts,
             bool forReading);
// Directory `host` below drive `drv`'s root, the host entry a DOS path was bound to, opened
// with `access` (O_PATH: as a path only) following no link, its status into `st`; -1 with
// errno ENOENT where it is gone, or a file or a link now.
int OpenBound(const HostDrive& drv, const std::string& host, int access, struct stat& st);
// The same as a path only.
int OpenBound(const HostDrive& drv, const std::string& host);
// The DOS components of the start-up directory: each host component named as the table of
// its directory names it. `rest`: the start-up directory's host path below the
// root. Sets the drive's current directory, or marks it as having no DOS path.
void FindStartDir(HostDrive& drv, NameCache& names, const std::string& rest);
// Absolute host path `path` opened as a directory, as a path only, where no component of it
// is a symbolic link; -1 with errno otherwise.
int OpenWithoutLinks(const std::string& path);

}  // namespace talveno
