// Closing descriptors in batches: a run of consecutive numbers with one call.
#include "platform/close_batch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace talveno {

void CloseBatch::Add(int fd) {
  if (count_ == kSize) Flush();
  fds_[count_++] = fd;
}

void CloseBatch::Flush() {
  std::sort(fds_, fds_ + count_);
  // Open descriptors are distinct, so a run of consecutive numbers among them holds only
  // these: one call closes it. A descriptor held elsewhere (as a parent directory is) only
  // splits the run.
#ifdef SYS_close_range
  static std::atomic<bool> noCloseRange{false};
#endif
  for (int i = 0; i < count_;) {
    int end = i + 1;
    while (end < count_ && fds_[end] == fds_[end - 1] + 1) ++end;
#ifdef SYS_close_range
    if (end - i > 1 && !noCloseRange) {
      if (syscall(SYS_close_range, static_cast<unsigned>(fds_[i]),
                  static_cast<unsigned>(fds_[end - 1]), 0u) == 0) {
        i = end;
        continue;
      }
      noCloseRange = true;  // not there (ENOSYS) or refused: one call each from now on
    }
#endif
    for (; i < end; ++i) ::close(fds_[i]);
  }
  count_ = 0;
}

}  // namespace talveno
