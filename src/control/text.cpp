// Text helpers: padding, trimming, the number texts and reading a number.
#include "control/text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace talveno {

std::string PadRight(std::string_view text, std::size_t n) {
  std::string out(text.substr(0, n));
  out.resize(n, ' ');
  return out;
}

std::string PadLeft(std::string_view text, std::size_t n) {
  if (text.size() >= n) return std::string(text.substr(0, n));
  return std::string(n - text.size(), ' ') + std::string(text);
}

std::string TrimLeft(std::string_view text) {
  std::size_t b = text.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
  std::size_t e = text.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

char* ManyDigits(char* out, int v) {
  const bool negative = v < 0;
  unsigned magnitude = negative ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  if (negative) *out++ = '-';
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

namespace {

// Writes |v| rounded to `digits` significant digits in plain decimal notation. The digits come
// from std::to_chars, which ignores the locale: the point is always a point.
std::string PlainDecimal(double v, int digits) {
  if (v == 0) return "0";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
  // buf: d.ddddde[+-]XX
  std::string mant;
  const char* p = buf;
  for (; p != r.ptr && *p != 'e'; ++p)
    if (*p != '.') mant += *p;
  int exp = 0;
  if (p != r.ptr) {
    ++p;
    if (*p == '+') ++p;
    std::from_chars(p, r.ptr, exp);
  }
  while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
  // The value is 0.mant × 10^(exp + 1).
  int pointPos = exp + 1;  // digits before the point
  std::string out;
  if (pointPos <= 0) {
    out = "." + std::string(static_cast<std::size_t>(-pointPos), '0') + mant;
  } else if (static_cast<std::size_t>(pointPos) >= mant.size()) {
    out = mant + std::string(static_cast<std::size_t>(pointPos) - mant.size(), '0');
  } else {
    out = mant.substr(0, static_cast<std::size_t>(pointPos)) + "." +
          mant.substr(static_cast<std::size_t>(pointPos));
  }
  return out;
}

std::string Signed(double v, int digits) {
  if (std::isnan(v)) return " NaN";
  if (std::isinf(v)) return v < 0 ? "-Inf" : " Inf";
  const char* sign = std::signbit(v) && v != 0 ? "-" : " ";
  // A whole value is written with every digit it holds, however many: rounding 16777216 to
  // 7 digits would print a number that was never stored.
  if (std::trunc(v) == v) {
    char buf[400];  // the largest double has 309 digits
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, 0);
    return sign + std::string(buf, r.ptr);
  }
  return sign + PlainDecimal(std::fabs(v), digits);
}

// The decimal order of magnitude of an unsigned number text "ddd.ddde[+-]ddd" that is not zero:
// the position of its first significant digit, counted from the point (1 for the units).
long long DecimalOrder(std::string_view num) {
  const std::size_t e = num.find('e');
  const std::string_view mant = num.substr(0, e);
  long long order = 0;
  const std::size_t point = mant.find('.');
  const std::string_view whole = mant.substr(0, point);
  const std::size_t firstWhole = whole.find_first_not_of('0');
  if (firstWhole != std::string_view::npos) {
    order = static_cast<long long>(whole.size() - firstWhole);
  } else if (point != std::string_view::npos) {
    const std::size_t firstFrac = mant.find_first_not_of('0', point + 1);
    order = -static_cast<long long>(firstFrac - point - 1);
  }
  if (e != std::string_view::npos) {
    std::string_view ex = num.substr(e + 1);
    const bool minus = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
    long long n = 0;
    // An exponent too long for the count is as far out as any.
    if (std::from_chars(ex.data(), ex.data() + ex.size(), n).ec != std::errc()) n = 1LL << 40;
    if (n > (1LL << 40)) n = 1LL << 40;
    order += minus ? -n : n;
  }
  return order;
}

}  // namespace

std::string NumberText(long long value) {
  return (value < 0 ? "" : " ") + std::to_string(value);
}

std::string NumberText(unsigned long long value) { return " " + std::to_string(value); }

std::string NumberText(int value) { return NumberText(static_cast<long long>(value)); }
std::string NumberText(long value) { return NumberText(static_cast<long long>(value)); }
std::string NumberText(unsigned value) { return NumberText(static_cast<unsigned long long>(value)); }
std::string NumberText(unsigned long value) {
  return NumberText(static_cast<unsigned long long>(value));
}

std::string NumberText(float value) { return Signed(static_cast<double>(value), 7); }

std::string NumberText(double value) { return Signed(value, 16); }

double ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string num;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) num += text[i++];
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') { num += text[i++]; digits = true; }
  if (i < text.size() && text[i] == '.') {
    num += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') { num += text[i++]; digits = true; }
  }
  if (!digits) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::string e = "e";
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) e += text[j++];
    bool ed = false;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') { e += text[j++]; ed = true; }
    if (ed) num += e;
  }
  // std::from_chars reads the point whatever the locale; it takes no plus sign.
  const bool negative = num[0] == '-';
  const std::size_t from = num[0] == '-' || num[0] == '+' ? 1 : 0;
  double value = 0;
  const auto r = std::from_chars(num.data() + from, num.data() + num.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity or zero, by the decimal order of magnitude.
    value = DecimalOrder(num.substr(from)) > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace talveno
