// Byte helpers for short texts: upper-casing.
#include "base/bytes.h"

namespace talveno {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

}  // namespace talveno
