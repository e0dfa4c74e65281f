/*
 * Exercises the editors of two fields on the configuration page, the drive letter and the file
 * specification, by handing them one key at a time. The drive editor changes the drive at once,
 * whereas the file editor works on NewFSp, and FileMask follows only when SaveNewFileSpec runs.
 * CurrColor doubles as the pointer to the current item: Tab moves it on, and editing keys leave it
 * in place. The last test runs the whole control loop on queued keys instead.
 */
#include "screen/fields.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/cfgscreen.h"
#include "config/cfgdos.h"
#include "support/testenv.h"

namespace talveno {
namespace {

using testing::TestEnv;

// The configuration page painted, with the pointer on `item`.
struct FieldEnv {
  explicit FieldEnv(int item) {
    env.Prepare();
    s.ColorTable[State::ColorMainText].Fg = 11;  // so the editors' writes can be told apart
    OtptConfig(s);
    s.NewFSp = s.FileMask;
    // The pointer is tabbed forward from item 1 until it stands on the wanted one, so `item` must
    // be a place where TabEnterConfig stops, or the loop would not end.
    s.CurrColor = 1;
    while (s.CurrColor != item) TabEnterConfig(s);
  }
  // Hands the editor one key as KeyHit leaves it: a character, or NUL and the extended code.
  void Key(void (*editor)(State&), const std::string& k) {
    s.KeyChr1 = k.substr(0, 1);
    // A plain character gets NUL as its second half; an extended key carries NUL first and its
    // code second.
    s.KeyChr2 = k.size() > 1 ? k.substr(1, 1) : std::string(1, '\0');
    editor(s);
  }
  std::string Span(int row, int col, int len) const {
    // Rows and columns count from 1 as on the screen, positions in the string from 0.
    return env.Row(row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(len));
  }

  TestEnv env;
  State& s = env.s;
};

TEST(FieldsTest, DriveLetterTakesLowerCaseLettersOnly) {
  struct Case {
    std::string key;
    const char* drive;
  };
  // The backquote and "{" are the ASCII neighbours of a and z, so they probe both ends of the
  // accepted range.
  const std::vector<Case> cases{
      {"d", "D:"}, {"a", "A:"}, {"z", "Z:"}, {"D", "C:"}, {"1", "C:"},
      {":", "C:"}, {"{", "C:"}, {"`", "C:"}, {key::Ext(key::Up), "C:"}, {"\b", "C:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A fresh page for each key, so that a refused key shows as the starting drive C:.
    FieldEnv f(State::ColorDrvLetter);
    f.Key(GetNewDriveLetter, c.key);
    EXPECT_EQ(f.s.SlcdDrv, c.drive);
    // The third column must stay blank, which shows that nothing is written past the colon.
    EXPECT_EQ(f.Span(13, 36, 3), std::string(c.drive) + " ");
    EXPECT_EQ(f.env.screen.At(13, 36).fg, 11);
    EXPECT_EQ(f.s.CurrColor, State::ColorDrvLetter);
    EXPECT_EQ(f.s.CurrentModule, "GetNewDriveLetter");
  }
  FieldEnv f(State::ColorDrvLetter);
  f.Key(GetNewDriveLetter, "e");
  EXPECT_EQ(f.env.screen.CursorRow(), 13);
  EXPECT_EQ(f.env.screen.CursorCol(), 36);
  f.Key(GetNewDriveLetter, "\t");
  EXPECT_EQ(f.s.CurrColor, State::ColorSort);
  EXPECT_EQ(f.s.SlcdDrv, "E:");
}

TEST(FieldsTest, FileSpecEditing) {
  struct Case {
    const char* name;
    std::string start;
    std::vector<std::string> keys;
    std::string mask;
    std::string shown;  // the 12 field columns after the last key (before a Tab)
  };
  const std::string nul(1, '\0');
  // The shown text can lag behind the mask: Tab and Enter do not repaint the field, so a case that
  // begins with one still shows the \*.* painted by FieldEnv. The "\xe4" literals are split
  // because the hex escape would otherwise take in the 1 after it.
  const std::vector<Case> cases{
      {"typed mask upper-cased", "", {"*", ".", "e", "x", "e"}, "*.EXE", "*.EXE_______"},
      {"Tab puts a backslash in front", "", {"*", ".", "e", "x", "e", "\t"}, "\\*.EXE", "*.EXE_______"},
      {"Enter likewise", "*.c", {"\r"}, "\\*.c", "\\*.*________"},
      {"Tab on an empty field", "", {"\t"}, "\\", "\\*.*________"},
      {"a backslash anywhere is enough", "A\\B", {"\t"}, "A\\B", "\\*.*________"},
      {"13th character replaces the 12th", "ABCDEFGHIJKL", {"m"}, "ABCDEFGHIJKM", "ABCDEFGHIJKM"},
      {"and again", "ABCDEFGHIJKL", {"m", "n"}, "ABCDEFGHIJKN", "ABCDEFGHIJKN"},
      {"13 characters (a backslash before 12) take the key at the end", "\\ABCDEFGHIJKL", {"z"},
       "\\ABCDEFGHIJKLZ", "\\ABCDEFGHIJK"},
      {"Backspace on an empty field", "", {"\b"}, "", "____________"},
      {"Backspace removes the last", "\\*.*", {"\b", "\b"}, "\\*", "\\*__________"},
      {"extended key taken as NUL", "A", {key::Ext(key::Right)}, "A" + nul, "A" + nul + "__________"},
      {"only a to z change case", "", {"\xe4", "1", "{"}, "\xe4" "1{", "\xe4" "1{_________"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldEnv f(State::ColorFSp);
    f.s.NewFSp = c.start;
    for (const std::string& k : c.keys) f.Key(GetNewFileSpec, k);
    EXPECT_EQ(f.s.NewFSp, c.mask);
    EXPECT_EQ(f.Span(12, 33, 12), c.shown);
    // Item 7 is the file specification and 8 the one after it, so only Tab and Enter may move the
    // pointer.
    EXPECT_EQ(f.s.CurrColor, c.keys.back() == "\t" || c.keys.back() == "\r" ? 8 : 7);
    EXPECT_EQ(f.s.FileMask, "\\*.*");  // only SaveNewFileSpec makes it the mask
  }
}

TEST(FieldsTest, RepaintIsInMainTextColours) {
  FieldEnv f(State::ColorFSp);
  // Backspace shortens the mask and repaints the field; the loop below covers all twelve columns,
  // underscores included.
  f.Key(GetNewFileSpec, "\b");
  for (int col = 33; col <= 44; ++col) EXPECT_EQ(f.env.screen.At(12, col).fg, 11);
  EXPECT_EQ(f.s.CurrentModule, "GetNewFileSpec");
}

TEST(FieldsTest, SaveNewFileSpecKeepsTheMaskWhenTheFieldIsEmpty) {
  FieldEnv f(State::ColorFSp);
  // A marker that must survive, since SaveNewFileSpec, unlike the two editors, leaves no name of
  // its own here.
  f.s.CurrentModule = "Caller";
  f.s.NewFSp = "";
  SaveNewFileSpec(f.s);
  EXPECT_EQ(f.s.FileMask, "\\*.*");
  f.s.NewFSp = "\\*.TXT";
  SaveNewFileSpec(f.s);
  EXPECT_EQ(f.s.FileMask, "\\*.TXT");
  EXPECT_EQ(f.s.CurrentModule, "Caller");
}

TEST(FieldsTest, EmptiedFieldLeftWithF2KeepsTheOldMask) {
  testing::CfgEnv e;
  e.s.FileMask = "\\*.DOC";
  // Six Tabs lead from item 1 to item 7, the file specification; the six Backspaces that follow
  // then delete the six characters of \*.DOC.
  for (int i = 0; i < 6; ++i) e.env.keys.PushChar('\t');
  for (int i = 0; i < 6; ++i) e.env.keys.PushChar('\b');
  e.env.keys.PushExt(key::F2);
  ASSERT_EQ(e.env.Run([&] { ConfigControl(e.s); }), -1);
  EXPECT_EQ(e.s.NewFSp, "");
  EXPECT_EQ(e.s.FileMask, "\\*.DOC");
  EXPECT_EQ(e.dos.writes, 1);
}

}  // namespace
}  // namespace talveno
