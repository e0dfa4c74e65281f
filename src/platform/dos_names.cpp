#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <iterator>
#include <numeric>

namespace talveno::dosnames {

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

// The bytes a kept name may hold, as a table: aliasing asks it for every byte of every name.
constexpr std::array<bool, 256> kAllowed = [] {
  std::array<bool, 256> t{};
  for (int c = 0x21; c < 0x7F; ++c) t[c] = true;
  for (unsigned char c : std::string_view("\\/:*?\"<>|")) t[c] = false;
  return t;
}();

bool Allowed(unsigned char c) { return kAllowed[c]; }

// What an alias is cut from, as far as it uses it: the first 6 characters of the stem and the
// first 3 of the extension.
struct AliasParts {
  char stem[6];
  std::size_t stemLen;
  char ext[3];
  std::size_t extLen;
};

// The first `max` characters (at most) of `text` cleaned: each run of disallowed bytes (so each
// multi-byte character too) made one "_". Returns how many were written to `out`.
std::size_t CleanPrefix(std::string_view text, char* out, std::size_t max) {
  std::size_t n = 0;
  bool inRun = false;
  for (std::size_t i = 0; i < text.size() && n < max; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (Allowed(c)) {
      out[n++] = static_cast<char>(c);
      inRun = false;
    } else if (!inRun) {
      out[n++] = '_';
      inRun = true;
    }
  }
  return n;
}

// The name with leading dots dropped, cleaned, split at the last dot; an empty stem is "_".
// A dot is an allowed byte that ends any run, so the cleaned name's last dot is the host's
// last dot after the leading ones, and cleaning the two sides apart gives the same text.
AliasParts CutAliasParts(std::string_view host) {
  std::size_t start = host.find_first_not_of('.');
  std::string_view rest = host.substr(start == std::string_view::npos ? host.size() : start);
  std::size_t dot = rest.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  AliasParts p;
  p.stemLen = CleanPrefix(stem, p.stem, sizeof p.stem);
  p.extLen = CleanPrefix(ext, p.ext, sizeof p.ext);
  if (p.stemLen == 0) {
    p.stem[0] = '_';
    p.stemLen = 1;
  }
  return p;
}

// stem~N.ext into `out`, returning its length: up to 7 minus the digits of N stem characters
// (none once N has 7 digits), and no "." without an extension. The longest alias, "~" with
// the 10 digits of the largest unsigned, "." and 3 characters, leaves out[15] untouched.
static_assert(sizeof(unsigned) <= 4, "an alias number has at most 10 digits");
std::size_t MakeAlias(const AliasParts& p, unsigned n, char (&out)[16]) {
  char digits[10];
  auto count = static_cast<std::size_t>(std::to_chars(digits, std::end(digits), n).ptr - digits);
  std::size_t keep = std::min(count < 7 ? 7 - count : 0, p.stemLen);
  std::memcpy(out, p.stem, keep);
  std::size_t len = keep;
  out[len++] = '~';
  std::memcpy(out + len, digits, count);
  len += count;
  if (p.extLen) {
    out[len++] = '.';
    std::memcpy(out + len, p.ext, p.extLen);
    len += p.extLen;
  }
  return len;
}

// A short text zero-padded into 16 bytes, read as two words: a folded kept name or alias (at
// most 15 bytes), or an alias group (stem in bytes 0-5, extension in 6-8). Their characters are
// never NUL, so equal keys mean equal texts and the all-zero key is free to mark an empty slot.
struct NameKey {
  std::uint64_t lo, hi;
  bool operator==(const NameKey&) const = default;
};

NameKey KeyOf(const char (&bytes)[16]) {
  NameKey k;
  std::memcpy(&k.lo, bytes, 8);
  std::memcpy(&k.hi, bytes + 8, 8);
  return k;
}

// The key of `text` (at most 15 bytes) folded to upper case.
NameKey FoldedKey(std::string_view text) {
  char bytes[16] = {};
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = Fold(text[i]);
  return KeyOf(bytes);
}

// An open-addressing hash table of NameKeys with a number each, linear probing. Sized once for
// the most keys it will hold and then at most half full, so a probe always ends and slots never
// move. Tables of up to kInline slots (up to 32 keys) live on the stack.
class KeyTable {
 public:
  explicit KeyTable(std::size_t keys) {
    std::size_t cap = 16;
    int bits = 4;
    while (cap < keys * 2) {
      cap *= 2;
      ++bits;
    }
    if (cap <= kInline) {
      slots_ = inline_;
      std::fill_n(slots_, cap, Slot{});
    } else {
      heap_.resize(cap);  // cleared by value-initialisation
      slots_ = heap_.data();
    }
    mask_ = cap - 1;
    shift_ = 64 - bits;
  }
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  // Adds `key`; false when it was there already.
  bool Add(const NameKey& key) {
    bool added;
    Find(key, added);
    return added;
  }

  // The number of `key`, which is added with number 0 when absent.
  unsigned& operator[](const NameKey& key) {
    bool added;
    return Find(key, added).value;
  }

 private:
  struct Slot {
    NameKey key;
    unsigned value;
  };

  Slot& Find(const NameKey& key, bool& added) {
    // Multiplicative hashing: the top bits of the product depend on every bit of the key.
    std::uint64_t h = (key.lo ^ (key.hi * 0x9E3779B97F4A7C15u)) * 0xBF58476D1CE4E5B9u;
    for (std::size_t i = h >> shift_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key) {
        added = false;
        return s;
      }
      if (s.key == NameKey{}) {
        s.key = key;
        added = true;
        return s;
      }
    }
  }

  static constexpr std::size_t kInline = 64;
  Slot inline_[kInline];  // left uninitialised: the constructor clears the ones in use
  std::vector<Slot> heap_;
  Slot* slots_;
  std::size_t mask_;
  int shift_;
};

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
  std::vector<std::string> out;
  AssignAliases(hosts, out);
  return out;
}

void AssignAliases(const std::vector<std::string_view>& hosts, std::vector<std::string>& out) {
  out.resize(hosts.size());
  for (std::string& alias : out) alias.clear();
  struct Pending {
    std::string_view host;
    std::size_t index;  // in `hosts` and `out`
  };
  thread_local std::vector<Pending> aliased;  // kept from call to call for its storage
  aliased.clear();
  aliased.reserve(hosts.size());
  // Every alias holds a "~", so only the kept names with one can stand in an alias's way
  // (few or none in most directories).
  std::vector<std::string_view> keptWithTilde;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (!IsKeptName(hosts[i]))
      aliased.push_back({hosts[i], i});
    else if (hosts[i].find('~') != std::string_view::npos)
      keptWithTilde.push_back(hosts[i]);
  }
  if (aliased.empty()) return;

  // The names an alias must differ from, folded: those kept names, then each alias as it is
  // handed out.
  KeyTable taken(keptWithTilde.size() + aliased.size());
  for (std::string_view kept : keptWithTilde) taken.Add(FoldedKey(kept));
  std::sort(aliased.begin(), aliased.end(),
            [](const Pending& a, const Pending& b) { return a.host < b.host; });

  // Names whose stem begins alike and whose extension is alike try the same candidates, so
  // each such group resumes at the number after its last one instead of from 1 again. A group
  // is keyed by its folded stem (6 characters at most) and extension, each zero-padded.
  KeyTable groups(aliased.size());
  for (const Pending& p : aliased) {
    const AliasParts parts = CutAliasParts(p.host);
    AliasParts folded = parts;
    char group[16] = {};
    for (std::size_t k = 0; k < parts.stemLen; ++k) group[k] = folded.stem[k] = Fold(parts.stem[k]);
    for (std::size_t k = 0; k < parts.extLen; ++k) group[6 + k] = folded.ext[k] = Fold(parts.ext[k]);
    unsigned& next = groups[KeyOf(group)];
    // Candidates are made from the folded parts, to be looked up; the alias keeps the case.
    unsigned n = next ? next : 1;
    for (;; ++n) {
      char candidate[16] = {};
      MakeAlias(folded, n, candidate);
      if (taken.Add(KeyOf(candidate))) break;
    }
    next = n + 1;
    char alias[16];
    out[p.index].assign(alias, MakeAlias(parts, n, alias));
  }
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
  SplitPath(text, p);
  return p;
}

void SplitPath(std::string_view text, DosPath& p) {
  p.drive = -1;
  p.parts.clear();
  text = UpToNul(text);
  if (text.size() >= 2 && text[1] == ':') {
    char c = Fold(text[0]);
    p.drive = c >= 'A' && c <= 'Z' ? c - 'A' : 26;  // 26: a prefix that names no drive letter
    text.remove_prefix(2);
  }
  p.absolute = !text.empty() && (text[0] == '\\' || text[0] == '/');
  p.trailingSeparator = text.size() > 1 && (text.back() == '\\' || text.back() == '/');
  // A plain loop: find_first_of looks each character up in the set with a call of its own.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\\' && text[i] != '/') continue;
    if (i > start) p.parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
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
