// Values of the inventory reports: 32-bit totals that wrap round as they did on the old machine,
// and money printed through the grouped money text.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/text_values.h"

namespace reports {

inline int32_t plus32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t times32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The money text of `cents` in `width` characters, grouped by commas while they fit.
inline std::string money(int32_t cents, int width) {
  return toolkit::moneyText(cents, width, toolkit::kMoneyGrouped);
}

}  // namespace reports
