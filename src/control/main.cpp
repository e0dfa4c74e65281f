// The program's entry: builds the real services and the program-wide state, runs the main
// program, and restores the terminal on every end.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "control/startup.h"
#include "control/state.h"
#include "platform/hostdos.h"
#include "platform/hostinterp.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  using namespace talveno;
  // Under a limit on address space the allocator's regions of its own for each thread, 64 MiB
  // each reserved at once, would use it up: at most one region for every 256 MiB of the limit,
  // which threads share beyond that (one region for all under 512 MiB).
  if (rlimit as{}; getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
    mallopt(M_ARENA_MAX, static_cast<int>(std::clamp<rlim_t>(as.rlim_cur >> 28, 1, 64)));
  // Blocks from 128 KiB up (the tables, large listings) are mapped apart and given back
  // when freed, the threshold fixed (the allocator would otherwise raise it as such blocks
  // are freed).
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  ReserveDescriptorTable();  // before any thread is started
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }

  // The screen is made first: the terminal presents it, and every way out below finishes the
  // terminal. The state is made once the drives and the interpreter it serves are set up.
  auto screen = std::make_unique<TextScreen>();
  CursesTerminal terminal(*screen);
  screen->SetPresenter(&terminal);
  SystemClock clock;
  int code = 0;
  try {
    std::unique_ptr<HostDos> dos = HostDos::FromEnvironment();
    HostInterpreter interp(*dos, &terminal);
    auto s = std::make_unique<State>(Services{*screen, terminal, clock, *dos, interp});
    Talveno(*s, tail);
  } catch (const ProgramEnd& end) {
    code = end.code;
  } catch (const std::bad_alloc&) {
    terminal.Finish();
    std::fprintf(stderr, "talveno: out of memory\n");
    return 1;
  } catch (const std::exception& e) {
    terminal.Finish();
    std::fprintf(stderr, "talveno: %s\n", e.what());
    return 1;
  }
  terminal.Finish();
  return code;
}
