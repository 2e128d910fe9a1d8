// The clock: CORVASEL_TODAY fixes the date, with its weekday.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "tests/platform/services_fixture.h"

namespace {

// Checks that now() takes its date from CORVASEL_TODAY, and that the monotonic clock moves on
// across a sleep. ScopedEnv sets the variable before every call, so now() has to look at it afresh
// each time. A value that is no real date gives the machine's local date instead.
TEST(ClockTest, FixedDateCarriesItsWeekday) {
  struct Case {
    const char* today;
    // weekday counts from Sunday as 0, like tm_wday: 2024-02-29 was a Thursday, 4.
    int year, month, day, weekday;
  };
  const Case cases[] = {
      {"2026-12-20", 2026, 12, 20, 0}, {"2024-02-29", 2024, 2, 29, 4},
      {"2000-01-01", 2000, 1, 1, 6},   {"1900-03-01", 1900, 3, 1, 4},
      {"2100-02-28", 2100, 2, 28, 0},
  };
  svc_test::ScopedEnv env;
  for (const Case& c : cases) {
    env.set("CORVASEL_TODAY", c.today);
    const platform::DateTime t = platform::now();
    EXPECT_EQ(t.year, c.year) << c.today;
    EXPECT_EQ(t.month, c.month) << c.today;
    EXPECT_EQ(t.day, c.day) << c.today;
    EXPECT_EQ(t.weekday, c.weekday) << c.today;
  }
}

TEST(ClockTest, InvalidFixedDateFallsBackToTheRealDate) {
  svc_test::ScopedEnv env;
  // "2026-1-20 " with its blank is ten characters long, like a valid date, so its length alone
  // does not give it away.
  for (const char* bad : {"2026-02-29", "2026-13-01", "2026-00-10", "2026-12-32", "20261220",
                          "2026/12/20", "2026-1-20 ", ""}) {
    env.set("CORVASEL_TODAY", bad);
    const time_t seconds = ::time(nullptr);
    struct tm local;
    ::localtime_r(&seconds, &local);
    const platform::DateTime t = platform::now();
    EXPECT_EQ(t.year, local.tm_year + 1900) << bad;
    EXPECT_EQ(t.weekday, local.tm_wday) << bad;
  }
}

TEST(ClockTest, MonotonicTimeAdvancesOverASleep) {
  const long long before = platform::monotonicMs();
  platform::sleepMs(15);
  EXPECT_GE(platform::monotonicMs() - before, 15);
}

}  // namespace
