// Closing descriptors in batches: a run of consecutive numbers with one call.
#pragma once

namespace talveno {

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

}  // namespace talveno
