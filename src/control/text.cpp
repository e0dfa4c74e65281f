#include "control/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

namespace {

// Writes |v| rounded to `digits` significant digits in plain decimal notation.
std::string PlainDecimal(double v, int digits) {
  if (v == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
  // buf: d.ddddde[+-]XX
  std::string mant;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') mant += *p;
  int exp = std::atoi(p + 1);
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
  return (std::signbit(v) && v != 0 ? "-" : " ") + PlainDecimal(std::fabs(v), digits);
}

}  // namespace

std::string NumberText(long long value) {
  return (value < 0 ? "" : " ") + std::to_string(value);
}

std::string NumberText(int value) { return NumberText(static_cast<long long>(value)); }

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
  return std::strtod(num.c_str(), nullptr);
}

}  // namespace talveno
