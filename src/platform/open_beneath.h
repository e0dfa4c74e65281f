// Opening host directories beneath a drive's root without following links or climbing out:
// a path from the root, from a directory held open above it, or as its parent's listing saw it.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/listed_status.h"

namespace talveno {

// Host path `base` and `name` joined by "/", without a separator after an empty base or one
// that ends in "/"; JoinHostInto puts it into `out`, whose storage it uses again.
std::string JoinHost(std::string_view base, std::string_view name);
void JoinHostInto(std::string& out, std::string_view base, std::string_view name);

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
// only): a directory opens by its own name through its parent, held here or opened for it
// from the deepest directory held above it, else from the root. A parent newly held takes the
// place of its own parent where that is held, else an empty place, else that of the one used
// longest ago.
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
    std::uint64_t used = 0;  // when it was last opened from; 0: to go first
    std::uint32_t below = 0;  // directories held since that were opened from it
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
