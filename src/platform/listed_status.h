// A directory's status as the listing of the directory above saw it.
#pragma once

#include <sys/stat.h>

#include <climits>
#include <cstdint>

namespace talveno {

// A modification time that is not known.
inline constexpr std::int64_t kNoTime = INT64_MIN;

// A directory's status as the listing of the directory above saw it: enough to open and read
// it without a status call of its own.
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

}  // namespace talveno
