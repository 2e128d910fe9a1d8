/*
 * Turns the company values into a fiscal start and an order policy, counts the days since that
 * start, and works a store's sales over those days into two levels. The day count must be checked
 * before the last step, which divides by it.
 */
#include "tools/stocklvl/levels.h"

#include <algorithm>

namespace stocklvl {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t dayNumber(const toolkit::CalendarDate& date) {
  const int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  // Counts months from March (March 0, January 10, February 11), so a leap day comes last in the
  // counted year and shifts no other month.
  const int64_t month = date.month + (date.month > 2 ? -3 : 9);
  const int64_t day_of_year = (153 * month + 2) / 5 + date.day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// ceil(numerator / denominator) for numerator >= 0, denominator > 0.
int64_t ceilDiv(int64_t numerator, int64_t denominator) {
  return (numerator + denominator - 1) / denominator;
}

int capped(int64_t value) { return static_cast<int>(std::min<int64_t>(value, kMaxLevel)); }

}  // namespace

CompanyPolicy companyPolicy(const common::company::CompanyValues& values) {
  namespace company = common::company;
  CompanyPolicy p;
  p.fiscal_start = {values[company::kFiscalYear], values[company::kFirstMonth], 1};
  p.policy.lead_days = values[company::kLeadTime];
  p.policy.review_days = values[company::kReviewCycle];
  p.policy.safety_percent = values[company::kSafetyStock];
  return p;
}

int64_t daysSoFar(const toolkit::CalendarDate& start, const toolkit::CalendarDate& today) {
  return dayNumber(today) - dayNumber(start) + 1;
}

Levels suggestLevels(int ytd_sold, int64_t days, const OrderPolicy& policy) {
  // ceil(sold / days x L x (100 + S) / 100) and ceil(sold / days x R), in whole numbers.
  const int64_t sold = std::max(0, ytd_sold);
  // With 100 sold in 50 days, L 7, S 10: 77000 / 5000 = 15.4, so 16.
  const int64_t reorder =
      ceilDiv(sold * policy.lead_days * (100 + policy.safety_percent), days * 100);
  const int64_t review = ceilDiv(sold * policy.review_days, days);
  // Adds the uncapped reorder point, so a large item can get 32767 for both levels.
  return {capped(reorder), capped(reorder + review)};
}

}  // namespace stocklvl
