// The 16-bit counts of the item master (stock on hand, quantity on order, units
// sold...).
//
// The counts are unsigned in the record, but the posting programs do their
// arithmetic on them as signed 16-bit numbers and replace a result that is
// negative as such (8000h or above) by 0, so in use a count stays between 0 and
// 32767. A stored count of 8000h or above (written by some other program)
// therefore counts as negative and any change of it gives 0.
//
// A result above 32767 would wrap round to a negative number and so become 0 as
// well, silently wiping out a whole stock figure; these helpers hold it at
// 32767 instead.
#pragma once

#include <cstdint>

namespace common {

inline constexpr int32_t kCountMax = 32767;

namespace detail {
constexpr uint16_t countResult(uint16_t count, int64_t delta) {
  const int64_t result = static_cast<int16_t>(count) + delta;
  if (result < 0) return 0;
  if (result > kCountMax) return static_cast<uint16_t>(kCountMax);
  return static_cast<uint16_t>(result);
}
}  // namespace detail

// count + delta, computed as the posting programs do: negative becomes 0, too
// large 32767.
constexpr uint16_t countAdd(uint16_t count, int32_t delta) {
  return detail::countResult(count, delta);
}

// count - amount, with the same rule.
constexpr uint16_t countSub(uint16_t count, int32_t amount) {
  return detail::countResult(count, -static_cast<int64_t>(amount));
}

}  // namespace common
