// The clock. CORVASEL_TODAY=YYYY-MM-DD fixes the date every program takes as today.
#pragma once

namespace platform {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 = Sunday
};

// Local date and time; the date part from CORVASEL_TODAY when it is set and valid.
DateTime now();

// Milliseconds from an arbitrary start, for timing loops.
long long monotonicMs();

void sleepMs(int ms);

}  // namespace platform
