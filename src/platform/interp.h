// The command interpreter: runs one command line and waits for it, or runs interactively until
// the user leaves it. The current drive and each drive's current directory are shared with
// the program.
#pragma once

#include <string>
#include <vector>

namespace talveno {

class Interpreter {
 public:
  virtual ~Interpreter() = default;
  // Carries out one command line and waits for it to end.
  virtual void Run(const std::string& commandLine) = 0;
  // Starts the interpreter with no command; returns when the user leaves it.
  virtual void Interactive() = 0;
};

// Records the command lines for tests; the interactive interpreter is recorded as "<interactive>".
class RecordingInterpreter : public Interpreter {
 public:
  void Run(const std::string& commandLine) override { lines.push_back(commandLine); }
  void Interactive() override { lines.push_back("<interactive>"); }
  std::vector<std::string> lines;
};

}  // namespace talveno
