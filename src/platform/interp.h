// The command interpreter: runs one command line and waits for it, or runs interactively until
// the user leaves it. The current drive and each drive's current directory are shared with
// the program.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace talveno {

class Interpreter {
 public:
  virtual ~Interpreter() = default;
  // Carries out one command line and waits for it to end. False when it could not be carried
  // out (no such drive, directory or command): the interpreter's report of why is shown as the
  // interpreter shows it, or, with `report`, handed back there for the caller to show.
  virtual bool Run(const std::string& commandLine, std::string* report) = 0;
  bool Run(const std::string& commandLine) { return Run(commandLine, nullptr); }
  // Starts the interpreter with no command; returns when the user leaves it.
  virtual void Interactive() = 0;
};

// Records the command lines for tests; the interactive interpreter is recorded as "<interactive>".
// The lines of `failing` are not carried out, each with its report.
class RecordingInterpreter : public Interpreter {
 public:
  using Interpreter::Run;
  bool Run(const std::string& commandLine, std::string* report) override {
    lines.push_back(commandLine);
    const auto failed = failing.find(commandLine);
    if (failed == failing.end()) return true;
    if (report) *report = failed->second;
    return false;
  }
  void Interactive() override { lines.push_back("<interactive>"); }
  std::vector<std::string> lines;
  std::map<std::string, std::string> failing;
};

}  // namespace talveno
