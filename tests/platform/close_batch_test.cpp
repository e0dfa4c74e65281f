// A batch of descriptors closes what it was given and nothing else.
#include "platform/close_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

namespace talveno::testing {
namespace {

// A batch closes every descriptor given to it, in runs of consecutive numbers and alone, by
// the time a full batch takes one more and by its flush, and none it was not given: those
// held in between stay open.
TEST(CloseBatch, ClosesWhatItWasGivenAndNothingElse) {
  auto isOpen = [](int fd) { return fcntl(fd, F_GETFD) != -1; };
  // All opened first, so that no number comes back while the test looks at it. Every
  // seventh is held by someone else, splitting the runs; the rest go in the batch.
  std::vector<int> given, held;
  for (int i = 0; i < 150; ++i) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    (i % 7 == 3 ? held : given).push_back(fd);
  }
  int last = -1;
  {
    CloseBatch batch;
    for (int fd : given) batch.Add(fd);
    // 130 given: two full batches closed on the way, the last ones still open.
    int stillOpen = 0;
    for (int fd : given) stillOpen += isOpen(fd);
    EXPECT_GT(stillOpen, 0);
    EXPECT_LT(stillOpen, static_cast<int>(given.size()));
    batch.Flush();
    for (int fd : given) EXPECT_FALSE(isOpen(fd)) << fd;
    for (int fd : held) EXPECT_TRUE(isOpen(fd)) << fd;
    // The destructor closes what was added after the flush.
    last = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(last, 0);
    batch.Add(last);
  }
  EXPECT_FALSE(isOpen(last));
  for (int fd : held) {
    EXPECT_TRUE(isOpen(fd)) << fd;
    close(fd);
  }
}

}  // namespace
}  // namespace talveno::testing
