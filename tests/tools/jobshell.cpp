// Stands in for an interactive shell with job control, for the end-to-end tests: it puts itself
// in a process group of its own and takes the terminal for it, prints "jobshell ready", then
// answers each line it reads with "got LINE" until the line "exit". It waits for input before
// each read, as a line editor does, and keeps the default actions, so a read while its group
// does not have the terminal stops it (SIGTTIN) where an interactive shell would fail.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

int main() {
  signal(SIGTTOU, SIG_IGN);
  setpgid(0, 0);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  signal(SIGTTOU, SIG_DFL);
  std::printf("jobshell ready\n");
  std::fflush(stdout);
  std::string line;
  for (;;) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, -1) < 0 && errno != EINTR) return 1;
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    if (line == "exit") return 0;
    std::printf("got %s\n", line.c_str());
    std::fflush(stdout);
    line.clear();
  }
}
