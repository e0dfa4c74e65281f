// Setting a signal's action in one call, as the terminal, the interpreter and the file writer
// each need to, and holding one signal off for a while. Async-signal-safe, so also for use in
// handlers and in a child before exec.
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

// Holds signal `sig` off in the calling thread while the object lives; one that came meanwhile
// is delivered at the end. SIGTTOU held off lets a process outside the terminal's foreground
// write to it and set its group without being stopped.
class SignalHeld {
 public:
  explicit SignalHeld(int sig) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_BLOCK, &one, &old_);
  }
  ~SignalHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalHeld(const SignalHeld&) = delete;
  SignalHeld& operator=(const SignalHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace talveno
