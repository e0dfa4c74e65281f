// The command interpreter on the host: "X:" and "CD path" on the shared drive state, other
// command lines started from PATH and waited for, and the interactive shell.
#include "platform/hostinterp.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "base/bytes.h"
#include "platform/fd.h"
#include "platform/sigaction.h"

extern char** environ;

namespace talveno {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view t) {
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
  return t;
}

std::vector<std::string> SplitBlanks(std::string_view t) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && IsBlank(t[i])) ++i;
    std::size_t start = i;
    while (i < t.size() && !IsBlank(t[i])) ++i;
    if (i > start) words.emplace_back(t.substr(start, i - start));
  }
  return words;
}

bool IsDriveSpec(std::string_view t) {
  return t.size() == 2 && t[1] == ':' && UpperAscii(t[0]) >= 'A' && UpperAscii(t[0]) <= 'Z';
}

// The argument of a CD or CHDIR command line ("CD \DOS", "chdir D:\X", "CD\DOS", "CD.."),
// or false when the line is no such command.
bool CdArgument(std::string_view line, std::string_view& arg) {
  const std::string upper = UpperAscii(line.substr(0, 6));
  for (std::string_view word : {std::string_view("CHDIR"), std::string_view("CD")}) {
    if (upper.compare(0, word.size(), word) != 0) continue;
    if (line.size() == word.size()) {
      arg = {};
      return true;
    }
    char next = line[word.size()];
    if (IsBlank(next) || next == '\\' || next == '/' || next == '.') {
      arg = Trim(line.substr(word.size()));
      return true;
    }
  }
  return false;
}

bool Usable(const std::string& path, bool readable) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), readable ? R_OK : X_OK) == 0;
}

// Sets SIGINT and SIGQUIT to be ignored while a child runs (Ctrl-C is the child's), and puts
// them back afterwards.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    SetAction(SIGINT, SIG_IGN, 0, &oldInt_);
    SetAction(SIGQUIT, SIG_IGN, 0, &oldQuit_);
  }
  ~IgnoreInterrupts() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

  // In the child: default actions, unless the program itself was started with them ignored.
  void ChildDefaults() const {
    if (!WasIgnored(oldInt_)) SetAction(SIGINT, SIG_DFL);
    if (!WasIgnored(oldQuit_)) SetAction(SIGQUIT, SIG_DFL);
  }

 private:
  static bool WasIgnored(const struct sigaction& a) {
    return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN;
  }
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

// Waits, after a command, until the terminal is the program's again, and takes it back when
// no one else can: a child that took it for its own group (an interactive shell does) and was
// killed there leaves it to a group that is gone, or to a job of its own that is still running.
// Such a job keeps the terminal until it ends; so does the user's shell when it moved the
// program to the background meanwhile, until it brings the program back. Setting its terminal
// modes without the terminal would stop the program or leave it reading nothing.
void WaitForTerminal(bool wasForeground, pid_t child) {
  if (!wasForeground) return;
  const pid_t ours = ::getpgrp();
  for (;;) {
    const pid_t now = ::tcgetpgrp(STDIN_FILENO);
    if (now < 0 || now == ours) return;
    if (now == child || (::kill(-now, 0) != 0 && errno == ESRCH)) break;
    ::poll(nullptr, 0, 100);
  }
  // Setting the group from outside the foreground raises SIGTTOU, which would stop the program.
  const SignalHeld ttou(SIGTTOU);
  ::tcsetpgrp(STDIN_FILENO, ours);
}

// The action for SIGCONT in force before a wait for a child, which the wait's own handler
// passes the signal on to.
struct sigaction g_continueBefore {};

extern "C" void OnContinueDuringWait(int sig) {
  const struct sigaction& a = g_continueBefore;
  if (!(a.sa_flags & SA_SIGINFO) && a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN)
    a.sa_handler(sig);
}

// Waits until the child has ended. A child in a process group of its own that stops (an
// interactive shell's suspend) stops the program with it, as a stopped job stops, and goes on
// with its terminal when the program is brought back; without a shell to stop the program, the
// child goes on at once. A child in the program's group stops and goes on with it. The program
// stopped from outside while the child runs gives the child its terminal back when continued.
void WaitForChild(pid_t child) {
  // Without SA_RESTART, a continue ends the call that waits, so that the terminal is handed on.
  SetAction(SIGCONT, OnContinueDuringWait, 0, &g_continueBefore);
  int status = 0;
  for (;;) {
    const bool reported = ::waitpid(child, &status, WUNTRACED) >= 0;
    if (reported ? !WIFSTOPPED(status) : errno != EINTR) break;
    // The child stopped, or the program went on after a stop of its own.
    const pid_t group = ::getpgid(child);
    if (group < 0 || group == ::getpgrp()) continue;
    // A child stopped for want of the terminal (its shell had it while the program was
    // stopped) goes on; any other stop is the child's own, and stops the program by the
    // default action it has while a command runs (discarded without a shell to stop it).
    const int why = reported ? WSTOPSIG(status) : 0;
    if (reported && why != SIGTTIN && why != SIGTTOU) ::raise(SIGTSTP);
    // Brought back to the foreground, the program hands the terminal on; sent to the
    // background, it leaves the terminal to the shell.
    if (::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) ::tcsetpgrp(STDIN_FILENO, group);
    ::kill(-group, SIGCONT);
  }
  ::sigaction(SIGCONT, &g_continueBefore, nullptr);
}

// What a child reports through its close-on-exec pipe when it could not start the command.
struct ChildFailure {
  int step;  // 1: chdir, 2: execve
  int err;
};

void WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

std::string FindOnPath(const std::string& name, bool readable) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return {};
  const char* pathVar = std::getenv("PATH");
  if (pathVar == nullptr) return {};
  const std::string upperName = UpperAscii(name);
  std::string_view rest(pathVar);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (!dir.empty() && dir.front() == '/') {
      if (dir.back() != '/') dir += '/';
      if (Usable(dir + name, readable)) return dir + name;
      // Other spellings of the name, in byte order so the choice is the same every time.
      std::vector<std::string> spellings;
      if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
          if (e->d_name != name && UpperAscii(e->d_name) == upperName)
            spellings.emplace_back(e->d_name);
        }
        ::closedir(d);
      }
      std::sort(spellings.begin(), spellings.end());
      for (const std::string& s : spellings) {
        if (Usable(dir + s, readable)) return dir + s;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

HostInterpreter::HostInterpreter(Dos& dos, Presenter* presenter) : dos_(dos), presenter_(presenter) {}

bool HostInterpreter::Complain(const std::string& message, std::string* report) {
  if (report) {
    *report = message;
    return false;
  }
  if (presenter_) presenter_->Suspend();
  Say(message);
  BackToScreen(true);
  return false;
}

void HostInterpreter::Say(const std::string& message) {
  std::fputs(message.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void HostInterpreter::BackToScreen(bool afterComplaint) {
  if (!presenter_) return;
  // Full-screen mode repaints over the plain terminal at once; give the complaint a moment.
  if (afterComplaint) std::this_thread::sleep_for(pause_);
  presenter_->Resume();
}

bool HostInterpreter::Run(const std::string& commandLine, std::string* report) {
  const std::string_view line = Trim(commandLine);
  if (line.empty()) return true;
  if (IsDriveSpec(line)) {
    return dos_.SetCurrentDrive(UpperAscii(line[0]) - 'A') ||
           Complain("Invalid drive specification", report);
  }
  std::string_view arg;
  if (CdArgument(line, arg)) {
    // A bare "CD" or "CD X:" shows the current directory in DOS; there is nothing to change.
    if (arg.empty() || IsDriveSpec(arg)) return true;
    return dos_.ChangeDir(arg) || Complain("Invalid directory", report);
  }
  std::vector<std::string> words = SplitBlanks(line);
  const std::string& name = words.front();
  const std::string upper = UpperAscii(name);
  const bool batch = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".BAT") == 0;
  const std::string found = FindOnPath(name, batch);
  if (found.empty()) return Complain("Bad command or file name", report);
  std::vector<std::string> args;
  if (batch) {
    args = {"/bin/sh", found};
    args.insert(args.end(), words.begin() + 1, words.end());
    return Start("/bin/sh", args, report);
  }
  args = words;
  return Start(found, args, report);
}

void HostInterpreter::Interactive() {
  const char* shellVar = std::getenv("SHELL");
  std::string shell = (shellVar != nullptr && *shellVar != '\0') ? shellVar : "/bin/sh";
  // A bare name is looked up on PATH; a relative path would be taken from the browsed
  // directory, so it is not used.
  if (shell.find('/') == std::string::npos) {
    shell = FindOnPath(shell, false);
  } else if (shell.front() != '/') {
    shell.clear();
  }
  if (shell.empty()) {
    Complain("Bad command or file name", nullptr);
    return;
  }
  Start(shell, {shell});
}

bool HostInterpreter::Start(const std::string& path, const std::vector<std::string>& args,
                            std::string* why) {
  // The directory is opened here, as the DOS layer opens it; the child only changes into it.
  const Fd dir(dos_.OpenHostCurrentDir());
  const int dirErr = errno;
  // Everything the child needs is built before fork, so the child only makes system calls.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  if (presenter_) presenter_->Suspend();
  std::fflush(stdout);
  std::fflush(stderr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int err = errno;
    BackToScreen(false);
    throw std::runtime_error(std::string("cannot start a command: pipe: ") + std::strerror(err));
  }
  ChildFailure failure{0, 0};
  const bool wasForeground = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
  {
    IgnoreInterrupts guard;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      guard.ChildDefaults();
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (!dir || ::fchdir(dir.get()) != 0) {
        ChildFailure f{1, !dir ? dirErr : errno};
        WriteAll(report[1], &f, sizeof f);
        _exit(127);
      }
      ::execve(path.c_str(), argv.data(), environ);
      ChildFailure f{2, errno};
      WriteAll(report[1], &f, sizeof f);
      _exit(127);
    }
    int forkErr = errno;
    ::close(report[1]);
    if (pid < 0) {
      ::close(report[0]);
      BackToScreen(false);
      throw std::runtime_error(std::string("cannot start a command: fork: ") + std::strerror(forkErr));
    }
    // The pipe closes without a word when execve succeeded.
    ssize_t got;
    do {
      got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof failure)) failure = {0, 0};
    ::close(report[0]);
    WaitForChild(pid);
    WaitForTerminal(wasForeground, pid);
  }
  const char* complaint = failure.step == 1 ? "Invalid directory" : "Bad command or file name";
  if (failure.step != 0 && why) *why = complaint;
  if (failure.step != 0 && !why) Say(complaint);
  BackToScreen(failure.step != 0 && !why);
  return failure.step == 0;
}

}  // namespace talveno
