// The command interpreter on the host: "X:" and "CD path" are carried out on the shared drive
// state; every other command line names a program or batch file found on PATH, started
// directly (a batch file through /bin/sh) in the current directory and waited for. The
// interactive interpreter is $SHELL, else /bin/sh.
#pragma once

#include <string>

#include "platform/dos.h"
#include "platform/interp.h"
#include "platform/textscreen.h"

namespace talveno {

class HostInterpreter : public Interpreter {
 public:
  // `presenter` is told before a child runs and after it returned (may be null).
  HostInterpreter(Dos& dos, Presenter* presenter);
  void Run(const std::string& commandLine) override;
  void Interactive() override;

 private:
  Dos& dos_;
  Presenter* presenter_;
};

}  // namespace talveno
