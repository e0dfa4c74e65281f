// Time of day for the top line's clock.
#pragma once

#include <ctime>

namespace talveno {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
};

// Local time of day. The top line asks for it for every listed entry, so the conversion to
// local time is done once per second.
class SystemClock : public Clock {
 public:
  TimeOfDay Now() override {
    const std::time_t t = std::time(nullptr);
    if (t != converted_) {
      std::tm tm{};
      localtime_r(&t, &tm);
      now_ = {tm.tm_hour, tm.tm_min, tm.tm_sec};
      converted_ = t;
    }
    return now_;
  }

 private:
  std::time_t converted_ = -1;
  TimeOfDay now_;
};

// A settable clock for tests.
class FixedClock : public Clock {
 public:
  explicit FixedClock(TimeOfDay t = {12, 34, 56}) : t_(t) {}
  void Set(TimeOfDay t) { t_ = t; }
  TimeOfDay Now() override { return t_; }

 private:
  TimeOfDay t_;
};

}  // namespace talveno
