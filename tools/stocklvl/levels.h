// Suggested minimum and maximum stock levels of one item in one store.
//
// From the order policy of the company file (line 3: order lead time L and review cycle R in
// days, safety stock S in percent) and the store's year-to-date units sold over the days of the
// fiscal year so far (d, today included):
//
//   daily sold    = year-to-date sold / d
//   reorder point = ceil(daily sold x L x (1 + S / 100))
//   stock level   = reorder point + ceil(daily sold x R)
//
// worked in whole numbers (no rounding on the way), each at most 32767.
#pragma once

#include <cstdint>
#include <string>

#include "common/company_file.h"
#include "toolkit/text_values.h"

namespace stocklvl {

inline constexpr int kMaxLevel = 32767;

struct OrderPolicy {
  int lead_days = 0;
  int review_days = 0;
  int safety_percent = 0;
};

struct Levels {
  int reorder_point = 0;
  int stock_level = 0;
};

// The fiscal year's start and the order policy, from the company file's values.
struct CompanyPolicy {
  toolkit::CalendarDate fiscal_start;
  OrderPolicy policy;
};
CompanyPolicy companyPolicy(const common::company::CompanyValues& values);

// Days from `start` to `today`, both counted; 0 or less when today is before the start.
int64_t daysSoFar(const toolkit::CalendarDate& start, const toolkit::CalendarDate& today);

// REQUIRES: days >= 1.
Levels suggestLevels(int ytd_sold, int64_t days, const OrderPolicy& policy);

}  // namespace stocklvl
