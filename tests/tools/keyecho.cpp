// Shows the terminal's keys as PC keys, for the end-to-end tests in tmux.
// Row 1: "keyecho ready". Row 2: a few cells in several colours. From row 3 on, one line per
// key: "#n key 13" for an ordinary key, "#n key 0 59" for an extended one (rows 3..24 are
// reused from the top when full). The ordinary key '!' hands the terminal to a child shell
// command (it shows "child ran", the terminal modes it got, and reads one line); '~' ends the
// program with exit code 0.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/terminal.h"

int main() {
  using namespace talveno;
  TextScreen screen;
  CursesTerminal terminal(screen);
  screen.SetPresenter(&terminal);
  try {
    screen.Color(7, 0);
    screen.Cls();
    screen.Print("keyecho ready");
    // Colour samples: PC red on blue, yellow on black, black on light grey, white on light red.
    const int samples[][2] = {{4, 1}, {14, 0}, {0, 7}, {15, 12}};
    screen.Locate(2, 1);
    for (const auto& s : samples) {
      screen.Color(s[0], s[1]);
      screen.Print(" C" + std::to_string(s[0]) + "/" + std::to_string(s[1]) + " ");
    }
    screen.Color(7, 0);
    int n = 0;
    for (;;) {
      std::string k = terminal.Poll();
      if (k.empty()) {
        terminal.Idle(200);
        continue;
      }
      if (k == "~") break;
      if (k == "!") {
        terminal.Suspend();
        pid_t pid = fork();
        if (pid == 0) {
          execl("/bin/sh", "sh", "-c",
                "echo child ran; echo \"child modes: $(stty -a | tr ' ;' '\\n\\n' |"
                " grep -Ex -- '-?(echo|icanon)' | tr '\\n' ' ')\"; read line;"
                " echo \"child read: $line\"; sleep 0.5",
                static_cast<char*>(nullptr));
          _exit(127);
        }
        if (pid > 0) waitpid(pid, nullptr, 0);
        terminal.Resume();
        continue;
      }
      ++n;
      std::string line = "#" + std::to_string(n) + " key";
      for (char c : k) line += " " + std::to_string(static_cast<unsigned char>(c));
      screen.Locate(3 + (n - 1) % 22, 1);
      screen.Print(line + std::string(80 - line.size(), ' '));
    }
  } catch (const std::exception& e) {
    terminal.Finish();
    std::fprintf(stderr, "keyecho: %s\n", e.what());
    return 1;
  }
  terminal.Finish();
  return 0;
}
