/*
 * Makes a sales line from an item and takes a counted stock into it. A count is judged by
 * checkCount, placed as typed by typeCount, turned into units sold by enterCount, and needsStoring
 * then tells whether the line must be written. The arithmetic reads previous on hand back out of
 * the line's own text.
 */
#include "common/sales_count.h"

#include "toolkit/text_values.h"

namespace common {

SalesLine lineForItem(const ItemRecord& item, int store) {
  SalesLine line = SalesLine::blank();
  line.control_number = item.control_number;
  line.description = item.description;
  line.stock_number = item.stock_number;
  clearCount(&line.new_on_hand);
  clearCount(&line.units_sold);
  line.unit_price = item.retail_price;
  setCount(&line.previous_on_hand, item.store(store).on_hand);
  return line;
}

CountCheck checkCount(const SalesLine& line, int32_t count) {
  const int32_t sold = line.previousOnHand() - count;
  if (count < 0 || count > kMaxLineCount) return CountCheck::kCountOutOfRange;
  // A count in range can still fail here when previous on hand is negative: -5 less a count of
  // 32765 gives -32770.
  if (sold < -kMaxLineCount || sold > kMaxLineCount) return CountCheck::kUnitsOutOfRange;
  return sold < 0 ? CountCheck::kAboveOnHand : CountCheck::kTaken;
}

void typeCount(SalesLine* line, std::string_view typed) {
  line->new_on_hand.bytes.fill('\0');
  toolkit::rightJustify(typed, line->new_on_hand.bytes.data(), sales_line::kCountField);
}

void enterCount(SalesLine* line, int32_t count) {
  const int32_t sold = line->previousOnHand() - count;
  if (sold == 0) {
    // With 7 on hand, a typed "007" therefore stays "007" and is not rewritten as "7".
    clearCount(&line->units_sold);  // the count stays as typed
    return;
  }
  setCount(&line->units_sold, sold);
  setCount(&line->new_on_hand, count);
}

bool needsStoring(const SalesLine& line, const SalesLine* stored) {
  return stored == nullptr ? line.unitsSold() != 0 : line != *stored;
}

}  // namespace common
