// The running count of a long pass: drawn at once, then at most every 100 ms; the last value is
// always on the screen when the pass ends.
#include "toolkit/progress_counter.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

namespace {

using toolkit::ProgressCounter;

TEST(ProgressCounter, DrawsTheFirstValueThenHoldsBackUntilDueAndEndsOnTheLast) {
  std::vector<uint32_t> drawn;
  ProgressCounter progress([&](uint32_t n) { drawn.push_back(n); });
  progress.finish();  // nothing given yet: nothing drawn
  EXPECT_TRUE(drawn.empty());

  progress.show(0);  // the first value shows at once
  EXPECT_EQ(drawn, std::vector<uint32_t>{0});
  // Fewer values than the clock is looked at for: none of them drawn, whatever the time.
  for (uint32_t n = 1; n < ProgressCounter::kCheckEvery; ++n) progress.show(n);
  EXPECT_EQ(drawn.size(), 1u);

  platform::sleepMs(ProgressCounter::kIntervalMs + 10);
  for (uint32_t n = 0; n < ProgressCounter::kCheckEvery; ++n) progress.show(5000 + n);
  ASSERT_EQ(drawn.size(), 2u);  // due: drawn at the check
  EXPECT_GE(drawn[1], 5000u);

  progress.show(77);
  progress.finish();
  EXPECT_EQ(drawn.back(), 77u);  // the pass ends with its last value on the screen
  const size_t count = drawn.size();
  progress.finish();
  EXPECT_EQ(drawn.size(), count);  // and draws it once
}

}  // namespace
