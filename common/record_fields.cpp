/*
 * Supplies the tables of byte ranges through which a merge sees each record as fields. The item
 * table is computed, because its store blocks repeat at calculated offsets, and is built once at
 * first use; the two line tables are compile-time constants. The spans returned point into static
 * storage, so callers may keep them.
 */
#include "common/record_fields.h"

#include <array>
#include <vector>

#include "common/item_record.h"
#include "common/order_line.h"
#include "common/sales_file.h"

namespace common {

namespace {

using storage::FieldSpan;

std::vector<FieldSpan> itemFields() {
  using namespace item_record;
  std::vector<FieldSpan> fields = {
      {kControl, 6},   {kDescription, 30}, {kStock, 12},       {kCaseQuantity, 2},
      {kFirstDay, 4},  {kUnused, 2},       {kCost, 4},         {kRetail, 4},
      {kVendor, 12},   {kCode, 4},         {kCurrentSales, 4}, {kYtdSales, 4},
  };
  // Offsets here count from the start of a store's block, not of the record.
  const std::array<FieldSpan, 11> block = {{
      {store_block::kOnHand, 2},
      {store_block::kReorderPoint, 2},
      {store_block::kStockLevel, 2},
      {store_block::kOnOrder, 2},
      {store_block::kLastOrderDate, 4},
      {store_block::kOrdersPlaced, 2},
      {store_block::kPeriodSales, 2},
      {store_block::kYtdSold, 2},
      {store_block::kSortCode, 2},
      {store_block::kCurrentSales, 4},
      {store_block::kYtdSales, 4},
  }};
  // Stores number from 1. Five stores of 11 ranges after the 12 item fields make 12 + 5 x 11 = 67
  // ranges.
  for (size_t store = 1; store <= kStoreCount; ++store) {
    for (const FieldSpan& f : block) fields.push_back({storeOffset(store) + f.offset, f.size});
  }
  return fields;
}

}  // namespace

std::span<const FieldSpan> itemFieldSpans() {
  static const std::vector<FieldSpan> fields = itemFields();
  return fields;
}

std::span<const FieldSpan> orderLineFieldSpans() {
  using namespace order_line;
  static constexpr FieldSpan kFields[] = {
      {kControl, 6},    {kStatus, 2}, {kStock, 12},  {kQuantity, kNumberSize},
      {kDescription, 30}, {kCost, kNumberSize}, {kRetail, kNumberSize}, {kVendor, 12},
  };
  return kFields;
}

std::span<const FieldSpan> salesLineFieldSpans() {
  using namespace sales_line;
  // The last range covers 74 - 52 = 22 bytes (7 + 7 + 8), so a merge cannot pair one save's units
  // sold with another's new on hand.
  static constexpr FieldSpan kFields[] = {
      {kUnitPrice, 4},
      {kControl, 6},
      {kDescription, 30},
      {kStock, 12},
      {kPreviousOnHand, kSize - kPreviousOnHand},
  };
  return kFields;
}

}  // namespace common
