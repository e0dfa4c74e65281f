// The DOS date and time words of moments: each in full through the C library, and those of
// modification times from one table of UTC days shared by every thread: each day that local
// time keeps one offset of whole minutes all through is converted by adding that offset, and
// is looked up in the C library only the first time a day is met. Any other day converts each
// moment in full.
#include "platform/dos_dates.h"

#include <array>
#include <atomic>
#include <ctime>

namespace talveno {

namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int month, day, hour, minute, second;
};

// The date and time of day of `local` seconds since 1970-01-01 00:00.
Civil CivilOf(std::int64_t local) {
  const std::int64_t days = FloorDiv(local, kDay);
  const std::int64_t secs = local - days * kDay;
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Civil{yoe + era * 400 + (month <= 2 ? 1 : 0), month,
               static_cast<int>(doy - (153 * mp + 2) / 5 + 1), static_cast<int>(secs / 3600),
               static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60)};
}

bool SameAs(const Civil& c, const std::tm& tm) {
  return c.year == static_cast<std::int64_t>(tm.tm_year) + 1900 && c.month == tm.tm_mon + 1 &&
         c.day == tm.tm_mday && c.hour == tm.tm_hour && c.minute == tm.tm_min &&
         c.second == tm.tm_sec;
}

// The UTC days whose moments can fall on a local date of the DOS years (1980 to 2107), with
// a day to spare at each end for any offset.
constexpr std::int64_t kFirstDay = DaysFromCivil(1980, 1, 1) - 1;
constexpr std::int64_t kLastDay = DaysFromCivil(2108, 1, 1);

// One day of the table in 32 bits, so that the days of many years stay in the cache: 0 while
// not looked up; else kKnown, with kPlain when the day keeps one offset of whole minutes, the
// minutes into the local day at the UTC day's start (11 bits) and the date word of that
// local day (the next local day's word follows from it).
constexpr std::uint32_t kKnown = 1U << 31, kPlain = 1U << 30;
std::array<std::atomic<std::uint32_t>, kLastDay - kFirstDay + 1> days;

// The date word of the day after that of date word `word`, within the DOS years.
std::uint16_t NextDateWord(std::uint16_t word) {
  const unsigned day = word & 0x1F, month = (word >> 5) & 0xF, year = 1980 + (word >> 9);
  static constexpr unsigned char kLength[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const unsigned length = kLength[month] + (month == 2 && leap ? 1U : 0U);
  if (day < length) return static_cast<std::uint16_t>(word + 1);
  if (month < 12) return DosDateWord(year, month + 1, 1);
  return DosDateWord(year + 1, 1, 1);
}

// Looks up UTC day `day` in the C library. A day is plain when local time has the same
// offset, of whole minutes, at its start, its end and every six hours between (no zone
// changes offset twice within six hours), and both ends break down as the calendar does with
// that offset (no leap second in the day, or before it in a zone that counts them), and its
// local dates are of the DOS years.
std::uint32_t LookUp(std::int64_t day) {
  const std::int64_t start = day * kDay;
  std::tm first{}, tm{};
  const auto at = [&](std::int64_t s, std::tm& out) {
    const auto t = static_cast<std::time_t>(s);
    return localtime_r(&t, &out) != nullptr;
  };
  if (!at(start, first) || first.tm_gmtoff % 60 != 0 ||
      !SameAs(CivilOf(start + first.tm_gmtoff), first))
    return kKnown;
  for (std::int64_t s : {start + 21600, start + 43200, start + 64800, start + kDay - 1})
    if (!at(s, tm) || tm.tm_gmtoff != first.tm_gmtoff) return kKnown;
  if (!SameAs(CivilOf(start + kDay - 1 + tm.tm_gmtoff), tm)) return kKnown;
  const std::int64_t local = start + first.tm_gmtoff;
  const std::int64_t localDay = FloorDiv(local, kDay);
  const Civil c = CivilOf(localDay * kDay);
  // Clamped, as the full conversion does, when either local day is past the DOS years.
  if (c.year < 1980 || c.year > 2107 || (c.year == 2107 && c.month == 12 && c.day == 31))
    return kKnown;
  const auto minutes = static_cast<std::uint32_t>((local - localDay * kDay) / 60);
  return kKnown | kPlain | minutes << 16 | DosDateWord(c.year, c.month, c.day);
}

std::atomic<std::uint32_t>* SlotOf(std::int64_t day) {
  if (day < kFirstDay || day > kLastDay) return nullptr;
  return &days[static_cast<std::size_t>(day - kFirstDay)];
}

}  // namespace

void PackDateTime(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
  constexpr std::uint16_t kFirstDate = DosDateWord(1980, 1, 1);
  constexpr std::uint16_t kLastDate = DosDateWord(2107, 12, 31);
  constexpr std::uint16_t kLastTime = DosTimeWord(23, 59, 58);
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) {  // beyond what the C library can break down
    date = seconds < 0 ? kFirstDate : kLastDate;
    time = seconds < 0 ? 0 : kLastTime;
    return;
  }
  long year = static_cast<long>(tm.tm_year) + 1900;
  if (year < 1980) {
    date = kFirstDate;
    time = 0;
  } else if (year > 2107) {
    date = kLastDate;
    time = kLastTime;
  } else {
    date = DosDateWord(year, static_cast<unsigned>(tm.tm_mon + 1),
                       static_cast<unsigned>(tm.tm_mday));
    // A leap second (60) is held as the last even second a DOS time holds.
    const int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    time = DosTimeWord(static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                       static_cast<unsigned>(sec));
  }
}

void PackModified(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time) {
  const std::int64_t day = FloorDiv(seconds, kDay);
  std::atomic<std::uint32_t>* const slot = SlotOf(day);
  if (!slot) {
    PackDateTime(seconds, date, time);
    return;
  }
  std::uint32_t entry = slot->load(std::memory_order_relaxed);
  if (entry == 0) {
    // Threads that meet the same new day at once each look it up and store the same entry.
    entry = LookUp(day);
    slot->store(entry, std::memory_order_relaxed);
  }
  if (!(entry & kPlain)) {
    PackDateTime(seconds, date, time);
    return;
  }
  auto secs = static_cast<std::uint32_t>(((entry >> 16) & 0x7FF) * 60 + (seconds - day * kDay));
  const auto word = static_cast<std::uint16_t>(entry);
  if (secs >= kDay) {
    secs -= kDay;
    date = NextDateWord(word);
  } else {
    date = word;
  }
  time = DosTimeWord(secs / 3600, secs / 60 % 60, secs % 60);
}

void PrefetchModified(std::int64_t seconds) {
  if (std::atomic<std::uint32_t>* const slot = SlotOf(FloorDiv(seconds, kDay)))
    __builtin_prefetch(slot);
}

void ForgetModifiedDays() {
  for (auto& d : days) d.store(0, std::memory_order_relaxed);
}

}  // namespace talveno
