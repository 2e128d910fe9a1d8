// Arithmetic of the money figures and counts in the suite's records: 32-bit values that wrap round
// on overflow, as they did on the old machine, instead of overflowing (which C++ leaves undefined).
// Totals of the reports and the posting programs all use these.
#pragma once

#include <cstdint>

namespace common {

inline int32_t plus32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t minus32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t times32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace common
