// Freed heap memory given back to the system during a scan, from every thread's region of the
// allocator, at a bounded share of one thread's time.
#pragma once

namespace talveno {

// Gives the pages of freed heap memory back to the system, unless another call does so now or
// did so lately: the time since the last one must be at least 5 ms and 20 times what that one
// took, so that the calls take at most a twentieth of one thread's time. The first 64 calls of
// the process do nothing. For calling after every batch of frees.
void TrimFreedHeap();

}  // namespace talveno
