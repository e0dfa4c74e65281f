#include "control/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

namespace talveno {
namespace {

TEST(TextFields, PaddingCuttingAndTrimming) {
  struct Case {
    std::string in;
    std::string right5;  // PadRight to 5, and what a Fixed<5> holds
    std::string left5;
    std::string trimmed;
  };
  const Case cases[] = {
      {"", "     ", "     ", ""},
      {"ab", "ab   ", "   ab", "ab"},
      {"abcde", "abcde", "abcde", "abcde"},
      {"abcdefg", "abcde", "abcde", "abcdefg"},  // a longer text keeps its first characters
      {"  a b  ", "  a b", "  a b", "a b"},
      {"     ", "     ", "     ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.in + "'");
    EXPECT_EQ(PadRight(c.in, 5), c.right5);
    EXPECT_EQ(PadLeft(c.in, 5), c.left5);
    EXPECT_EQ(Trim(c.in), c.trimmed);
    Fixed<5> f = c.in;
    EXPECT_EQ(f.str(), c.right5);
    EXPECT_EQ(f.Trimmed(), Trim(c.right5));
    f = std::string_view(c.in);
    EXPECT_EQ(f.str(), c.right5);
  }
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  EXPECT_EQ(UpperAscii("az:AZ/\xe9"), "AZ:AZ/\xe9");  // only a to z change

  // Positions count from 1; against a plain text the stored blanks take part.
  Fixed<4> f;
  EXPECT_EQ(f, "    ");
  f.Set(1, 'x');
  f.Set(4, 'y');
  EXPECT_EQ(f.At(1), 'x');
  EXPECT_EQ(f, "x  y");
  EXPECT_EQ(f, std::string("x  y"));
  EXPECT_FALSE(f == "x");
  EXPECT_EQ(f, Fixed<4>("x  y"));
  EXPECT_EQ(Fixed<4>("ab"), Fixed<4>("ab  "));
}

// Short texts are copied in moves of fixed sizes: every length up to and past the short
// ones, into fields and texts of every state, and a field assigned a view into itself.
TEST(TextFields, ShortCopiesOfEveryLength) {
  const std::string source = "0123456789abcdefghijklmnopqrstuv";
  for (std::size_t n = 0; n <= 20; ++n) {
    SCOPED_TRACE(n);
    const std::string_view text(source.data(), n);
    for (const std::string& before : {std::string(), std::string(3, '#'), std::string(40, '#')}) {
      std::string out = before;
      AssignText(out, text);
      EXPECT_EQ(out, text);
    }
    Fixed<12> f12 = "############";
    f12 = text;
    EXPECT_EQ(f12.str(), PadRight(text, 12));
    Fixed<6> f6 = "######";
    f6 = text;
    EXPECT_EQ(f6.str(), PadRight(text, 6));
    Fixed<30> f30 = std::string(30, '#');
    f30 = text;
    EXPECT_EQ(f30.str(), PadRight(text, 30));
  }
  // Every part of a field assigned to the field itself.
  const std::string letters = "abcdefghijkl";
  for (std::size_t at = 0; at <= 12; ++at) {
    for (std::size_t n = 0; at + n <= 12; ++n) {
      Fixed<12> self = letters;
      self = std::string_view(self.str()).substr(at, n);
      EXPECT_EQ(self.str(), PadRight(letters.substr(at, n), 12)) << at << " " << n;
    }
  }
}

// Every change of a stamped field gives it a new stamp, whatever the change; reading it and
// assigning its text elsewhere do not; a copy is a field of its own.
TEST(TextFields, AStampedFieldStampsEveryChange) {
  StampedFixed<8> f;
  std::uint64_t last = f.Stamp();
  auto changed = [&](const char* how) {
    EXPECT_NE(f.Stamp(), last) << how;
    last = f.Stamp();
  };
  f = "ABC";
  changed("from a literal");
  f = std::string("ABC");  // the same text again still counts
  changed("from a string");
  f = std::string_view("XYZ");
  changed("from a view");
  f = Fixed<8>("Q");
  changed("from a fixed field");
  f.Set(2, 'W');
  changed("one character");
  StampedFixed<8> g;
  g = "copy me";
  f = g;
  changed("from another stamped field");
  EXPECT_EQ(f.str(), "copy me ");
  Fixed<8> plain;
  plain = f;
  EXPECT_EQ(f.At(1), 'c');
  EXPECT_EQ(f.Trimmed(), "copy me");
  EXPECT_EQ(f.Stamp(), last);  // only read
  const StampedFixed<8> copy(f);
  EXPECT_NE(copy.Stamp(), f.Stamp());
  EXPECT_EQ(copy, f);
  EXPECT_EQ(plain.str(), f.str());
}

// A routine's name is kept whole at every length, on either side of the inline buffer's
// size, and a short name after a long one is not the long one's start.
TEST(TextFields, ModuleNameKeepsEveryLengthWhole) {
  const std::string letters(40, 'm');
  ModuleName m;
  EXPECT_TRUE(m.empty());
  constexpr std::size_t k = ModuleName::kInline;
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, k - 1, k, k + 1, std::size_t{40},
                        std::size_t{3}}) {
    const std::string name = letters.substr(0, n);
    m = name.c_str();
    EXPECT_EQ(m.view(), name) << n;
    EXPECT_EQ("in " + m, "in " + name) << n;
  }
}

TEST(TextNumbers, NumberText) {
  // Single precision: 7 significant digits; whole values with all their digits.
  const std::pair<float, const char*> singles[] = {
      {512.0f, " 512"},
      {0.5f, " .5"},
      {2.25f, " 2.25"},
      {9.503425f, " 9.503425"},
      {0.08561644f, " .08561644"},
      {100.0f, " 100"},
      {1168.0f, " 1168"},
      {-3.0f, "-3"},
      {-0.25f, "-.25"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {16777217.0f, " 16777216"},  // what the float holds, not 16777220
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {99.99999f, " 99.99999"},
      {1234567.75f, " 1234568"},
      {1e-5f, " .00001"},
      {0.1f, " .1"},
  };
  for (const auto& [v, text] : singles) EXPECT_EQ(NumberText(v), text) << v;

  // Double precision: 16 significant digits; whole values with every digit.
  const std::pair<double, const char*> doubles[] = {
      {12345678901234567.0, " 12345678901234568"},
      {1073741824.0 * 1024.0, " 1099511627776"},
      {0.1 + 0.2, " .3"},
      {-1.5, "-1.5"},
      {1e20, " 100000000000000000000"},
  };
  for (const auto& [v, text] : doubles) EXPECT_EQ(NumberText(v), text) << v;

  // Whole numbers of every width pick an overload and keep their sign rule.
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(-32768), "-32768");
  EXPECT_EQ(NumberText(std::int64_t{4294967296}), " 4294967296");
  EXPECT_EQ(NumberText(std::int32_t{-7}), "-7");
  EXPECT_EQ(NumberText(std::size_t{3}), " 3");
  EXPECT_EQ(NumberText(7u), " 7");
  EXPECT_EQ(NumberText(static_cast<short>(-2)), "-2");

  // The console item adds one blank.
  EXPECT_EQ(NumberItem(50), " 50 ");
  EXPECT_EQ(NumberItem(-1), "-1 ");
  EXPECT_EQ(NumberItem(0.5f), " .5 ");
}

TEST(TextNumbers, ReadNumber) {
  const std::pair<const char*, double> cases[] = {
      {"400.6", 400.6},
      {"ABC", 0},
      {"", 0},
      {" 12", 12},
      {"\t12", 12},
      {"-5", -5},
      {"+5", 5},
      {"1.10", 1.1},
      {"01.1", 1.1},
      {".5", 0.5},
      {"-.5", -0.5},
      {"1e2", 100},
      {"1E+2", 100},
      {"25e-1", 2.5},
      {"3D2", 300},  // the double-precision exponent letter
      {"1e", 1},     // an exponent letter without digits is not part of the number
      {"12AB", 12},
      {"400 ", 400},
      {"-", 0},
      {".", 0},
      {"+.", 0},
      {"1e-400", 0},
      {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
       0},
  };
  for (const auto& [text, v] : cases) EXPECT_DOUBLE_EQ(ReadNumber(text), v) << "'" << text << "'";

  EXPECT_EQ(ReadNumber("1e400"), HUGE_VAL);
  EXPECT_EQ(ReadNumber("-1e400"), -HUGE_VAL);
  EXPECT_EQ(ReadNumber("1e99999999999999999999999"), HUGE_VAL);
  EXPECT_EQ(ReadNumber(std::string(10000, '9')), HUGE_VAL);
  EXPECT_EQ(ReadNumber(std::string(9999, '0') + "7"), 7);
}

// Numbers are read and written with a point whatever the locale says, since the program's
// texts (switches, the configuration file, the screen) always use one.
TEST(TextNumbers, LocaleDoesNotChangeThePoint) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  const char* set = nullptr;
  for (const char* n : names)
    if ((set = std::setlocale(LC_ALL, n))) break;
  if (!set) GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_DOUBLE_EQ(ReadNumber("400.6"), 400.6);
  EXPECT_EQ(NumberText(2.25f), " 2.25");
  EXPECT_EQ(NumberText(0.08561644f), " .08561644");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace talveno
