// The temporary file of a save in flight, removed when a signal ends the program meanwhile.
#include "platform/pending_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace talveno::pendingfile {

namespace {
int g_dir = -1;
char g_name[256];
volatile sig_atomic_t g_set = 0;
}  // namespace

void Set(int dir, std::string_view name) {
  g_set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::size_t n = name.size() < sizeof g_name ? name.size() : sizeof g_name - 1;
  std::memcpy(g_name, name.data(), n);
  g_name[n] = '\0';
  g_dir = dir;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_set = 1;
}

void Clear() { g_set = 0; }

void RemoveNow() {
  if (!g_set) return;
  g_set = 0;
  unlinkat(g_dir, g_name, 0);
}

}  // namespace talveno::pendingfile
