// The date and time words of modification times from the shared table of days are the ones
// the full conversion of each moment gives, in zones of odd offsets and shifts, around every
// change of offset, at leap seconds, past the DOS years, and on many threads at once.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_dates.h"

namespace talveno::testing {
namespace {

// Sets TZ for the life of the object and gives it back after.
class Zone {
 public:
  explicit Zone(const char* zone) {
    const char* saved = std::getenv("TZ");
    had_ = saved != nullptr;
    if (had_) old_ = saved;
    setenv("TZ", zone, 1);
    tzset();
    ForgetModifiedDays();
  }
  ~Zone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    ForgetModifiedDays();
  }

 private:
  bool had_ = false;
  std::string old_;
};

long OffsetAt(std::int64_t s) {
  const auto t = static_cast<std::time_t>(s);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

// The first moment after `from` whose offset differs from that at `from` (which `to` has).
std::int64_t Change(std::int64_t from, std::int64_t to) {
  const long before = OffsetAt(from);
  while (to - from > 1) {
    const std::int64_t mid = from + (to - from) / 2;
    (OffsetAt(mid) == before ? from : to) = mid;
  }
  return to;
}

// An empty text when the table gives what the full conversion gives for `t`.
std::string Differs(std::int64_t t) {
  std::uint16_t gotDate = 0, gotTime = 0, date = 0, time = 0;
  PackModified(t, gotDate, gotTime);
  PackDateTime(t, date, time);
  if (gotDate == date && gotTime == time) return {};
  return std::to_string(t) + ": " + std::to_string(gotDate) + " " + std::to_string(gotTime) +
         " where the full conversion gives " + std::to_string(date) + " " + std::to_string(time);
}

const char* const kZones[] = {
    "UTC0", "America/New_York", "Australia/Lord_Howe" /* half-hour shift */,
    "America/St_Johns" /* -3:30 */, "Pacific/Chatham" /* +12:45 */, "Asia/Kathmandu" /* +5:45 */,
    "Australia/Eucla" /* +8:45 */, "Pacific/Apia" /* skipped a whole day */,
    "Pacific/Kiritimati" /* +14, skipped a day */, "Antarctica/Troll" /* two-hour shifts */,
    "Africa/Casablanca" /* several shifts a year */, "America/Caracas" /* -4:30 and back */,
    "right/Europe/London" /* counts leap seconds */, "EST5EDT,M3.2.0,M11.1.0" /* a rule */,
    "<-0130>1:30", "<+001530>-0:15:30" /* seconds in the offset */};

// Around every change of offset from 1980 to 2040 in each zone: every second of the two
// minutes around it and every 10 minutes of the days on either side.
TEST(PackModified, ExactAroundEveryChangeOfOffset) {
  for (const char* zone : kZones) {
    Zone z(zone);
    int changes = 0;
    for (std::int64_t day = 3652; day < 25567; ++day) {
      const std::int64_t start = day * 86400, end = start + 86400;
      if (OffsetAt(start) == OffsetAt(end)) continue;
      const std::int64_t at = Change(start, end);
      ++changes;
      for (std::int64_t t = at - 60; t <= at + 60; ++t) {
        ASSERT_EQ(Differs(t), "") << zone;
      }
      for (std::int64_t t = start - 86400; t < end + 86400; t += 599) {
        ASSERT_EQ(Differs(t), "") << zone;
      }
    }
    if (std::string(zone) != "UTC0" && std::string(zone)[0] != '<' &&
        std::string(zone) != "right/Europe/London") {
      EXPECT_GT(changes, 0) << zone << ": no change of offset found, is the zone installed?";
    }
  }
}

// Random moments over the DOS years and past both ends, and the seconds around a leap
// second, in every zone; and a leap second's 60 is held as the 58 a DOS time can hold.
TEST(PackModified, ExactForRandomMoments) {
  std::mt19937_64 rng(21);
  for (const char* zone : kZones) {
    Zone z(zone);
    for (std::int64_t t = 1483228700; t < 1483228900; ++t) {
      ASSERT_EQ(Differs(t), "") << zone;
    }
    for (int i = 0; i < 30000; ++i) {
      const auto t = static_cast<std::int64_t>(rng() % 6000000000ULL) - 500000000;
      ASSERT_EQ(Differs(t), "") << zone;
      std::uint16_t date = 0, time = 0;
      PackModified(t, date, time);
      ASSERT_LE(time & 0x1F, 29) << zone << " " << t << ": a DOS time holds 0 to 58 seconds";
    }
  }
}

// Local midnight, the second before it and the UTC day's last second, on every day of the DOS
// years and a few past each end, in zones far east and west of UTC: every end of a month and
// of a year (leap days, 2100 and 2107 among them) falls inside a UTC day there.
TEST(PackModified, ExactAtEveryLocalMidnight) {
  for (const char* zone : {"<+14>-14", "<-12>12", "Asia/Kathmandu", "<+001530>-0:15:30"}) {
    Zone z(zone);
    for (std::int64_t day = 3649; day < 50408; ++day) {
      const std::int64_t start = day * 86400;
      const std::int64_t midnight = start + (86400 - OffsetAt(start)) % 86400;
      for (std::int64_t t : {midnight - 1, midnight, start + 86399}) {
        ASSERT_EQ(Differs(t), "") << zone;
      }
    }
  }
}

// Threads that meet the same new days at once fill the shared table with what one would.
TEST(PackModified, ExactOnManyThreadsAtOnce) {
  Zone z("Australia/Lord_Howe");
  std::vector<std::thread> threads;
  std::vector<std::string> faults(8);
  for (unsigned k = 0; k < faults.size(); ++k)
    threads.emplace_back([k, &faults] {
      std::mt19937_64 rng(k % 2);  // pairs of threads meet the same days in the same order
      for (int i = 0; i < 50000 && faults[k].empty(); ++i)
        faults[k] = Differs(1136073600 + static_cast<std::int64_t>(rng() % 631152000ULL));
    });
  for (auto& t : threads) t.join();
  for (const std::string& f : faults) EXPECT_EQ(f, "");
}

}  // namespace
}  // namespace talveno::testing
