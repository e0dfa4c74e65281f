// Small shared text types: fixed-width fields, yes/no flags and the number text (the byte
// helpers they build on are in base/bytes.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace talveno {

// A shorter text padded with blanks on the right, a longer one cut to its first n characters.
std::string PadRight(std::string_view text, std::size_t n);
// Right-aligned: padded with blanks on the left; a longer text keeps its first n characters.
std::string PadLeft(std::string_view text, std::size_t n);
// Blanks removed at both ends / at the left / at the right.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// Writes a value in decimal to `out`, a minus sign in front of a negative one; returns the
// end. TwoDigits also puts "0" in front of a value from 0 to 9, as "%02d" does.
char* ManyDigits(char* out, int v);
// The two digits of 0 to 99, tens first: "00" to "99".
struct DigitPairs {
  char text[100][2];
  constexpr DigitPairs() : text() {
    for (int v = 0; v < 100; ++v) {
      text[v][0] = static_cast<char>('0' + v / 10);
      text[v][1] = static_cast<char>('0' + v % 10);
    }
  }
};
inline constexpr DigitPairs kDigitPairs;
inline char* TwoDigits(char* out, int v) {
  if (v >= 0 && v < 100) {
    std::memcpy(out, kDigitPairs.text[v], 2);
    return out + 2;
  }
  return ManyDigits(out, v);
}

// A text field that always holds exactly N characters, kept in place: copying one copies N
// bytes and a table of them is one block.
template <std::size_t N>
class Fixed {
 public:
  Fixed() { std::memset(c_, ' ', N); }
  Fixed(std::string_view text) { Assign(text); }  // NOLINT: assignment from texts
  Fixed(const char* text) { Assign(text); }       // NOLINT
  Fixed(const std::string& text) { Assign(text); }  // NOLINT
  Fixed(const Fixed&) = default;
  Fixed& operator=(const Fixed&) = default;
  Fixed& operator=(std::string_view text) { Assign(text); return *this; }
  Fixed& operator=(const char* text) { Assign(text); return *this; }
  Fixed& operator=(const std::string& text) { Assign(text); return *this; }
  // A shorter text padded with blanks, a longer one cut to its first N characters. The text
  // may be a view into the field itself.
  void Assign(std::string_view text) {
    const std::size_t n = text.size() < N ? text.size() : N;
    if constexpr (N <= 16) {
      // In moves of fixed sizes straight into the field, the text read in full before the
      // field is written, as it may view into the field.
      CopyPadded(c_, N, text.data(), n);
    } else {
      std::memmove(c_, text.data(), n);
      std::memset(c_ + n, ' ', N - n);
    }
  }

  std::string_view str() const { return {c_, N}; }
  operator std::string_view() const { return str(); }  // NOLINT
  std::string Trimmed() const { return Trim(str()); }
  // 1-based character position, as the field's positions are named.
  char At(std::size_t pos) const { return c_[pos - 1]; }
  void Set(std::size_t pos, char c) { c_[pos - 1] = c; }
  static constexpr std::size_t size() { return N; }

  friend bool operator==(const Fixed& a, const Fixed& b) { return std::memcmp(a.c_, b.c_, N) == 0; }
  // Against a plain text the stored characters are compared as they are, blanks included.
  friend bool operator==(const Fixed& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const Fixed& a, const char* b) { return a.str() == b; }
  friend bool operator==(const Fixed& a, const std::string& b) { return a.str() == b; }

 private:
  char c_[N];
};

// A text of at most N characters kept in place with its length (no allocation): a longer
// text is cut to its first N characters.
template <std::size_t N>
class ShortText {
  static_assert(N < 256);

 public:
  ShortText() = default;
  ShortText(std::string_view text) { assign(text); }  // NOLINT: assignment from texts
  ShortText(const char* text) { assign(text); }       // NOLINT
  ShortText(const std::string& text) { assign(text); }  // NOLINT
  ShortText& operator=(std::string_view text) { return assign(text); }
  ShortText& operator=(const char* text) { return assign(text); }
  ShortText& operator=(const std::string& text) { return assign(text); }
  ShortText& assign(std::string_view text) {
    len_ = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
    std::memmove(c_, text.data(), len_);
    return *this;
  }

  std::string_view str() const { return {c_, len_}; }
  operator std::string_view() const { return str(); }  // NOLINT
  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  char operator[](std::size_t i) const { return c_[i]; }

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.str() == b.str(); }
  friend bool operator==(const ShortText& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const ShortText& a, const char* b) { return a.str() == b; }
  friend bool operator==(const ShortText& a, const std::string& b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const ShortText& t) { return out << t.str(); }

 private:
  char c_[N] = {};
  std::uint8_t len_ = 0;
};

// A Fixed field that stamps every change with a number drawn from one count for all fields:
// a reader that remembers the stamp knows the field still holds what it saw without comparing
// its characters.
template <std::size_t N>
class StampedFixed {
 public:
  StampedFixed() = default;
  StampedFixed(const StampedFixed& other) : f_(other.f_) {}
  StampedFixed& operator=(const StampedFixed& other) { return Assign(other.f_); }
  StampedFixed& operator=(const Fixed<N>& text) { return Assign(text); }
  StampedFixed& operator=(std::string_view text) { return Assign(Fixed<N>(text)); }
  StampedFixed& operator=(const char* text) { return Assign(Fixed<N>(text)); }
  StampedFixed& operator=(const std::string& text) { return Assign(Fixed<N>(text)); }
  void Set(std::size_t pos, char c) {
    f_.Set(pos, c);
    stamp_ = NextStamp();
  }

  const Fixed<N>& value() const { return f_; }
  operator const Fixed<N>&() const { return f_; }  // NOLINT
  std::string_view str() const { return f_.str(); }
  std::string Trimmed() const { return f_.Trimmed(); }
  char At(std::size_t pos) const { return f_.At(pos); }
  static constexpr std::size_t size() { return N; }
  // Changes with every change of the field, and never comes back to an earlier value.
  std::uint64_t Stamp() const { return stamp_; }

  friend bool operator==(const StampedFixed& a, const StampedFixed& b) { return a.f_ == b.f_; }
  friend bool operator==(const StampedFixed& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const StampedFixed& a, const char* b) { return a.str() == b; }
  friend bool operator==(const StampedFixed& a, const std::string& b) { return a.str() == b; }

 private:
  static std::uint64_t NextStamp() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  StampedFixed& Assign(const Fixed<N>& text) {
    f_ = text;
    stamp_ = NextStamp();
    return *this;
  }

  Fixed<N> f_;
  std::uint64_t stamp_ = NextStamp();
};

// The name of the running routine, as the failure reports print it: a name of up to kInline
// characters is kept in a ShortText, so storing it copies its bytes and never allocates. A
// longer text (no routine has one) is kept whole in a string.
class ModuleName {
 public:
  static constexpr std::size_t kInline = 31;

  ModuleName() = default;
  ModuleName(std::string_view text) { Assign(text); }  // NOLINT: built from texts
  ModuleName(const char* text) { Assign(text); }       // NOLINT
  ModuleName& operator=(std::string_view text) { Assign(text); return *this; }
  ModuleName& operator=(const char* text) { Assign(std::string_view(text)); return *this; }
  void Assign(std::string_view text) {
    isLong_ = text.size() > kInline;
    if (isLong_) {
      long_.assign(text);
    } else {
      inline_.assign(text);
    }
  }

  std::string_view view() const { return isLong_ ? std::string_view(long_) : inline_.str(); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return view().empty(); }

  friend bool operator==(const ModuleName& a, const ModuleName& b) { return a.view() == b.view(); }
  friend bool operator==(const ModuleName& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ModuleName& a, const char* b) { return a.view() == b; }
  friend bool operator==(const ModuleName& a, const std::string& b) { return a.view() == b; }
  // Report lines are built as text + name.
  friend std::string operator+(std::string text, const ModuleName& m) {
    text.append(m.view());
    return text;
  }
  friend std::string operator+(const char* text, const ModuleName& m) {
    return std::string(text) + m;
  }

 private:
  ShortText<kInline> inline_;
  bool isLong_ = false;
  std::string long_;
};

inline std::ostream& operator<<(std::ostream& out, const ModuleName& m) { return out << m.view(); }

// Yes/no flags are texts holding "YES" or "NO"; a flag never set holds the empty text.
using Flag = std::string;
inline constexpr std::string_view kYes = "YES";
inline constexpr std::string_view kNo = "NO";

// The number text: a blank before a non-negative value (a minus sign before a negative one),
// plain decimal, no zero before the point of a value below 1, no trailing zeros, no point for
// a whole value.
std::string NumberText(long long value);
std::string NumberText(unsigned long long value);
std::string NumberText(int value);
std::string NumberText(long value);  // std::int64_t, which matched no overload on its own
std::string NumberText(unsigned value);
std::string NumberText(unsigned long value);
// Single precision: rounded to 7 significant digits (whole values keep all their digits).
std::string NumberText(float value);
// Double precision: rounded to 16 significant digits (whole values keep all their digits).
std::string NumberText(double value);

// The console form, as written by "write a number": the number text followed by one blank.
template <typename T>
std::string NumberItem(T value) {
  return NumberText(value) + " ";
}

// Reads a decimal number from the start of a text as BASIC's VAL does: leading blanks skipped,
// optional sign, digits, optional point and digits, optional exponent; a text that does not
// begin with a number reads as 0.
double ReadNumber(std::string_view text);

}  // namespace talveno
