// Freed heap memory given back to the system during a scan: each thread allocates in a region
// of its own, and the pages of what it freed between blocks still in use stay resident.
#pragma once

namespace talveno {

// Gives the pages of freed heap memory back to the system, unless another call does so now or
// did so lately: the time since the last one must be at least 5 ms and 20 times what that one
// took, so that the calls take at most a twentieth of one thread's time. The first 64 calls of
// the process do nothing: a small scan frees too little to pay for the pages the trim itself
// brings in. Cheap to call after every batch of frees.
void TrimFreedHeap();

}  // namespace talveno
