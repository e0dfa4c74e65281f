// Freed heap memory given back to the system, no more often than the calls' own time allows.
#include "platform/heap_trim.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace talveno {

namespace {

std::int64_t NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr std::int64_t kLeastGap = 5000;  // microseconds
constexpr std::int64_t kGapPerCost = 20;
std::atomic<std::int64_t> g_next{0};  // no call trims before this time
std::atomic<bool> g_trimming{false};
constexpr int kCallsBeforeFirst = 64;
std::atomic<int> g_calls{0};

}  // namespace

void TrimFreedHeap() {
  if (g_calls.load(std::memory_order_relaxed) < kCallsBeforeFirst &&
      g_calls.fetch_add(1, std::memory_order_relaxed) < kCallsBeforeFirst)
    return;
  const std::int64_t start = NowMicroseconds();
  if (start < g_next.load(std::memory_order_relaxed)) return;
  if (g_trimming.exchange(true, std::memory_order_acquire)) return;
  malloc_trim(0);
  const std::int64_t end = NowMicroseconds();
  g_next.store(end + std::max(kLeastGap, kGapPerCost * (end - start)), std::memory_order_relaxed);
  g_trimming.store(false, std::memory_order_release);
}

}  // namespace talveno
