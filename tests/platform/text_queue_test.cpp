#include "platform/text_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace talveno {
namespace {

// Every text comes back whole, in order, with its number, however much of it the one before
// shared: none, all of it, more than it has, or a longer start; with pushes between pops, past
// the point where the used part of the buffer is let go.
TEST(TextQueue, GivesBackEveryTextWholeInOrder) {
  const std::vector<std::string> texts = {
      "C:",         "C:\\A",        "C:\\A\\B",   "C:\\A\\C",  "C:\\A",  "C:\\A",
      "D:\\X\\Y",   "",             "C:\\LONGER", "C:\\LONG",  "C:\\LONGEST\\NAME",
      std::string(5000, 'S'),       std::string(4999, 'S') + "T",  "C:\\A\\B\\C\\D"};
  TextQueue q;
  std::deque<std::pair<std::string, std::uint32_t>> model;
  std::uint32_t number = 0;
  for (int round = 0; round < 40; ++round) {
    for (const std::string& t : texts) {
      q.Push(t, number);
      model.emplace_back(t, number++);
      // One pop for every second push, so the queue grows while it turns over.
      if (number % 2 == 0) {
        ASSERT_EQ(q.FrontText(), model.front().first) << number;
        ASSERT_EQ(q.FrontNumber(), model.front().second);
        q.Pop();
        model.pop_front();
      }
    }
    ASSERT_EQ(q.size(), model.size());
  }
  while (!model.empty()) {
    ASSERT_EQ(q.FrontText(), model.front().first);
    ASSERT_EQ(q.FrontNumber(), model.front().second);
    q.Pop();
    model.pop_front();
  }
  EXPECT_TRUE(q.empty());
  // Emptied, it starts afresh: nothing of the texts before is shared.
  q.Push("C:\\A\\B", 7);
  q.Push("C:\\A\\C", 8);
  q.Clear();
  q.Push("C:\\Z", 9);
  EXPECT_EQ(q.FrontText(), "C:\\Z");
  EXPECT_EQ(q.FrontNumber(), 9u);
  EXPECT_EQ(q.size(), 1u);
}

}  // namespace
}  // namespace talveno
