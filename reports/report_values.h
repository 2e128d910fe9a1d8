// Values of the inventory reports: 32-bit totals that wrap round as they did on the old machine,
// and money printed through the grouped money text.
#pragma once

#include <cstdint>
#include <string>

#include "common/money32.h"
#include "toolkit/text_values.h"

namespace reports {

using common::plus32;
using common::times32;

// The money text of `cents` in `width` characters, grouped by commas while they fit.
inline std::string money(int32_t cents, int width) {
  return toolkit::moneyText(cents, width, toolkit::kMoneyGrouped);
}

}  // namespace reports
