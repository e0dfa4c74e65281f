// A fresh program-wide state over test doubles: the cell buffer, scripted keys, a fixed clock,
// a DOS layer (a failing one unless the test gives its own) and a recording interpreter.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "control/state.h"

namespace talveno::testing {

// A DOS layer on which every call fails with "invalid drive".
class NullDos : public Dos {
 public:
  bool FindFirst(std::string_view, int, FindRecord&) override { return false; }
  bool FindNext(FindRecord&) override { return false; }
  DosError ExtendedError() const override { return {15, 8, 3}; }
  bool CurrentDrive(int& d) override { d = 2; return true; }
  bool CurrentDir(int, std::string& dir) override { dir.clear(); return true; }
  bool Capacity(int, double& b) override { b = 0; return false; }
  bool SetCurrentDrive(int) override { return false; }
  bool ChangeDir(std::string_view) override { return false; }
  std::string HostCurrentDir() override { return "/"; }
  int ReadFile(std::string_view, std::size_t, std::string&) override { return 53; }
  bool ReplaceFile(std::string_view, std::string_view, std::string& why) override {
    why = "no file system";
    return false;
  }
};

// A temporary host directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Creates a directory (and its parents) below the root; returns its host path.
  std::string Mkdir(const std::string& rel) const;
  // Creates a file of `size` bytes below the root (sparse); returns its host path.
  std::string File(const std::string& rel, long long size = 0) const;

 private:
  std::string path_;
};

// Start-up up to the tables: fixed tables, built-in data, sized tables, SortCriterion 1,
// FileMask "\*.*", StartDrv C: with StartDir "\", and C: the drive to scan.
void PrepareTables(State& s, int maxNbFiles, int maxNbPaths);

struct TestEnv {
  explicit TestEnv(std::unique_ptr<Dos> dos = nullptr);

  // PrepareTables on this environment's state.
  void Prepare(int maxNbFiles = 300, int maxNbPaths = 500);
  // Runs `fn`; returns the exit code of a ProgramEnd it threw, or -1 when it returned.
  int Run(const std::function<void()>& fn);
  // A row of the cell buffer.
  std::string Row(int row) const { return screen.RowText(row); }
  // The names of the directory list (rows 3 to 23), trimmed, one blank between them.
  std::string ListNames() const;
  // The top line's message (columns 15 to 54) and the bottom line, without trailing blanks.
  std::string TopMessage() const;
  std::string BottomLine() const;

  TextScreen screen;
  ScriptedKeyboard keys;
  FixedClock clock;
  RecordingInterpreter interp;
  std::unique_ptr<Dos> dos;
  State s;
};

}  // namespace talveno::testing
