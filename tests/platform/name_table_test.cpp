#include "platform/name_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talveno {
namespace {

// Host names of every kind: kept ones that differ only in case, kept ones with a "~" that
// an alias must avoid, long and dotted names that take aliases, one spelled as another's alias.
const std::vector<std::string> kHosts = {
    "readme.txt", "README.TXT", "ReadMe.Txt", "LONGFILENAME.TXT", "longfilename.txt.bak",
    "LONGFI~1.TXT", "longfi~2.txt", ".profile", "a b.c", "Документ.txt", "x", "Report 2024.doc",
    "report 2024.DOC", "REPORT~1.DOC", "zz.top"};

NameTable Table(bool later) {
  NameTable t;
  for (const std::string& h : kHosts) EXPECT_TRUE(t.Add(h));
  if (later) {
    t.AliasLater();
  } else {
    t.Alias();
  }
  return t;
}

// The entry a lookup must give: the exact spelling, else the first case-insensitive match in
// byte order of host names.
std::size_t Expected(const NameTable& t, std::string_view dos) {
  std::size_t found = NameTable::npos;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t.Dos(i) == dos) return i;
    if (dosnames::EqualNoCase(t.Dos(i), dos) &&
        (found == NameTable::npos || t.Host(i) < t.Host(found)))
      found = i;
  }
  return found;
}

TEST(NameTable, LookupsWithAliasesOwedOrMadeAgreeWithTheRule) {
  const NameTable eager = Table(false);
  std::vector<std::string> queries = {"MISSING.TXT", "LONGFI~3.TXT", "PROFIL~1", "X", "x ",
                                      ".PROFILE", "A B.C", "_~1.TXT"};
  for (std::size_t i = 0; i < eager.size(); ++i) {
    const std::string dos(eager.Dos(i));
    queries.push_back(dos);
    queries.push_back(dosnames::Fold(dos));
    std::string lower = dos;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    queries.push_back(lower);
  }
  // A table asked for the first time, with its aliases owed; the same after it has been asked
  // often enough to sort its index; and one given back its aliases and index, then asked
  // again from the start.
  NameTable fresh = Table(true), warm = Table(true), lean = Table(false);
  for (int k = 0; k < 20; ++k) (void)warm.Find("README.TXT");
  lean.Lean();
  for (std::size_t i = 0; i < eager.size(); ++i) {
    EXPECT_EQ(fresh.Dos(i), eager.Dos(i)) << kHosts[i];
    EXPECT_EQ(lean.Dos(i), eager.Dos(i)) << kHosts[i];
  }
  for (const std::string& q : queries) {
    const std::size_t want = Expected(eager, q);
    EXPECT_EQ(Table(true).Find(q), want) << q;
    EXPECT_EQ(fresh.Find(q), want) << q;
    EXPECT_EQ(warm.Find(q), want) << q;
    EXPECT_EQ(lean.Find(q), want) << q;
  }
}

}  // namespace
}  // namespace talveno
