#include "parsecmd/parsecmd.h"

#include <gtest/gtest.h>

#include <string>

#include "control/startup.h"
#include "support/testenv.h"

namespace talveno {
namespace {

const std::string kNF = " Number of Directory Entries Must Exceed  50 \n";
const std::string kNP = " Number of Paths Must Exceed  20 \n";
const std::string kNFMax = " Number of Directory Entries Must Not Exceed  2147483647 \n";
const std::string kNPMax = " Number of Paths Must Not Exceed  2147483647 \n";

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

struct SwitchCase {
  std::string tail;
  std::string console;  // the report lines, each ended by a line end
  int maxNbFiles;
  int maxNbPaths;
  std::string cfSw;
  std::string swOK;
};

const std::string kLongAs(9997, 'A');
const std::string kSlashes(10000, '/');
const std::string kNines(10000, '9');

const SwitchCase kCases[] = {
    // No command line, or only blanks: nothing runs past the cutting.
    {"", "", 300, 500, "", ""},
    {"    ", "", 300, 500, "", ""},
    // Case does not matter; blanks around and between switches are ignored.
    {"/nf:400", "", 400, 500, "NO", "YES"},
    {"  /NF:400 /NP:800  ", "", 400, 800, "NO", "YES"},
    {"/NF:400/NP:800", "", 400, 800, "NO", "YES"},
    {"/NF: 400", "", 400, 500, "NO", "YES"},
    // The number must exceed the minimum.
    {"/NF:50", "NF:50 is Invalid\n" + Blanks(5) + kNF, 300, 500, "NO", "NO"},
    {"/NF:51", "", 51, 500, "NO", "YES"},
    {"/NP:21", "", 300, 21, "NO", "YES"},
    {"/NP:20", "NP:20 is Invalid\n" + Blanks(5) + kNP, 300, 500, "NO", "NO"},
    {"/NF:10", "NF:10 is Invalid\n" + Blanks(5) + kNF, 300, 500, "NO", "NO"},
    // No number: the value is still 0.
    {"/NF", "NF is Invalid\n" + Blanks(2) + kNF, 300, 500, "NO", "NO"},
    {"/NF:", "NF: is Invalid\n" + Blanks(3) + kNF, 300, 500, "NO", "NO"},
    {"/NP", "NP is Invalid\n" + Blanks(2) + kNP, 300, 500, "NO", "NO"},
    {"/NF:ABC", "NF:ABC is Invalid\n" + Blanks(6) + kNF, 300, 500, "NO", "NO"},
    // The separator is not tested; the number starts at the fourth character.
    {"/NF=400", "", 400, 500, "NO", "YES"},
    {"/NFX400", "", 400, 500, "NO", "YES"},
    {"/NF400", "NF400 is Invalid\n" + Blanks(5) + kNF, 300, 500, "NO", "NO"},
    // The configuration switch ignores what follows its name.
    {"/CF", "", 300, 500, "YES", "YES"},
    {"/cfANYTHING", "", 300, 500, "YES", "YES"},
    {"/CF /NF:400 /NP:800", "", 400, 800, "YES", "YES"},
    // Unknown names and empty switches.
    {"/XY", "XY is Invalid\n", 300, 500, "NO", "NO"},
    {"/N", "N is Invalid\n", 300, 500, "NO", "NO"},
    {"ABC", " is Invalid\n", 300, 500, "NO", "NO"},
    {"/", " is Invalid\n", 300, 500, "NO", "NO"},
    {"/CF/", " is Invalid\n", 300, 500, "YES", "NO"},
    {"/CF /NF:400/", " is Invalid\n", 400, 500, "YES", "NO"},
    {"/ /CF", " is Invalid\n", 300, 500, "YES", "NO"},
    {"/XY/NF:10", "XY is Invalid\nNF:10 is Invalid\n" + Blanks(5) + kNF, 300, 500, "NO", "NO"},
    // Text before the first slash is ignored.
    {"ABC /CF", "", 300, 500, "YES", "YES"},
    // A repeated name: the last number is applied and tested for every occurrence.
    {"/NF:100 /NF:200", "", 200, 500, "NO", "YES"},
    {"/NF:100 /NF:10", "NF:10 is Invalid\n" + Blanks(5) + kNF, 10, 500, "NO", "NO"},
    {"/NF:10 /NF:100", "NF:10 is Invalid\n", 100, 500, "NO", "NO"},
    // A slash after the third switch: the rest of the line is one more invalid switch.
    {"/CF/NF:400/NP:800/XY", "XY is Invalid\n", 400, 800, "YES", "NO"},
    {"/CF/CF/CF/", " is Invalid\n", 300, 500, "YES", "NO"},
    {"/CF /CF /CF /NF:400 /NP:800", "NF:400 /NP:800 is Invalid\n", 300, 500, "YES", "NO"},
    {"/CF/CF/", " is Invalid\n", 300, 500, "YES", "NO"},  // three slots, the third empty
    // Signs, points, rounding (half to even) and numbers beyond a 16-bit table size.
    {"/NF:400.6", "", 401, 500, "NO", "YES"},
    {"/NF:+400", "", 400, 500, "NO", "YES"},
    {"/NF:1E3", "", 1000, 500, "NO", "YES"},
    {"/NF:50.6", "", 51, 500, "NO", "YES"},
    {"/NF:51.5", "", 52, 500, "NO", "YES"},
    {"/NF:50.5", "NF:50.5 is Invalid\n" + Blanks(7) + kNF, 300, 500, "NO", "NO"},
    {"/NF:-400", "NF:-400 is Invalid\n" + Blanks(7) + kNF, 300, 500, "NO", "NO"},
    {"/NP:32767", "", 300, 32767, "NO", "YES"},
    {"/NP:32768", "", 300, 32768, "NO", "YES"},
    {"/NP:2147483647", "", 300, 2147483647, "NO", "YES"},
    {"/NP:2147483647.4", "", 300, 2147483647, "NO", "YES"},
    {"/NF:2147483647 /NP:2147483647", "", 2147483647, 2147483647, "NO", "YES"},
    {"/NP:2147483648", "NP:2147483648 is Invalid\n" + Blanks(13) + kNPMax, 300, 500, "NO", "NO"},
    {"/NF:2147483648", "NF:2147483648 is Invalid\n" + Blanks(13) + kNFMax, 300, 500, "NO", "NO"},
    {"/NF:4294967347", "NF:4294967347 is Invalid\n" + Blanks(13) + kNFMax, 300, 500, "NO", "NO"},
    {"/NF:-99999", "NF:-99999 is Invalid\n" + Blanks(9) + kNF, 300, 500, "NO", "NO"},
    {"/NF:1E400", "NF:1E400 is Invalid\n" + Blanks(8) + kNFMax, 300, 500, "NO", "NO"},
    {"/NF:100 /NF:3E9", "NF:3E9 is Invalid\n" + Blanks(6) + kNFMax, 300, 500, "NO", "NO"},
    {"/NF:3E9 /NF:100", "NF:3E9 is Invalid\n", 100, 500, "NO", "NO"},
    // Very long lines.
    {"/xy" + kLongAs, "XY" + kLongAs + " is Invalid\n", 300, 500, "NO", "NO"},
    {kSlashes, " is Invalid\n is Invalid\n is Invalid\n" + std::string(9996, '/') + " is Invalid\n",
     300, 500, "NO", "NO"},
    {"/NF:" + kNines, "NF:" + kNines + " is Invalid\n" + Blanks(10003) + kNFMax, 300, 500, "NO", "NO"},
    {"/CF" + std::string(9997, ' '), "", 300, 500, "YES", "YES"},
    // Bytes that are not ASCII stay as they are and are never letters of a name.
    {"/nf:4\xe9" "00", "NF:4\xe9" "00 is Invalid\n" + Blanks(7) + kNF, 300, 500, "NO", "NO"},
    {"/\xc3\xa9", "\xc3\xa9 is Invalid\n", 300, 500, "NO", "NO"},
    {"\xff/NF:400", "", 400, 500, "NO", "YES"},
};

TEST(Switches, EveryCommandLine) {
  for (const SwitchCase& c : kCases) {
    SCOPED_TRACE("command line '" + c.tail.substr(0, 40) + "'");
    testing::TestEnv env;
    env.Prepare();
    ParseCommandLine(env.s, c.tail);
    EXPECT_EQ(env.s.CurrentModule, "ParseCommandLine");
    if (env.s.CmdLen > 0) {
      EditCommandLine(env.s);
      EXPECT_EQ(env.s.CurrentModule, "EditCommandLine");
      ImplementSwitches(env.s);
      EXPECT_EQ(env.s.CurrentModule, "ImplementSwitches");
    } else {
      EXPECT_EQ(env.s.NbSw, 0);
    }
    EXPECT_EQ(env.screen.ConsoleOutput(), c.console);
    EXPECT_FALSE(env.screen.FullScreen());
    EXPECT_EQ(env.s.MaxNbFiles, c.maxNbFiles);
    EXPECT_EQ(env.s.MaxNbPaths, c.maxNbPaths);
    EXPECT_EQ(env.s.CFSw, c.cfSw);
    EXPECT_EQ(env.s.SwOK, c.swOK);
  }
}

// The cut texts and verdicts behind the reports.
TEST(Switches, SlotsAndVerdicts) {
  testing::TestEnv env;
  env.Prepare();
  ParseCommandLine(env.s, " junk /nf:400 / cf x/XY ");
  EXPECT_EQ(env.s.CmdLine, "JUNK /NF:400 / CF X/XY");
  EXPECT_EQ(env.s.CmdLen, 22);
  EXPECT_EQ(env.s.NbSw, 3);
  EXPECT_EQ(env.s.SwText[1], "NF:400");
  EXPECT_EQ(env.s.SwText[2], "CF X");
  EXPECT_EQ(env.s.SwText[3], "XY");
  EXPECT_EQ(env.s.SwStart, 20);
  EXPECT_EQ(env.s.SwEnd, 0);
  EditCommandLine(env.s);
  EXPECT_EQ(env.s.SwValid[1], "YES");
  EXPECT_EQ(env.s.SwValid[2], "YES");
  EXPECT_EQ(env.s.SwValid[3], "NO");
  EXPECT_EQ(env.s.NFValueTxt, "400");
  EXPECT_EQ(env.s.NFValue, 400);
  EXPECT_EQ(env.s.NPValue, 0);
}

// Through start-up: the report, then the abort line, and the exit code of a rejected line.
TEST(Switches, RejectedLineEndsStartUp) {
  testing::TestEnv env;
  EXPECT_EQ(env.Run([&] { Talveno(env.s, "/NF:50"); }), 2);
  EXPECT_EQ(env.screen.ConsoleOutput(),
            "NF:50 is Invalid\n"
            "      Number of Directory Entries Must Exceed  50 \n"
            "TALVENO aborted\n");
  EXPECT_FALSE(env.screen.FullScreen());
  EXPECT_TRUE(env.s.FileNm.empty());  // the sized tables were not created
}

}  // namespace
}  // namespace talveno
