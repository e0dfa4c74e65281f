/*
 * Checks the bytes of the configuration file in both directions, over a DOS layer that keeps files
 * in memory. Saving is compared with a literal file image; reading goes through Load, which runs
 * ReadConfig and EditConfigFile in the start-up order and is judged by the colour table and sort
 * criterion that result. The helpers File and Lines build well-shaped files in which one detail
 * differs, so a table of cases can show what a damaged value costs.
 */
#include "config/cfgfile.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "config/colors.h"
#include "config/cfgdos.h"

namespace talveno {
namespace {

using testing::CfgEnv;

// The layout is the stamp, a reserved line, nine foreground,background pairs, the sort criterion
// and a closing 1Ah. That makes 5 + 6 + 46 + 3 + 1 = 61 bytes, because 14,0 is the one pair taking
// six bytes instead of five.
const std::string kBuiltinFile =
    "1.1\r\n\"\",0\r\n7,0\r\n0,7\r\n7,0\r\n7,0\r\n14,0\r\n7,0\r\n7,0\r\n7,0\r\n7,0\r\n1\r\n\x1a";

using Pairs = std::vector<std::pair<int, int>>;

// The result is compared whole with TablePairs, so the built-in colours must be in item order,
// without an extra entry.
Pairs BuiltinPairs() {
  Pairs p;
  for (const auto& c : kBuiltinColors) p.emplace_back(c.Fg, c.Bg);
  return p;
}

Pairs TablePairs(const State& s) {
  Pairs p;
  // Items are numbered from 1, so entry 0 of the table is left out and item n lands at index n - 1
  // of the result.
  for (int n = 1; n <= 9; ++n) p.emplace_back(s.ColorTable[n].Fg, s.ColorTable[n].Bg);
  return p;
}

// Start-up's reading of a file: ReadConfig, then EditConfigFile.
void Load(State& s, const std::string& bytes) {
  // ReadConfig takes its input from CfgContents, so the bytes must be in place first;
  // EditConfigFile then works on what ReadConfig has read.
  s.CfgContents = bytes;
  ReadConfig(s);
  EditConfigFile(s);
}

TEST(CfgFileTest, BuiltInSettingsAreTheSixtyOneBytes) {
  CfgEnv e;
  EXPECT_EQ(ConfigFileBytes(e.s), kBuiltinFile);
  EXPECT_EQ(kBuiltinFile.size(), 61u);
}

TEST(CfgFileTest, WriteConfigReplacesTheFileInTheStartDirectory) {
  CfgEnv e;
  // The file name follows the start path directly, so the path has to end in a backslash.
  e.s.StartPath = "C:\\UTIL\\";
  e.dos.files["C:\\UTIL\\talveno.cfg"] = "1.1\r\n\"junk\",5\r\n";
  ASSERT_EQ(e.env.Run([&] { WriteConfig(e.s); }), -1);
  EXPECT_EQ(e.dos.files["C:\\UTIL\\talveno.cfg"], kBuiltinFile);  // reserved line back to "",0
  EXPECT_EQ(e.env.Row(24), PadRight("Writing configuration", 80));
  EXPECT_EQ(e.env.Row(1).substr(0, 11), "TALVENO 1.1");
  EXPECT_EQ(e.s.CurrentModule, "WriteConfig");
  // Saving again gives the same bytes.
  WriteConfig(e.s);
  EXPECT_EQ(e.dos.writes, 2);
  EXPECT_EQ(e.dos.files["C:\\UTIL\\talveno.cfg"], kBuiltinFile);
}

TEST(CfgFileTest, WrittenFileIsReadBackFieldForField) {
  CfgEnv writer;
  // No pair has equal colours and none goes above 16, since reading would refuse such a pair and
  // the round trip would fail. The pair 16,0 sits on the upper limit.
  const Pairs chosen{{1, 2}, {3, 4}, {5, 6}, {15, 0}, {0, 15}, {9, 12}, {10, 11}, {16, 0}, {2, 14}};
  for (int n = 1; n <= 9; ++n) {
    writer.s.ColorTable[n].Fg = chosen[n - 1].first;
    writer.s.ColorTable[n].Bg = chosen[n - 1].second;
  }
  writer.s.SortCriterion = 5;
  const std::string bytes = ConfigFileBytes(writer.s);
  // The first 16 bytes are the stamp line (5), the reserved line (6) and the first pair (5).
  EXPECT_EQ(bytes.substr(0, 16), "1.1\r\n\"\",0\r\n1,2\r\n");
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "5\r\n\x1a");

  CfgEnv reader;
  Load(reader.s, bytes);
  EXPECT_EQ(reader.s.ConfigVersion, 1.1f);
  EXPECT_EQ(TablePairs(reader.s), chosen);
  EXPECT_EQ(reader.s.SortCriterion, 5);
  EXPECT_EQ(ConfigFileBytes(reader.s), bytes);
  EXPECT_EQ(reader.s.CurrentModule, "EditConfigFile");
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. Replacing "," by " , " would otherwise find the
  // new comma again and never end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A file of the right shape: the stamp, the reserved line, the pair lines and the criterion.
std::string File(const std::string& stamp, const std::vector<std::string>& pairs,
                 const std::string& criterion = "1") {
  std::string f = stamp + "\r\n\"\",0\r\n";
  for (const auto& p : pairs) f += p + "\r\n";
  return f + criterion + "\r\n\x1a";
}

// Only the first pair varies; the other eight are the built-in ones. An accepted file therefore
// differs from the built-in table in item 1 alone.
std::vector<std::string> Lines(const std::string& first) {
  std::vector<std::string> v{first, "0,7", "7,0", "7,0", "14,0", "7,0", "7,0", "7,0", "7,0"};
  return v;
}

TEST(CfgFileTest, DamagedOrForeignFilesKeepTheBuiltInValues) {
  const Pairs builtin = BuiltinPairs();
  // Gives the built-in pairs with some replaced; the numbers in the list are item numbers from 1.
  auto with = [&](std::initializer_list<std::pair<int, std::pair<int, int>>> items) {
    Pairs p = builtin;
    for (const auto& [n, pair] : items) p[static_cast<std::size_t>(n - 1)] = pair;
    return p;
  };
  // Each pair differs from the built-in pair of its item, so a pair that was not read shows up in
  // the comparison.
  const std::string nine = "3,1\r\n4,2\r\n5,3\r\n6,4\r\n9,1\r\n10,2\r\n11,3\r\n12,4\r\n13,5\r\n";
  const Pairs nineRead{{3, 1}, {4, 2}, {5, 3}, {6, 4}, {9, 1}, {10, 2}, {11, 3}, {12, 4}, {13, 5}};
  std::string binary;
  // The factor 37 is odd, so 256 steps pass through every byte value once and the 4096 bytes hold
  // each value 16 times, with quotes, commas, line ends and 1Ah among them.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + 11) % 256);

  struct Case {
    const char* name;
    std::string bytes;
    Pairs colors;
    int criterion;
  };
  // The stamp counts as a number, so 1.10 and 01.1 pass while 1.2 rejects the whole file. A bad
  // pair costs only itself: after abc,1 the pair 1,2 still reaches item 2. The value 65539 is
  // 65536 + 3; cut to 16 bits it would pass as colour 3, so the built-in item 1 proves that it was
  // refused.
  const std::vector<Case> cases{
      {"zero bytes", "", builtin, 1},
      {"only the stamp", "1.1", builtin, 1},
      {"stamp 1.10", File("1.10", Lines("3,1"), "2"), with({{1, {3, 1}}}), 2},
      {"stamp 01.1", File("01.1", Lines("3,1"), "2"), with({{1, {3, 1}}}), 2},
      {"stamp 1.2", File("1.2", Lines("3,1"), "2"), builtin, 1},
      {"stamp 1", File("1", Lines("3,1"), "2"), builtin, 1},
      {"stamp as text", File("abc", Lines("3,1"), "2"), builtin, 1},
      {"pairs on separate lines", "1.1\r\n\"\",0\r\n" + Replace(nine, ",", "\r\n") + "\n\n4",
       nineRead, 4},
      {"pairs split by blanks", "1.1 \"\" , 0 " + Replace(Replace(nine, ",", "  "), "\r\n", "\t ") + "4",
       nineRead, 4},
      {"blanks around the commas", "1.1\r\n\"\",0\r\n" + Replace(nine, ",", " , ") + "4", nineRead, 4},
      {"equal pair 7,7", File("1.1", Lines("7,7")), builtin, 1},
      {"16,0 is taken", File("1.1", Lines("16,0")), with({{1, {16, 0}}}), 1},
      {"17,0 is not", File("1.1", Lines("17,0")), builtin, 1},
      {"-1,0 is not", File("1.1", Lines("-1,0")), builtin, 1},
      {"criterion 0", File("1.1", Lines("7,0"), "0"), builtin, 1},
      {"criterion 7", File("1.1", Lines("7,0"), "7"), builtin, 1},
      {"criterion 99999", File("1.1", Lines("7,0"), "99999"), builtin, 1},
      {"criterion 6", File("1.1", Lines("7,0"), "6"), builtin, 6},
      {"criterion as text", File("1.1", Lines("7,0"), "x"), builtin, 1},
      {"text for a number", File("1.1", {"abc,1", "1,2"}), with({{2, {1, 2}}}), 1},
      {"number beyond 16 bits", File("1.1", {"65539,1", "1,2"}), with({{2, {1, 2}}}), 1},
      {"a hundred thousand digits", File("1.1", {std::string(100000, '9') + ",1", "1,2"}),
       with({{2, {1, 2}}}), 1},
      {"empty field", File("1.1", {",1", "1,2"}), with({{2, {1, 2}}}), 1},
      {"ends after three pairs", "1.1\r\n\"\",0\r\n3,1\r\n4,2\r\n5,3\r\n",
       with({{1, {3, 1}}, {2, {4, 2}}, {3, {5, 3}}}), 1},
      {"ends inside a pair", "1.1\r\n\"\",0\r\n3,1\r\n4", with({{1, {3, 1}}}), 1},
      {"1Ah ends the file", "1.1\r\n\"\",0\r\n3,1\r\n\x1a" + nine, with({{1, {3, 1}}}), 1},
      {"all nine and a criterion", "1.1\r\n\"\",0\r\n" + nine + "4\r\n\x1a", nineRead, 4},
      {"no line end at the end", "1.1\r\n\"\",0\r\n" + nine + "4", nineRead, 4},
      {"unquoted reserved text", "1.1\r\nhello there,0\r\n" + nine + "4", nineRead, 4},
      {"quoted reserved text with comma", "1.1\r\n\"a,b\",0\r\n" + nine + "4", nineRead, 4},
      {"unclosed quote", "1.1\r\n\"abc\r\n3,1\r\n", builtin, 1},
      {"binary", binary, builtin, 1},
      {"binary after the stamp", "1.1\r\n" + binary, builtin, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh environment for each case keeps colours taken from one file out of the next
    // comparison.
    CfgEnv e;
    Load(e.s, c.bytes);
    EXPECT_EQ(TablePairs(e.s), c.colors);
    EXPECT_EQ(e.s.SortCriterion, c.criterion);
  }
}

TEST(CfgFileTest, StampMismatchReadsNothingFurther) {
  CfgEnv e;
  // The pairs behind the wrong stamp are valid, so zeros in ColorTableCfg mean that reading
  // stopped at the stamp and not that 3,1 was refused.
  e.s.CfgContents = File("1.2", Lines("3,1"), "2");
  ReadConfig(e.s);
  EXPECT_EQ(e.s.ConfigVersion, 1.2f);
  EXPECT_EQ(e.s.ColorTableCfg[1].Fg, 0);
  EXPECT_EQ(e.s.ColorTableCfg[1].Bg, 0);
  EXPECT_EQ(e.s.CurrentModule, "ReadConfig");
}

TEST(CfgFileTest, FailedSaveEndsWithTheCauseAndLeavesTheOldFile) {
  CfgEnv e;
  const std::string old = File("1.1", Lines("3,1"), "2");
  e.dos.files["C:\\talveno.cfg"] = old;
  e.dos.failWith = "No space left on device";
  // A save that works gives -1 from Run, a failed one gives 1. The path goes to row 24 and the
  // cause to row 25.
  EXPECT_EQ(e.env.Run([&] { WriteConfig(e.s); }), 1);
  EXPECT_EQ(e.dos.files["C:\\talveno.cfg"], old);
  EXPECT_EQ(e.env.Row(24), PadRight("Configuration not saved to C:\\talveno.cfg", 80));
  EXPECT_EQ(e.env.Row(25), PadRight("No space left on device", 80));
}

}  // namespace
}  // namespace talveno
