#include "base/bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace talveno {
namespace {

// Texts are read up to their first NUL, wherever it stands and however long the text is.
TEST(Bytes, UpToNulAtEveryPlace) {
  for (std::size_t n = 0; n <= 20; ++n) {
    std::string text(n, 'a');
    EXPECT_EQ(UpToNul(text), text) << n;
    for (std::size_t at = 0; at < n; ++at) {
      std::string cut = text;
      cut[at] = '\0';
      EXPECT_EQ(UpToNul(cut), text.substr(0, at)) << n << " " << at;
      cut[n - 1] = '\0';  // a second NUL later on changes nothing
      EXPECT_EQ(UpToNul(cut), text.substr(0, at)) << n << " " << at;
    }
  }
  EXPECT_EQ(UpToNul(std::string_view("\x80\xff\x01\x7f\x80\x81", 6)).size(), 6u);
}

}  // namespace
}  // namespace talveno
