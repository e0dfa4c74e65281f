// The DOS date and time words of a file's modification time, as dosnames::PackDateTime gives
// them, at the cost of a few additions where many are asked for on many threads at once.
#pragma once

#include <cstdint>

namespace talveno {

// The date and time words of `seconds` since the epoch in the local time zone.
void PackModified(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time);

// Forgets every day's offset: to be called after the time zone changes (the program never
// changes its own; tests do), while no other thread converts.
void ForgetModifiedDays();

}  // namespace talveno
