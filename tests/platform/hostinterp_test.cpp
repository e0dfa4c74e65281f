#include "platform/hostinterp.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/hostdos.h"
#include "support/testenv.h"

namespace talveno {
namespace {

namespace fs = std::filesystem;
using testing::NullDos;
using testing::TempDir;

// Drives over host directories, with just what the interpreter uses: the current drive, each
// drive's current directory ("\A\B" below the root) and the host directory standing for it.
class DirDos : public NullDos {
 public:
  // A drive exists when it has an entry here; SetCurrentDrive and ChangeDir refuse the others.
  std::map<int, std::string> roots;  // 0 = A
  // An empty string is the root, so a drive not yet visited starts there.
  std::map<int, std::string> cur;
  int drive = 2;
  // Noted before the request is checked, so refused calls show up too.
  std::vector<std::string> calls;

  bool SetCurrentDrive(int d) override {
    calls.push_back("drive " + std::to_string(d));
    if (!roots.count(d)) return false;
    drive = d;
    return true;
  }
  // Builds the new directory as text and stores it once the host confirms it. With "\A" current,
  // "SUB" gives "\A\SUB", "\SUB" gives "\SUB" and "\" gives the empty root. A ".." stays in the
  // text and is left to the host to resolve.
  bool ChangeDir(std::string_view path) override {
    calls.push_back("cd " + std::string(path));
    int d = drive;
    if (path.size() >= 2 && path[1] == ':') {
      // Clearing bit 0x20 turns a lower-case letter into upper case: 'c' (0x63) becomes 'C'
      // (0x43), drive 2.
      d = (path[0] & ~0x20) - 'A';
      path.remove_prefix(2);
    }
    if (!roots.count(d)) return false;
    std::string dir = (!path.empty() && path[0] == '\\') ? std::string() : cur[d];
    if (!path.empty() && path[0] == '\\') path.remove_prefix(1);
    if (!path.empty()) dir += "\\" + std::string(path);
    // A refused change returns before cur is touched, so the old directory stays selected.
    if (!fs::is_directory(HostOf(d, dir))) return false;
    cur[d] = dir;
    return true;
  }
  std::string HostCurrentDir() override { return HostOf(drive, cur[drive]); }

  // Takes a copy of `dir` to turn its backslashes round: drive 2 with "\SUB\X" gives the C: root
  // plus "/SUB/X". roots.at throws for an unknown drive, so ChangeDir checks for that first.
  std::string HostOf(int d, std::string dir) const {
    for (char& c : dir) c = c == '\\' ? '/' : c;
    return roots.at(d) + dir;
  }
};

// Notes the terminal hand-over.
class NotingPresenter : public Presenter {
 public:
  void Start() override {}
  void Console(std::string_view, bool) override {}
  void Suspend() override { events.push_back("suspend"); }
  void Resume() override { events.push_back("resume"); }
  std::vector<std::string> events;
};

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty asks fs::exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // mode is set and before anything runs the file. Setting the mode separately keeps the umask out
  // of it.
  std::ofstream(path) << text;
  ::chmod(path.c_str(), mode);
}

class HostInterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* var : {"PATH", "SHELL"}) {
      const char* v = std::getenv(var);
      // Copied, because setenv may overwrite what getenv points to; nullopt keeps an unset
      // variable apart from an empty one.
      saved[var] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    bin = tmp.Mkdir("bin");
    out = tmp.path() + "/out.txt";
    dos.roots[2] = tmp.Mkdir("c");
    dos.roots[3] = tmp.Mkdir("d");
    ::setenv("PATH", ("/usr/bin:/bin:" + bin).c_str(), 1);
    interp.SetComplaintPause(std::chrono::milliseconds(0));
    cwd = fs::current_path();
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the process has left the temporary tree by the
    // time tmp goes.
    fs::current_path(cwd);
    for (auto& [var, v] : saved) {
      if (v) ::setenv(var.c_str(), v->c_str(), 1);
      else ::unsetenv(var.c_str());
    }
  }
  // A script that records its working directory and its arguments, one per line, in `out`.
  std::string Recorder(const std::string& path, mode_t mode = 0755) {
    // The quoted "$@" keeps an argument with spaces on one line, and the redirection truncates
    // `out`, so the file holds the latest run alone.
    WriteFile(path, "#!/bin/sh\n{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + out + "'\n",
              mode);
    return path;
  }
  // Runs `line`, returning what the interpreter printed.
  std::string RunLine(const std::string& line) {
    ::testing::internal::CaptureStdout();
    interp.Run(line);
    return ::testing::internal::GetCapturedStdout();
  }
  // Resolves links as the script's `pwd -P` does, so the two compare equal even if the temporary
  // root is reached through a link. The path must exist, or canonical throws.
  std::string Canon(const std::string& p) { return fs::canonical(p).string(); }

  TempDir tmp;
  std::string bin, out;
  DirDos dos;
  NotingPresenter presenter;
  // Built from dos and presenter, so it is declared after them: members are constructed in this
  // order and destroyed in reverse.
  HostInterpreter interp{dos, &presenter};
  std::map<std::string, std::optional<std::string>> saved;
  fs::path cwd;
};

TEST_F(HostInterpTest, DriveAndCdAreDoneInsideOnTheSharedState) {
  tmp.Mkdir("c/SUB/X");
  struct Case {
    std::string line;
    std::vector<std::string> calls;
    std::string printed;
  };
  const Case cases[] = {
      {"D:", {"drive 3"}, ""},
      {"c:", {"drive 2"}, ""},
      {"Q:", {"drive 16"}, "Invalid drive specification\n"},
      {"CD \\SUB", {"cd \\SUB"}, ""},
      {"  cd   \\SUB\\X  ", {"cd \\SUB\\X"}, ""},
      {"CHDIR C:\\SUB", {"cd C:\\SUB"}, ""},
      {"CD\\SUB", {"cd \\SUB"}, ""},
      {"Cd..", {"cd .."}, ""},
      {"CD", {}, ""},
      {"CD D:", {}, ""},
      {"CD \\NONE", {"cd \\NONE"}, "Invalid directory\n"},
      {"CDX", {}, "Bad command or file name\n"},  // a command named CDX, not CD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    dos.calls.clear();
    presenter.events.clear();
    EXPECT_EQ(RunLine(c.line), c.printed);
    EXPECT_EQ(dos.calls, c.calls);
    // Only a complaint leaves full-screen mode, and it always comes back.
    const std::vector<std::string> handOver = {"suspend", "resume"};
    EXPECT_EQ(presenter.events, c.printed.empty() ? std::vector<std::string>() : handOver);
    // Asked for, the complaint comes back to the caller instead, and nothing is shown.
    presenter.events.clear();
    std::string report;
    ::testing::internal::CaptureStdout();
    const bool done = interp.Run(c.line, &report);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(done, c.printed.empty());
    EXPECT_EQ(done ? report : report + "\n", c.printed);
    EXPECT_TRUE(presenter.events.empty());
  }
}

TEST_F(HostInterpTest, BatchFileFromPathRunsInTheSelectedDirectoryAndBackOnStartDrive) {
  // A batch file needs no execute bit, and its name matches whatever its case on disk.
  Recorder(bin + "/XShell.Bat", 0644);
  const std::string sub = tmp.Mkdir("d/SUB/DEEP");
  for (const std::string line : {"D:", "CD \\SUB\\DEEP", "XSHELL.BAT", "C:"}) {
    EXPECT_EQ(RunLine(line), "") << line;
  }
  // The directory line is all there is, so the batch file also got no arguments.
  EXPECT_EQ(Slurp(out), Canon(sub) + "\n");
  EXPECT_EQ(dos.drive, 2);
  EXPECT_EQ(dos.cur[3], "\\SUB\\DEEP");
  // One pair for four lines: the drive changes and the CD keep the screen, and the batch file
  // alone takes it.
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"suspend", "resume"}));
}

TEST_F(HostInterpTest, OnHostDrivesTheShellSequencesLeaveTheDosState) {
  Recorder(bin + "/XSHELL.BAT");
  const std::string sel = tmp.Mkdir("d/SUB/a;b");
  tmp.Mkdir("c/WORK");
  HostDos host({{'C', tmp.path() + "/c"}, {'D', tmp.path() + "/d"}}, tmp.path() + "/c/WORK");
  HostInterpreter hi(host, nullptr);
  ::testing::internal::CaptureStdout();
  // F10 on D:\SUB\a;b, then the exit's restoring commands.
  for (const std::string line : {"D:", "CD \\SUB\\a;b", "XSHELL.BAT", "C:"}) hi.Run(line);
  EXPECT_EQ(Slurp(out), Canon(sel) + "\n");
  int drive = -1;
  std::string dir;
  EXPECT_TRUE(host.CurrentDrive(drive));
  EXPECT_EQ(drive, 2);
  // CurrentDir counts drives from 1 = A, so 4 is D:, while CurrentDrive above counts from 0 and
  // gives 2 for C:.
  EXPECT_TRUE(host.CurrentDir(4, dir));
  EXPECT_EQ(dir, "SUB\\a;b");
  // HostDos moves the process's own directory. Going back to C: returns it to WORK, the directory
  // C: had at the start, not to the root of C:.
  EXPECT_EQ(fs::current_path(), Canon(tmp.path() + "/c/WORK"));
  hi.Run("CD \\");
  EXPECT_EQ(fs::current_path(), Canon(tmp.path() + "/c"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(HostInterpTest, NamesAndArgumentsAreNeverReadByAShell) {
  Recorder(bin + "/REC");
  Recorder(bin + "/XSHELL.BAT");
  // Had a shell expanded one of these, a file named pwned would appear; the searches at the end
  // look for it.
  const char* const names[] = {"$(touch pwned)", "a;b", "`touch pwned`", "it's \"q\" & x|y"};
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    const std::string dir = tmp.Mkdir("c/" + name);
    dos.cur[2] = "\\" + name;
    EXPECT_EQ(RunLine("XSHELL.BAT"), "");
    EXPECT_EQ(Slurp(out), Canon(dir) + "\n");
  }
  EXPECT_EQ(RunLine("REC a;b $(touch pwned) 'q' \"x y\""), "");
  // The first line, the directory, is cut off. Arguments split at spaces and quotes are ordinary
  // characters, so "x y" arrives as two arguments with a quote mark in each.
  EXPECT_EQ(Slurp(out).substr(Slurp(out).find('\n') + 1), "a;b\n$(touch\npwned)\n'q'\n\"x\ny\"\n");
  for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
    EXPECT_NE(e.path().filename(), "pwned") << e.path();
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(HostInterpTest, TheCurrentDirectoryIsNeverSearched) {
  const std::string sub = tmp.Mkdir("c/SUB");
  Recorder(sub + "/XSHELL.BAT");
  dos.cur[2] = "\\SUB";
  // Empty and relative PATH elements would mean the current directory: they are skipped.
  ::setenv("PATH", ("::.:SUB:" + bin + ":").c_str(), 1);
  // The process stands beside the batch file as well, so neither the DOS directory nor the host
  // one may lead to it.
  fs::current_path(sub);
  EXPECT_EQ(RunLine("XSHELL.BAT"), "Bad command or file name\n");
  EXPECT_EQ(RunLine("./XSHELL.BAT"), "Bad command or file name\n");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(presenter.events, (std::vector<std::string>{"suspend", "resume", "suspend", "resume"}));
}

TEST_F(HostInterpTest, ChildThatCannotStartIsReportedAndNothingRunsElsewhere) {
  // A file with the execute bit that is no program.
  WriteFile(bin + "/JUNK", std::string("\x01\x02\x03\x04", 4), 0755);
  EXPECT_EQ(RunLine("JUNK"), "Bad command or file name\n");
  // The selected directory vanished after the CD: the batch file does not run anywhere else.
  Recorder(bin + "/XSHELL.BAT");
  const std::string gone = tmp.Mkdir("c/GONE");
  dos.cur[2] = "\\GONE";
  fs::remove(gone);
  // The batch file itself is found on PATH, so the complaint is about the directory and not about
  // the command.
  EXPECT_EQ(RunLine("XSHELL.BAT"), "Invalid directory\n");
  EXPECT_FALSE(fs::exists(out));
}

// The selected directory lies deeper than the host resolves a path in one call (20 names of
// 252 bytes): the command still starts there, as the scan and the CD reach it.
TEST_F(HostInterpTest, BatchFileStartsInADirectoryPastTheHostPathLimit) {
  // The relative name puts the marker wherever the script was started, which shows the place
  // without passing the long path.
  WriteFile(bin + "/XSHELL.BAT", "#!/bin/sh\necho ran > marker\n", 0755);
  const std::string root = tmp.Mkdir("c/long");
  // fds[0] is the root and fds[i + 1] the directory names[i], so each level is made and opened
  // from its parent without the whole path.
  std::vector<int> fds{::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  std::vector<std::string> names;
  std::string dos;
  for (int i = 0; i < 20; ++i) {
    names.push_back(std::string(1, static_cast<char>('0' + i / 10)) +
                    static_cast<char>('0' + i % 10) + std::string(250, 'L'));
    ASSERT_EQ(::mkdirat(fds.back(), names.back().c_str(), 0755), 0);
    fds.push_back(::openat(fds.back(), names.back().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(fds.back(), 0);
    // The short form of the name: for i = 7 it is "07LLLL~1". Twenty of them with their
    // backslashes make 180 characters, where the host names take 5,060.
    dos += "\\" + names.back().substr(0, 6) + "~1";
  }
  HostDos host({{'C', root}}, root);
  HostInterpreter hi(host, nullptr);
  hi.SetComplaintPause(std::chrono::milliseconds(0));
  ::testing::internal::CaptureStdout();
  hi.Run("CD " + dos);
  hi.Run("XSHELL.BAT");
  hi.Run("CD \\");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::faccessat(fds.back(), "marker", F_OK, 0), 0) << "the batch file ran there";
  // The chain is removed from its end, as its paths are too long for the temporary root's.
  ::unlinkat(fds.back(), "marker", 0);
  // Testing before the decrement lets the unsigned index run from 19 down to 0 and stop. A
  // directory must be empty to be removed, so the deepest goes first.
  for (std::size_t i = names.size(); i-- > 0;) {
    ::close(fds[i + 1]);
    ::unlinkat(fds[i], names[i].c_str(), AT_REMOVEDIR);
  }
  ::close(fds[0]);
}

TEST_F(HostInterpTest, InterruptsAreTheChildsWhileItRuns) {
  struct sigaction mine {}, before {}, after {};
  // Does nothing, but its address is what the last check looks for. SIGQUIT gets no handler here,
  // so its default action would end the test program if it got through.
  mine.sa_handler = [](int) {};
  sigemptyset(&mine.sa_mask);
  ::sigaction(SIGINT, &mine, &before);
  // The child interrupts the waiting program and then itself; only the child ends.
  WriteFile(bin + "/XSHELL.BAT",
            "kill -INT $PPID; kill -QUIT $PPID; echo survived > '" + out + "'; kill -INT $$; echo not > '" +
                out + "'\n",
            0644);
  EXPECT_EQ(RunLine("XSHELL.BAT"), "");
  // The second echo would have replaced this text, so the script did die of its own SIGINT.
  EXPECT_EQ(Slurp(out), "survived\n");
  ::sigaction(SIGINT, &before, &after);
  // The call that restores the old handler also reports the one in place until then, which shows
  // that the run put ours back.
  EXPECT_EQ(after.sa_handler, mine.sa_handler);
}

TEST_F(HostInterpTest, InteractiveInterpreterIsTheUsersShellInTheCurrentDirectory) {
  const std::string sub = tmp.Mkdir("d/SUB");
  dos.drive = 3;
  dos.cur[3] = "\\SUB";
  Recorder(bin + "/recsh");
  struct Case {
    std::string shell;
    bool runs;
  };
  // A full path and a bare name found on PATH both run; a relative path with a slash is refused,
  // even though it leads to the script from the process's directory.
  const Case cases[] = {{bin + "/recsh", true}, {"recsh", true}, {"bin/recsh", false}};
  fs::current_path(tmp.path());  // where "bin/recsh" would be found
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    // Otherwise the record of an earlier case would pass for this one's.
    fs::remove(out);
    presenter.events.clear();
    ::setenv("SHELL", c.shell.c_str(), 1);
    ::testing::internal::CaptureStdout();
    interp.Interactive();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, c.runs ? "" : "Bad command or file name\n");
    EXPECT_EQ(fs::exists(out) ? Slurp(out) : "", c.runs ? Canon(sub) + "\n" : "");
    EXPECT_EQ(presenter.events, (std::vector<std::string>{"suspend", "resume"}));
  }
}

}  // namespace
}  // namespace talveno
