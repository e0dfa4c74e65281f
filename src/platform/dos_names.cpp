// The DOS side of names and paths: file masks, names kept as their own DOS names, ~N aliases
// and the splitting of DOS path texts.
#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>
#include <numeric>
#include <type_traits>

#include "platform/probe_table.h"

namespace talveno::dosnames {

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

// The bytes a kept name may hold, by byte value.
constexpr std::array<bool, 256> kAllowed = [] {
  std::array<bool, 256> t{};
  for (int c = 0x21; c < 0x7F; ++c) t[c] = true;
  for (unsigned char c : std::string_view("\\/:*?\"<>|")) t[c] = false;
  return t;
}();

bool Allowed(unsigned char c) { return kAllowed[c]; }

// What an alias is cut from, as far as it uses it: the first 6 characters of the stem and the
// first 3 of the extension, each zero-padded, so that they can be moved in fixed sizes.
struct AliasParts {
  char stem[8] = {};
  char ext[4] = {};
  std::size_t stemLen = 0;
  std::size_t extLen = 0;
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
  const void* last = rest.empty() ? nullptr : ::memrchr(rest.data(), '.', rest.size());
  const std::size_t dot =
      last ? static_cast<std::size_t>(static_cast<const char*>(last) - rest.data())
           : std::string_view::npos;
  std::string_view stem = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  AliasParts p;
  p.stemLen = CleanPrefix(stem, p.stem, 6);
  p.extLen = CleanPrefix(ext, p.ext, 3);
  if (p.stemLen == 0) {
    p.stem[0] = '_';
    p.stemLen = 1;
  }
  return p;
}

// stem~N.ext into `out`, which must be all zeros, returning its length: up to 7 minus the
// digits of N stem characters (none once N has 7 digits), and no "." without an extension.
// The parts are moved in fixed sizes; what lands past the alias is the parts' zero padding,
// so `out` stays zero-padded. The longest alias, "~" with the 10 digits of the largest
// unsigned, "." and 3 characters, ends at out[14].
static_assert(sizeof(unsigned) <= 4, "an alias number has at most 10 digits");
std::size_t MakeAlias(const AliasParts& p, unsigned n, char (&out)[16]) {
  char digits[10];
  std::size_t count = 1;
  if (n < 10) {
    digits[0] = static_cast<char>('0' + n);
  } else {
    count = static_cast<std::size_t>(std::to_chars(digits, std::end(digits), n).ptr - digits);
  }
  const std::size_t keep = std::min(count < 7 ? 7 - count : 0, p.stemLen);
  // Stem bytes past `keep` are written over by "~" and the digits, or are the zero padding.
  std::memcpy(out, p.stem, 8);
  std::size_t len = keep;
  out[len++] = '~';
  std::memcpy(out + len, digits, count);
  len += count;
  if (p.extLen) {
    out[len] = '.';
    std::memcpy(out + len + 1, p.ext, 4);  // at most to out[15], with the padding's zero
    len += 1 + p.extLen;
  }
  return len;
}

// A short text zero-padded into 16 bytes, read as two words: a folded kept name or alias (at
// most 15 bytes), or an alias group (stem in the first word, extension in the second). Their
// characters are never NUL, so equal keys mean equal texts and the all-zero key is free to
// mark an empty slot.
struct NameKey {
  std::uint64_t lo, hi;
  bool operator==(const NameKey&) const = default;
};
std::uint64_t HashOfKey(const NameKey& key) { return key.lo ^ (key.hi * 0x9E3779B97F4A7C15u); }

// The ASCII letters of a word of ASCII bytes folded to upper case, eight at once: a byte's
// top bit is clear, so adding to it carries into no other byte.
std::uint64_t FoldWord(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t fromA = w + (0x80 - 'a') * kOnes;      // top bit set from 'a' on
  const std::uint64_t pastZ = w + (0x80 - 'z' - 1) * kOnes;  // top bit set past 'z'
  const std::uint64_t lower = fromA & ~pastZ & (0x80 * kOnes);
  return w - (lower >> 2);  // 0x20 off each lower-case letter
}

// The folded key of 16 bytes of allowed ASCII characters and zero padding.
NameKey FoldedKeyOf(const char* bytes) {
  NameKey k;
  std::memcpy(&k.lo, bytes, 8);
  std::memcpy(&k.hi, bytes + 8, 8);
  return {FoldWord(k.lo), FoldWord(k.hi)};
}

// The folded key of a kept name (at most 12 allowed ASCII characters).
NameKey FoldedKey(std::string_view kept) {
  char bytes[16] = {};
  std::memcpy(bytes, kept.data(), std::min<std::size_t>(kept.size(), 15));
  return FoldedKeyOf(bytes);
}

// The first 16 bytes of `text`, zero-padded, as two words that order as the bytes do: texts
// whose words differ order as their words, others must be compared in full.
struct OrderKey {
  std::uint64_t hi, lo;
};
OrderKey OrderKeyOf(std::string_view text) {
  char bytes[16] = {};
  std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), 16));
  std::uint64_t a, b;
  std::memcpy(&a, bytes, 8);
  std::memcpy(&b, bytes + 8, 8);
  if constexpr (std::endian::native == std::endian::little) {
    a = __builtin_bswap64(a);
    b = __builtin_bswap64(b);
  }
  return {a, b};
}

// A value for each NameKey added: a number, or nothing (a set of keys).
struct NoValue {};
template <class Value>
class KeyTableOf {
 public:
  // Room for `keys` keys.
  explicit KeyTableOf(std::size_t keys) : table_(keys) {}

  // Adds `key`; false when it was there already.
  bool Add(const NameKey& key) {
    bool added;
    Place(key, added);
    return added;
  }

  // The value of `key`, which is added with the value-initialised one when absent.
  Value& operator[](const NameKey& key) {
    bool added;
    return Place(key, added).value;
  }

 private:
  struct Entry {
    NameKey key;  // the all-zero key: empty
    [[no_unique_address]] Value value;
    bool empty() const { return key == NameKey{}; }
    std::uint64_t hash() const { return HashOf(key); }
  };
  static_assert(!std::is_empty_v<Value> || sizeof(Entry) == sizeof(NameKey));
  static std::uint64_t HashOf(const NameKey& key) { return HashOfKey(key); }
  Entry& Place(const NameKey& key, bool& added) {
    Entry& e =
        table_.Insert(HashOf(key), [&key](const Entry& in) { return in.key == key; }, added);
    if (added) e = Entry{key, Value{}};
    return e;
  }
  // Up to 32 keys without an allocation.
  ProbeTable<Entry, 64> table_;
};
using KeyTable = KeyTableOf<unsigned>;
using KeySet = KeyTableOf<NoValue>;

// For the candidates stem~N.ext of one cut of a stem (the stem as a number of N's width cuts
// it) and one extension, where the numbers from that width's smallest on that are all taken
// end.
class CutHints {
 public:
  // The first number at or above `n` that may be free for `parts` at n's width, as far as
  // known; the smallest number of the next width when every one of n's width is taken.
  unsigned From(const AliasParts& parts, unsigned n) {
    for (;;) {
      const unsigned end = hints_[KeyOf(parts, n)];
      if (end <= n) return n;
      n = end;
    }
  }
  // Every number of n's width up to `n` is taken for `parts`.
  void Taken(const AliasParts& parts, unsigned n) {
    unsigned& end = hints_[KeyOf(parts, n)];
    end = std::max(end, n + 1);
  }

 private:
  // The stem as the candidate for `n` keeps it, the extension and n's width.
  static NameKey KeyOf(const AliasParts& parts, unsigned n) {
    int digits = 1;
    for (unsigned v = n; v >= 10; v /= 10) ++digits;
    const std::size_t keep = std::min<std::size_t>(digits < 7 ? 7 - digits : 0, parts.stemLen);
    char stem[8] = {};
    std::memcpy(stem, parts.stem, keep);
    NameKey k{};
    std::memcpy(&k.lo, stem, 8);
    std::uint32_t ext;
    std::memcpy(&ext, parts.ext, 4);
    k.lo = FoldWord(k.lo);
    k.hi = FoldWord(ext) | (std::uint64_t(digits) << 32);
    return k;
  }
  KeyTable hints_{0};  // by cut, width and extension: 0 where nothing is known
};

// The folded key of a group of names that try the same candidates: the stem as cut (6
// characters at most) and the extension, each zero-padded.
NameKey GroupKeyOf(const AliasParts& parts) {
  NameKey group;
  std::memcpy(&group.lo, parts.stem, 8);
  std::uint32_t ext;
  std::memcpy(&ext, parts.ext, 4);
  return {FoldWord(group.lo), FoldWord(ext)};
}

// The aliases of a few names, where no two groups can meet: no kept name holds "~" (the
// caller's part), no cut stem holds "~", and each group has fewer than 10 names. An alias
// stem~N.ext then reads back as its stem (up to the first "~"), its one digit N and its
// extension, so each name's first candidate is free: N is its place in byte order among the
// names of its group, as the general form hands the numbers out. False, with `out` to be
// made in the general form, where that does not hold.
bool FewAliases(const std::vector<std::string_view>& hosts, std::vector<ShortAlias>& out) {
  constexpr std::size_t kFew = 32;
  const std::size_t n = hosts.size();
  if (n > kFew) return false;
  thread_local std::vector<AliasParts> parts;
  parts.resize(n);
  NameKey groups[kFew];
  // Each group marked in one of 64 bits by its hash: a name whose bit no other name has is
  // alone in its group.
  std::uint8_t bit[kFew];
  std::uint64_t seen = 0, shared = 0;
  for (std::size_t i = 0; i < n; ++i) {
    parts[i] = CutAliasParts(hosts[i]);
    if (std::memchr(parts[i].stem, '~', parts[i].stemLen)) return false;
    groups[i] = GroupKeyOf(parts[i]);
    bit[i] = static_cast<std::uint8_t>(
        (HashOfKey(groups[i]) * 0xBF58476D1CE4E5B9u) >> 58);
    shared |= seen & (std::uint64_t(1) << bit[i]);
    seen |= std::uint64_t(1) << bit[i];
  }
  for (std::size_t i = 0; i < n; ++i) {
    unsigned place = 1;
    if (shared >> bit[i] & 1) {
      for (std::size_t j = 0; j < n; ++j) {
        if (j == i || bit[j] != bit[i] || !(groups[j] == groups[i])) continue;
        if (hosts[j] == hosts[i]) return false;  // names given twice: the general form's order
        place += hosts[j] < hosts[i];
      }
    }
    if (place > 9) return false;
    char candidate[16] = {};
    const std::size_t len = MakeAlias(parts[i], place, candidate);
    std::memcpy(out[i].text, candidate, sizeof out[i].text);
    out[i].size = static_cast<std::uint8_t>(len);
  }
  return true;
}

}  // namespace

bool MatchMask(std::string_view mask, std::string_view name) {
  mask = UpToNul(mask);
  if (EqualNoCase(mask, name)) return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*") {
    const bool noDot = name.find('.') == std::string_view::npos;
    return (noDot && Glob(mask.substr(0, mask.size() - 2), name)) || Glob(mask, name);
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

bool IsKeptName(std::string_view host) { return LookAtName(host).kept; }

KeptLook LookAtName(std::string_view host) {
  if (host.empty() || host.size() > 12 || host[0] == '.') return {};
  bool allowed = true, tilde = false;
  for (char c : host) {
    allowed &= Allowed(static_cast<unsigned char>(c));
    tilde |= c == '~';
  }
  return {allowed, allowed && tilde};
}

std::vector<std::string> AssignAliases(const std::vector<std::string_view>& hosts) {
  // Every alias holds a "~", so only the kept names with one can stand in an alias's way.
  std::vector<std::string_view> aliased, keptWithTilde;
  std::vector<std::size_t> at;  // of each aliased name in `hosts`
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const KeptLook look = LookAtName(hosts[i]);
    if (!look.kept) {
      aliased.push_back(hosts[i]);
      at.push_back(i);
    } else if (look.tilde) {
      keptWithTilde.push_back(hosts[i]);
    }
  }
  std::vector<ShortAlias> made;
  AssignAliases(aliased, keptWithTilde, made);
  std::vector<std::string> out(hosts.size());
  for (std::size_t k = 0; k < made.size(); ++k) out[at[k]] = made[k].view();
  return out;
}

void AssignAliases(const std::vector<std::string_view>& hosts,
                   const std::vector<std::string_view>& keptWithTilde,
                   std::vector<ShortAlias>& out) {
  out.assign(hosts.size(), ShortAlias{});
  if (hosts.empty()) return;
  if (keptWithTilde.empty() && FewAliases(hosts, out)) return;
  struct Pending {
    OrderKey order;
    std::uint32_t index;  // in `hosts` and `out`
  };
  // Kept from call to call for its storage, up to a size.
  thread_local std::vector<Pending> aliased;
  struct Scratch {
    std::vector<Pending>& names;
    ~Scratch() {
      constexpr std::size_t kKept = 65536;
      if (names.capacity() > kKept) std::vector<Pending>().swap(names);
    }
  } scratch{aliased};
  aliased.clear();
  aliased.reserve(hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i)
    aliased.push_back({OrderKeyOf(hosts[i]), static_cast<std::uint32_t>(i)});

  // The names an alias must differ from, folded: those kept names, then each alias as it is
  // handed out.
  KeySet taken(keptWithTilde.size() + aliased.size());
  for (std::string_view kept : keptWithTilde) taken.Add(FoldedKey(kept));
  // Byte order of the host names: by their first 16 bytes, as two words, then in full.
  std::sort(aliased.begin(), aliased.end(), [&hosts](const Pending& a, const Pending& b) {
    if (a.order.hi != b.order.hi) return a.order.hi < b.order.hi;
    if (a.order.lo != b.order.lo) return a.order.lo < b.order.lo;
    return hosts[a.index] < hosts[b.index];
  });

  // Names whose stem begins alike and whose extension is alike try the same candidates, so
  // each such group resumes at the number after its last one instead of from 1 again. A group
  // is keyed by its folded stem (6 characters at most) and extension, each zero-padded.
  KeyTable groups(0);  // grown as groups come
  // Groups whose stems begin alike give the same candidates once their numbers are long
  // enough to cut the stems to that beginning ("FILE1~10" for both FILE10 and FILE11): after
  // a collision, a group resumes past the numbers that such groups are known to have taken.
  CutHints sameCut;
  for (std::size_t k = 0; k < aliased.size(); ++k) {
    // The names are taken in byte order, not where they lie: the next ones are fetched early.
    constexpr std::size_t kAhead = 8;
    if (k + kAhead < aliased.size()) {
      const std::uint32_t ahead = aliased[k + kAhead].index;
      __builtin_prefetch(hosts[ahead].data());
      __builtin_prefetch(&out[ahead], 1);
    }
    const Pending& p = aliased[k];
    const AliasParts parts = CutAliasParts(hosts[p.index]);
    unsigned& next = groups[GroupKeyOf(parts)];
    // A candidate is looked up folded; the alias keeps the case.
    unsigned n = next ? next : 1;
    ShortAlias& alias = out[p.index];
    for (bool first = true;; ++n, first = false) {
      // After a collision, the numbers known to be taken for the stem as cut at n's width.
      if (!first) n = sameCut.From(parts, n);
      char candidate[16] = {};
      const std::size_t len = MakeAlias(parts, n, candidate);
      if (taken.Add(FoldedKeyOf(candidate))) {
        std::memcpy(alias.text, candidate, sizeof alias.text);
        alias.size = static_cast<std::uint8_t>(len);
        if (!first) sameCut.Taken(parts, n);
        break;
      }
    }
    next = n + 1;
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
