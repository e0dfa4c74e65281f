// Freed heap memory given back to the system during a scan: each thread allocates in a region
// of its own, and the pages of what it freed between blocks still in use stay resident.
#pragma once

namespace talveno {

// Gives the pages of freed heap memory back to the system, unless another call does so now or
// did so lately: the time since the last one must be at least 5 ms and 20 times what that one
// took, so that the calls take at most a twentieth of one thread's time. Cheap to call after
// every batch of frees.
void TrimFreedHeap();

}  // namespace talveno
