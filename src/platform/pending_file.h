// The temporary file of a save in flight, removed when a signal ends the program meanwhile.
#pragma once

#include <string_view>

namespace talveno::pendingfile {

// While set, file `name` (at most 255 bytes) of directory `dir` is removed when a signal ends
// the program. One at a time, on the program's own thread.
void Set(int dir, std::string_view name);
void Clear();
// Removes the file set, if any. Async-signal-safe: for the handler of a signal that ends the
// program.
void RemoveNow();

}  // namespace talveno::pendingfile
