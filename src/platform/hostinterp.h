// The command interpreter on the host: "X:" and "CD path" are carried out on the shared drive
// state; every other command line names a program or batch file found on PATH, started
// directly (a batch file through /bin/sh) in the current directory and waited for. The
// interactive interpreter is $SHELL, else /bin/sh.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/interp.h"
#include "platform/textscreen.h"

namespace talveno {

class HostInterpreter : public Interpreter {
 public:
  // `presenter` is told before a child runs and after it returned (may be null).
  HostInterpreter(Dos& dos, Presenter* presenter);
  using Interpreter::Run;
  bool Run(const std::string& commandLine, std::string* report) override;
  void Interactive() override;

  // How long a one-line complaint ("Bad command or file name") stays on the plain terminal
  // before full-screen mode comes back. Only with a presenter: without one nothing wipes it.
  void SetComplaintPause(std::chrono::milliseconds pause) { pause_ = pause; }

 private:
  // Shows `message` as the interpreter's own line on the plain terminal, or hands it to
  // `report` when given; false.
  bool Complain(const std::string& message, std::string* report);
  // Writes one line on the plain terminal.
  void Say(const std::string& message);
  // Full-screen mode again after a child or a complaint (after a pause for a complaint).
  void BackToScreen(bool afterComplaint);
  // Starts `path` with `args` in the current directory and waits for it; false (with the
  // complaint shown, or handed to `why`) when the child could not be started there.
  bool Start(const std::string& path, const std::vector<std::string>& args,
             std::string* why = nullptr);

  Dos& dos_;
  Presenter* presenter_;
  std::chrono::milliseconds pause_{2000};
};

// The file that a command name stands for: the first directory of PATH holding a regular file
// of that name (compared case-insensitively when no exact match exists) that can be executed,
// or only read when `readable` suffices (batch files run through /bin/sh). Empty and relative
// PATH elements are skipped, so the current directory is never searched. "" when not found.
std::string FindOnPath(const std::string& name, bool readable);

}  // namespace talveno
