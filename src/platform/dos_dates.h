// The DOS date and time words of moments in local time: the packing of the words, the full
// conversion of one moment, and the conversion of modification times through a table of days
// shared by every thread.
#pragma once

#include <cstdint>

namespace talveno {

// The date word of a day of the DOS years (1980 to 2107); month and day from 1.
constexpr std::uint16_t DosDateWord(std::int64_t year, unsigned month, unsigned day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// The time word of a time of day: seconds in two-second steps (an odd second packs as the even
// one before it).
constexpr std::uint16_t DosTimeWord(unsigned hour, unsigned minute, unsigned second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// The DOS date and time words of a moment (seconds since the epoch) in local time: two-second
// steps; before 1980-01-01 packs as 1980-01-01 00:00:00, after 2107-12-31 as 23:59:58 on it.
void PackDateTime(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time);

// The same as PackDateTime, from the table of days; any number of threads may call it at
// once.
void PackModified(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time);
// Asks for the table's day of `seconds` to be fetched into the cache, so that a run of
// PackModified calls after it waits for the memory once, not once each.
void PrefetchModified(std::int64_t seconds);

// Forgets every day's offset: to be called after the time zone changes (the program never
// changes its own; tests do), while no other thread converts.
void ForgetModifiedDays();

}  // namespace talveno
