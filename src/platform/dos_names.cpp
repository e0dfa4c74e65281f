#include "platform/dos_names.h"

#include <algorithm>
#include <ctime>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace talveno::dosnames {

std::string_view UpToNul(std::string_view text) {
  std::size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Fold(c);
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

namespace {

// "*" and "?" matching, case-insensitive, without copies: the classic single-backtrack walk.
bool Glob(std::string_view pat, std::string_view s) {
  std::size_t p = 0, i = 0, star = std::string_view::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = i;
    } else if (p < pat.size() && (pat[p] == '?' || Fold(pat[p]) == Fold(s[i]))) {
      ++p;
      ++i;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

bool Allowed(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  switch (c) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return false;
    default:
      return true;
  }
}

// The stem and extension an alias is cut from: leading dots dropped, each run of disallowed
// bytes (so each multi-byte character too) made one "_", split at the last dot.
void AliasParts(std::string_view host, std::string& stem, std::string& ext) {
  std::size_t start = host.find_first_not_of('.');
  std::string clean;
  bool inRun = false;
  for (std::size_t i = start == std::string_view::npos ? host.size() : start; i < host.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(host[i]);
    if (Allowed(c)) {
      clean += static_cast<char>(c);
      inRun = false;
    } else if (!inRun) {
      clean += '_';
      inRun = true;
    }
  }
  std::size_t dot = clean.rfind('.');
  if (dot == std::string::npos) {
    stem = clean;
    ext.clear();
  } else {
    stem = clean.substr(0, dot);
    ext = clean.substr(dot + 1, 3);
  }
  if (stem.empty()) stem = "_";
}

std::string MakeAlias(const std::string& stem, const std::string& ext, unsigned n) {
  std::string digits = std::to_string(n);
  std::size_t keep = digits.size() < 7 ? 7 - digits.size() : 0;
  std::string alias = stem.substr(0, keep);
  alias += '~';
  alias += digits;
  if (!ext.empty()) {
    alias += '.';
    alias += ext;
  }
  return alias;
}

}  // namespace

bool MatchMask(std::string_view mask, std::string_view name) {
  mask = UpToNul(mask);
  if (EqualNoCase(mask, name)) return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*") {
    return Glob(mask.substr(0, mask.size() - 2), name) || Glob(mask, name);
  }
  if (!mask.empty() && mask.back() == '.') {
    return name.find('.') == std::string_view::npos && Glob(mask.substr(0, mask.size() - 1), name);
  }
  return Glob(mask, name);
}

bool SearchAdmits(std::uint8_t attr, int searchAttr) {
  constexpr int kSpecial = 0x02 | 0x04 | 0x10;  // hidden, system, directory
  return (attr & kSpecial & ~searchAttr) == 0;
}

bool IsKeptName(std::string_view host) {
  if (host.empty() || host.size() > 12 || host[0] == '.') return false;
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return Allowed(static_cast<unsigned char>(c)); });
}

std::vector<std::string> AssignAliases(const std::vector<std::string_view>& hosts) {
  std::vector<std::string> out(hosts.size());
  std::vector<std::size_t> aliased;
  for (std::size_t i = 0; i < hosts.size(); ++i)
    if (!IsKeptName(hosts[i])) aliased.push_back(i);
  if (aliased.empty()) return out;

  std::unordered_set<std::string> taken;
  taken.reserve(hosts.size() * 2);
  for (std::size_t i = 0; i < hosts.size(); ++i)
    if (IsKeptName(hosts[i])) taken.insert(Fold(hosts[i]));
  std::sort(aliased.begin(), aliased.end(),
            [&](std::size_t a, std::size_t b) { return hosts[a] < hosts[b]; });

  // Names whose stem begins alike and whose extension is alike try the same candidates, so
  // each such group resumes at the number after its last one instead of from 1 again.
  std::unordered_map<std::string, unsigned> resume;
  std::string stem, ext;
  for (std::size_t i : aliased) {
    AliasParts(hosts[i], stem, ext);
    std::string group = Fold(stem.substr(0, 6)) + '.' + Fold(ext);
    unsigned& next = resume[group];
    unsigned n = next ? next : 1;
    std::string alias;
    for (;; ++n) {
      alias = MakeAlias(stem, ext, n);
      if (taken.insert(Fold(alias)).second) break;
    }
    next = n + 1;
    out[i] = std::move(alias);
  }
  return out;
}

void PackDateTime(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
  constexpr std::uint16_t kFirstDate = (0 << 9) | (1 << 5) | 1;
  constexpr std::uint16_t kLastDate = (127 << 9) | (12 << 5) | 31;
  constexpr std::uint16_t kLastTime = (23 << 11) | (59 << 5) | 29;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) {  // beyond what the C library can break down
    date = seconds < 0 ? kFirstDate : kLastDate;
    time = seconds < 0 ? 0 : kLastTime;
    return;
  }
  long year = static_cast<long>(tm.tm_year) + 1900;
  if (year < 1980) {
    date = kFirstDate;
    time = 0;
  } else if (year > 2107) {
    date = kLastDate;
    time = kLastTime;
  } else {
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  }
}

DosPath SplitPath(std::string_view text) {
  DosPath p;
  text = UpToNul(text);
  if (text.size() >= 2 && text[1] == ':') {
    char c = Fold(text[0]);
    p.drive = c >= 'A' && c <= 'Z' ? c - 'A' : 26;  // 26: a prefix that names no drive letter
    text.remove_prefix(2);
  }
  p.absolute = !text.empty() && (text[0] == '\\' || text[0] == '/');
  p.trailingSeparator = text.size() > 1 && (text.back() == '\\' || text.back() == '/');
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t j = text.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = text.size();
    if (j > i) p.parts.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return p;
}

bool ApplyParts(std::vector<std::string>& dir, const std::vector<std::string_view>& parts) {
  for (std::string_view part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (dir.empty()) return false;
      dir.pop_back();
      continue;
    }
    dir.emplace_back(part);
  }
  return true;
}

}  // namespace talveno::dosnames
