// Byte helpers for short texts: upper-casing, the text up to its NUL, trimming and copies of
// a few bytes in moves of fixed sizes. Host-neutral; every folder may include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace talveno {

// Letters a to z made upper case; every other byte unchanged.
inline char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperAscii(std::string_view text);

// The text up to, not including, its first NUL byte (DOS reads its texts so).
inline std::string_view UpToNul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The text without blanks at either end, as a view into it.
inline std::string_view TrimView(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  return text.substr(first, last - first);
}

// Writes the `n` bytes of `from`, sizeof(Word) to twice that, to `to` as their first and
// their last Word (two overlapping moves of a fixed size), after blanks up to `size` (at
// least `n`) when `kPad`. Every byte of `from` is read before one is written, so that `from`
// may lie within `to`.
template <class Word, bool kPad>
inline void MoveEnds(char* to, std::size_t size, const char* from, std::size_t n) {
  Word a, b;
  std::memcpy(&a, from, sizeof a);
  std::memcpy(&b, from + n - sizeof b, sizeof b);
  if (kPad && n < size) std::memset(to, ' ', size);
  std::memcpy(to, &a, sizeof a);
  std::memcpy(to + n - sizeof b, &b, sizeof b);
}
// `n` bytes of `from` (at most 16) into `to`, then blanks up to `size` (at least `n`) when
// `kPad`, without a library call or a loop, `from` read in full first.
template <bool kPad>
inline void MoveShort(char* to, std::size_t size, const char* from, std::size_t n) {
  if (n >= 8) {
    MoveEnds<std::uint64_t, kPad>(to, size, from, n);
  } else if (n >= 4) {
    MoveEnds<std::uint32_t, kPad>(to, size, from, n);
  } else if (n >= 2) {
    MoveEnds<std::uint16_t, kPad>(to, size, from, n);
  } else if (n == 1) {
    const char c = *from;
    if (kPad) std::memset(to, ' ', size);
    *to = c;
  } else if (kPad) {
    std::memset(to, ' ', size);
  }
}

// Copies `n` bytes, at most 16, without a library call or a loop.
inline void CopyShort(char* to, const char* from, std::size_t n) {
  MoveShort<false>(to, n, from, n);
}
// The same padded with blanks to `size` (at most 16), `from` read in full before `to` is
// written, so that it may lie within `to`.
inline void CopyPadded(char* to, std::size_t size, const char* from, std::size_t n) {
  MoveShort<true>(to, size, from, n);
}

// Copies `n` bytes: up to 16 in moves of fixed sizes, more by the library. The two must not
// overlap.
inline void CopyText(char* to, const char* from, std::size_t n) {
  if (n <= 16) {
    CopyShort(to, from, n);
  } else {
    std::memcpy(to, from, n);
  }
}

// Makes `out` hold `text` in its own storage: the length set, then the characters copied.
// `text` must not view into `out`.
inline void AssignText(std::string& out, std::string_view text) {
  if (out.size() != text.size()) out.resize(text.size());
  CopyText(out.data(), text.data(), text.size());
}

}  // namespace talveno
