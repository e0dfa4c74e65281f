// Freed heap memory of another thread's region is given back to the system.
#include "platform/heap_trim.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace talveno::testing {
namespace {

[[maybe_unused]] long ResidentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(TrimFreedHeap, GivesBackWhatAThreadFreedBetweenBlocksInUse) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers keep freed memory of their own";
#else
  // 32 MiB in blocks of 16 KiB, written; all freed but every sixteenth, so that no freed
  // stretch lies at the top of the thread's region, where freeing gives it back at once.
  std::vector<char*> kept;
  long before = 0, freed = 0;
  std::thread([&] {
    std::vector<char*> blocks(2048);
    for (char*& b : blocks) {
      b = new char[16 * 1024];
      std::memset(b, 1, 16 * 1024);
    }
    before = ResidentKiB();
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      if (k % 16 == 15) {
        kept.push_back(blocks[k]);
      } else {
        delete[] blocks[k];
      }
    }
    freed = ResidentKiB();
  }).join();
  EXPECT_GT(freed, before - 8 * 1024) << "freeing alone gave most of it back";
  // Called as after each batch of frees, until a call trims (the first ones do nothing).
  long now = freed;
  for (int k = 0; k < 200 && now >= freed - 16 * 1024; ++k) {
    TrimFreedHeap();
    now = ResidentKiB();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_LT(now, freed - 16 * 1024);
  for (char* b : kept) delete[] b;
#endif
}

}  // namespace
}  // namespace talveno::testing
