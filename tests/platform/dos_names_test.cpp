#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace talveno {
namespace {

// The plain form of AssignAliases and its helpers, before it was made allocation-free: one
// std::string per step. Kept as the reference whose output the fast form must equal.
namespace reference {

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Fold(c);
  return out;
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

bool IsKeptName(std::string_view host) {
  if (host.empty() || host.size() > 12 || host[0] == '.') return false;
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return Allowed(static_cast<unsigned char>(c)); });
}

}  // namespace reference

std::vector<std::string> ReferenceAliases(const std::vector<std::string_view>& hosts) {
  using namespace reference;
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

std::vector<std::string_view> Views(const std::vector<std::string>& names) {
  return {names.begin(), names.end()};
}

// Names that differ in their digits only: "<prefix><n, width digits><suffix>" for n in [0, count).
std::vector<std::string> Numbered(const char* prefix, int count, int width, const char* suffix) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*d", width, i);
    out.push_back(prefix + std::string(digits) + suffix);
  }
  return out;
}

// Hand-picked names with their aliases ("" for a kept name), each case one directory.
TEST(DosNames, AliasesOfOddNames) {
  struct Case {
    std::vector<std::string> hosts;
    std::vector<std::string> aliases;
  };
  std::vector<Case> cases = {
      // Only dots: nothing left, so the stem is "_"; byte order decides the numbers.
      {{"....", "..."}, {"_~2", "_~1"}},
      // Leading dots dropped; the rest split at the last dot, even if only leading dots had one.
      {{".bashrc", "...txt", ".a.", ". .txt"}, {"bashrc~1", "txt~1", "a~1", "_~1.txt"}},
      // The stem keeps its inner dots; the extension is cut to 3 after the last dot.
      {{"a.b.c.d e.f g", "version.1.2.3.tar.gz", "name.extension!"},
       {"a.b.c.~1.f_g", "versio~1.gz", "name~1.ext"}},
      // A trailing dot leaves no extension; an empty stem before a dot is "_".
      {{"trailing dot.", ".. .", "abc ", ".\t.x"}, {"traili~1", "_~1", "abc_~1", "_~1.x"}},
      // A run of disallowed bytes, multi-byte characters included, becomes one "_".
      {{"  \t\x01x", "日本語.txt", "a\xff\xfe" "b.t\xe9x\xe9t", "x.日本", std::string("n\0ul", 4)},
       {"_x~1", "_~1.txt", "a_b~1.t_x", "x~1._", "n_ul~1"}},
      // Kept names can be 12 characters without an 8.3 shape; 13, or a leading dot, cannot.
      {{"abcdefghijkl", "x.toolongext", "abcdefghijklm", ".abcdefghijk"},
       {"", "", "abcdef~2", "abcdef~1"}},
      // Names that differ only in case: kept ones all kept, aliased ones numbered in byte order.
      {{"My File.txt", "my file.txt", "MY FILE.TXT", "Readme", "README"},
       {"My_Fil~2.txt", "my_fil~3.txt", "MY_FIL~1.TXT", "", ""}},
      // Kept names that look like aliases are skipped, whatever their case.
      {{"FOOBAR~1.TXT", "foobar~2.txt", "foobar baz.txt", "foo~1", ".foo"},
       {"", "", "foobar~3.txt", "", "foo~2"}},
  };
  // Different stems meet in one alias once the number leaves fewer stem characters: kept
  // names take ~1 to ~9 of both, so both go on to "abcde~1N".
  Case meet{{".abcde2", ".abcde1"}, {"abcde~11", "abcde~10"}};
  for (char stem : {'1', '2'})
    for (int i = 1; i <= 9; ++i) {
      meet.hosts.push_back(std::string("ABCDE") + stem + "~" + std::to_string(i));
      meet.aliases.push_back("");
    }
  cases.push_back(meet);
  // 1001 names of one group: the stem shrinks as the number grows past 9, 99 and 999.
  Case many{Numbered("long name ", 1001, 4, ".txt"), {}};
  for (int i = 1; i <= 1001; ++i)
    many.aliases.push_back((i < 10 ? "long_n~" : i < 100 ? "long_~" : i < 1000 ? "long~" : "lon~") +
                           std::to_string(i) + ".txt");
  cases.push_back(many);
  // A kept name taking a two-digit number sends the group past it.
  Case gap{Numbered("data file ", 12, 2, ""), {}};
  gap.hosts.push_back("DATA_~10");
  for (int i = 1; i <= 12; ++i)
    gap.aliases.push_back(i < 10 ? "data_f~" + std::to_string(i) : "data_~" + std::to_string(i + 1));
  gap.aliases.push_back("");
  cases.push_back(gap);

  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<std::string_view> views = Views(cases[c].hosts);
    EXPECT_EQ(dosnames::AssignAliases(views), cases[c].aliases) << "case " << c;
    EXPECT_EQ(ReferenceAliases(views), cases[c].aliases) << "case " << c << " (reference)";
  }
}

// Numbers of 7 digits and more leave no stem character: "~1000000". A million kept names take
// every number of 6 digits and fewer first.
TEST(DosNames, AliasesPastSixDigitsHaveNoStem) {
  std::vector<std::string> hosts = {".a", ".A", ".a.txt", "A B"};
  for (int n = 1; n < 1000000; ++n) hosts.push_back("A~" + std::to_string(n));
  std::vector<std::string_view> views = Views(hosts);
  std::vector<std::string> aliases = dosnames::AssignAliases(views);
  EXPECT_EQ(aliases[0], "~1000001");  // after ".A" in byte order
  EXPECT_EQ(aliases[1], "~1000000");
  EXPECT_EQ(aliases[2], "a~1.txt");
  EXPECT_EQ(aliases[3], "A_B~1");
  EXPECT_TRUE(std::all_of(aliases.begin() + 4, aliases.end(), [](auto& a) { return a.empty(); }));
}

// Families of names whose stems differ past their first characters, so that their aliases
// meet once the numbers are long enough to cut the stems ("FILE1~10" for FILE10 and FILE11,
// "FIL~1000" for all of them), some kept names taking numbers among them.
TEST(DosNames, AliasesOfStemsCutAlikeEqualThePlainForm) {
  std::vector<std::string> hosts;
  for (const auto& family : {Numbered(".file1", 1500, 4, ""), Numbered("file1", 1500, 4, "-long name"),
                             Numbered("file_", 1200, 4, ".verylongext"), Numbered("fil", 300, 3, " x.ver"),
                             Numbered("Fi le", 120, 3, "")})
    hosts.insert(hosts.end(), family.begin(), family.end());
  for (const char* kept : {"FILE10~1", "file11~1", "FILE1~15", "file~120", "FIL~1001", "FI~10000",
                           "FILE_~12.VER"})
    hosts.push_back(kept);
  std::vector<std::string_view> views = Views(hosts);
  EXPECT_EQ(dosnames::AssignAliases(views), ReferenceAliases(views));
}

// Seeded random directories, from a handful of names to a few thousand, mixing every kind of
// name the aliases must handle; the fast form must give the reference's aliases exactly.
TEST(DosNames, AliasesEqualThePlainFormOnGeneratedDirectories) {
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string kAllowedChars =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-~!#$%&'()@^`{}.+,;=[]";
  const std::vector<std::string> kOdd = {" ", "\t", "\x7f", "\xff", "*", "?", "<", ">", "|",
                                         ":", "\"", "\\", "é", "ж", "日本", "🙂", "  ",
                                         std::string(1, '\0'), "\x01"};
  const std::vector<std::string> kStems = {"report", "Report", "my long report", "long name",
                                           "a", "ab", "abcde", "abcdef", "abcdefg", "x y", "данные"};
  const std::vector<std::string> kExts = {"", ".txt", ".TXT", ".Txt", ".tar.gz", ".jpeg", ".",
                                          ".x", ".é", ". c"};
  auto word = [&](int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s += kAllowedChars[pick(static_cast<int>(kAllowedChars.size()))];
    return s;
  };
  auto flipCase = [&](std::string s) {
    for (char& c : s)
      if (std::isalpha(static_cast<unsigned char>(c)) && pick(2)) c ^= 0x20;
    return s;
  };
  auto name = [&](const std::vector<std::string>& sofar) -> std::string {
    switch (pick(10)) {
      case 0:  // kept-looking name of allowed characters, 1 to 12 of them
        return word(1 + pick(12));
      case 1: {  // a name that looks like an alias, often of a stem in use
        std::string stem = pick(2) ? kStems[pick(static_cast<int>(kStems.size()))] : word(1 + pick(6));
        for (char& c : stem)
          if (c == ' ') c = '_';
        std::string n = std::to_string(1 + pick(pick(2) ? 12 : 150));
        return flipCase(stem.substr(0, 7 - std::min<std::size_t>(n.size(), 6)) + "~" + n +
                        kExts[pick(4)]);
      }
      case 2:  // long name
        return word(13 + pick(60));
      case 3: {  // dots: leading, only, inner, trailing
        std::string s(static_cast<std::size_t>(pick(4)), '.');
        for (int parts = pick(4); parts >= 0; --parts) s += word(pick(5)) + (pick(3) ? "." : "");
        return s;
      }
      case 4: {  // odd bytes and UTF-8 among allowed ones
        std::string s;
        for (int i = pick(8); i >= 0; --i)
          s += pick(2) ? word(1 + pick(4)) : kOdd[pick(static_cast<int>(kOdd.size()))];
        return s;
      }
      case 5:  // a case twin of a name in the directory
        if (!sofar.empty()) return flipCase(sofar[pick(static_cast<int>(sofar.size()))]);
        [[fallthrough]];
      default: {  // a member of a few large groups of similar names, one of them huge
        std::string s = pick(4) ? flipCase("report") : kStems[pick(static_cast<int>(kStems.size()))];
        s += " " + std::to_string(pick(5000));
        return s + (pick(4) ? flipCase(".txt") : kExts[pick(static_cast<int>(kExts.size()))]);
      }
    }
  };

  std::size_t compared = 0, aliasedTotal = 0;
  for (int dir = 0; dir < 400; ++dir) {
    int size = dir % 40 == 0 ? 2000 + pick(3000) : 1 + pick(dir % 4 == 0 ? 300 : 25);
    std::vector<std::string> hosts;
    std::set<std::string> seen;  // a directory holds each name once
    while (static_cast<int>(hosts.size()) < size) {
      std::string n = name(hosts);
      if (n != "." && n != ".." && seen.insert(n).second) hosts.push_back(n);
    }
    std::vector<std::string_view> views = Views(hosts);
    std::vector<std::string> expected = ReferenceAliases(views);
    std::vector<std::string> got = dosnames::AssignAliases(views);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      ASSERT_EQ(got[i], expected[i]) << "directory " << dir << ", name \"" << hosts[i] << "\"";
      aliasedTotal += !expected[i].empty();
    }
    compared += hosts.size();
  }
  // The mix must really exercise aliases, not mostly kept names.
  EXPECT_GT(aliasedTotal, compared / 3);
}

// Small directories, as most are: a few groups of names that share a cut stem and extension,
// some groups of ten names and more, stems and extensions with "." or "~" in them, names in
// two cases, now and then a kept name with "~" or a directory past 32 names; the aliases must
// be the reference's exactly.
TEST(DosNames, AliasesOfSmallDirectoriesEqualThePlainForm) {
  std::mt19937 rng(21);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::vector<std::string> kStems = {"report", "Report", "my long report", "a", "abcdefg",
                                           "x.y", "a~b", "daten", "Папка", "file number"};
  const std::vector<std::string> kExts = {".txt", ".TXT", "", ".tar.gz", ".t~x", ".jpeg", "."};
  for (int dir = 0; dir < 3000; ++dir) {
    const std::size_t size = pick(10) == 0 ? 33 + pick(20) : 1 + pick(32);
    std::vector<std::string> hosts;
    std::set<std::string> seen;
    while (hosts.size() < size) {
      std::string n = kStems[pick(pick(2) ? 3 : kStems.size())];
      if (pick(3)) n += " " + std::to_string(pick(pick(2) ? 4 : 400));
      n += kExts[pick(pick(2) ? 2 : kExts.size())];
      if (pick(40) == 0) n = "REPORT~" + std::to_string(1 + pick(3)) + ".TXT";
      if (seen.insert(n).second) hosts.push_back(n);
    }
    std::vector<std::string_view> views = Views(hosts);
    ASSERT_EQ(dosnames::AssignAliases(views), ReferenceAliases(views)) << "directory " << dir;
  }
  // Two groups whose aliases meet as "repor~10.txt" once both pass nine names: ten spellings
  // of ".repor.txt" and "report 1.txt" to "report 10.txt".
  std::vector<std::string> meet;
  for (std::size_t i = 0; i < 10; ++i) {
    std::string n = ".repor.txt";
    for (std::size_t k = 0; k < 4; ++k)
      if (i >> k & 1) n[k + 1] ^= 0x20;
    meet.push_back(n);
    meet.push_back("report " + std::to_string(i + 1) + ".txt");
  }
  // A "~" in a stem: ".X.C~1" (stem X, extension C~1) and ".X~1.C." (stem X~1.C) both try
  // "X~1.C~1" first.
  for (const std::vector<std::string>& hosts :
       {meet, std::vector<std::string>{".X.C~1", ".X~1.C."}}) {
    std::vector<std::string_view> views = Views(hosts);
    EXPECT_EQ(dosnames::AssignAliases(views), ReferenceAliases(views));
  }
}

}  // namespace
}  // namespace talveno
