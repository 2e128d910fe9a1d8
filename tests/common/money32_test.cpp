// The records' 32-bit arithmetic wraps round at the ends of the range as the old machine's did.
#include "common/money32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(Money32, WrapsRoundAtTheEndsOfTheRange) {
  struct Case {
    int32_t got, want;
  } cases[] = {
      {common::plus32(kMax, 1), kMin},          {common::plus32(-5, 3), -2},
      {common::minus32(kMin, 1), kMax},         {common::minus32(3, 5), -2},
      {common::times32(65536, 65536), 0},       {common::times32(-3, 7), -21},
      {common::times32(2147484, 1000), -2147483296},  // 2,147,484,000 less 2^32
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
