/*
 * Supplies the date and time, a monotonic millisecond count and a sleep. now() fills everything
 * from the system's local time, then replaces only the date and weekday when the environment gives
 * a real date, so the hours keep running. The other two functions ignore that setting.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/environment.h"

namespace platform {

namespace {

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// 0 = Sunday, for any date of the Gregorian calendar.
int weekdayOf(int y, int m, int d) {
  static constexpr int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as the end of the previous year, which puts the leap day last. For
  // 2024-02-29, y becomes 2023 and the sum 2023 + 505 - 20 + 5 + 3 + 29 = 2545 leaves 4, Thursday.
  if (m < 3) --y;
  return (y + y / 4 - y / 100 + y / 400 + kMonthOffset[m - 1] + d) % 7;
}

// Reads exactly `count` decimal digits from text at pos.
bool digits(const std::string& text, size_t pos, size_t count, int* value) {
  *value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

// CORVASEL_TODAY as YYYY-MM-DD; false when unset or not a real date.
bool fixedDate(int* y, int* m, int* d) {
  const std::optional<std::string> today = getEnv("CORVASEL_TODAY");
  if (!today || today->size() != 10 || (*today)[4] != '-' || (*today)[7] != '-') return false;
  if (!digits(*today, 0, 4, y) || !digits(*today, 5, 2, m) || !digits(*today, 8, 2, d)) {
    return false;
  }
  // The month is checked before daysInMonth uses it as an index.
  return *y >= 1 && *m >= 1 && *m <= 12 && *d >= 1 && *d <= daysInMonth(*y, *m);
}

}  // namespace

DateTime now() {
  const time_t seconds = ::time(nullptr);
  struct tm local;
  ::localtime_r(&seconds, &local);
  DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.weekday = local.tm_wday;
  int y, m, d;
  // A failed parse can leave y, m and d unset or partly filled, so they are read only on success.
  if (fixedDate(&y, &m, &d)) {
    t.year = y;
    t.month = m;
    t.day = d;
    t.weekday = weekdayOf(y, m, d);
  }
  return t;
}

long long monotonicMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec left = {ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  // nanosleep stores the unslept time in left, so a signal resumes the wait instead of restarting
  // it.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
