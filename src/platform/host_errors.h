// The DOS errors the host layer answers with: the extended error triples of its own failures,
// and the one of each host failure. Below the Dos calls, the layer's functions report a failure
// as the errno value of the host call that failed (returned, 0 for none, or beside a -1 or a
// null); only the Dos calls turn it into their answer: this triple, a trap code for a read,
// a report for a save.
#pragma once

#include "platform/dos.h"

namespace talveno {

inline constexpr DosError kNoMoreFiles{doserr::NoMoreFiles, 8, 3};
inline constexpr DosError kPathNotFound{doserr::PathNotFound, 8, 3};
inline constexpr DosError kInvalidDrive{doserr::InvalidDrive, 8, 3};

// The extended error triple of host failure `err` (an errno value).
DosError ErrorOf(int err);

}  // namespace talveno
