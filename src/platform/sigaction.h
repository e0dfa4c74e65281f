// Setting a signal's action in one call, as the terminal, the interpreter and the file writer
// each need to. Async-signal-safe, so also for use in handlers and in a child before exec.
#pragma once

#include <signal.h>

namespace talveno {

// Sets the action of signal `sig` to `handler` (a function, SIG_DFL or SIG_IGN), with no other
// signal held off while it runs; `old` (may be null) receives the action before. True when set.
inline bool SetAction(int sig, void (*handler)(int), int flags = 0,
                      struct sigaction* old = nullptr) {
  struct sigaction a {};
  a.sa_handler = handler;
  sigemptyset(&a.sa_mask);
  a.sa_flags = flags;
  return sigaction(sig, &a, old) == 0;
}

}  // namespace talveno
