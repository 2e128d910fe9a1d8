/*
 * Converts items between ItemRecord and their fixed byte layout, one field at a time at named
 * offsets, so the file does not depend on how the compiler lays out the structs. An item's own
 * fields come first in the code, then its store blocks through the StoreBlock pair. Encoder and
 * decoder must cover the same fields at the same offsets, or a read followed by a write would lose
 * data.
 */
#include "common/item_record.h"

#include <cstring>

#include "storage/little_endian.h"
#include "storage/record_file.h"

namespace common {

void encodeStoreBlock(const StoreBlock& b, uint8_t* out) {
  using namespace store_block;
  storage::putU16(out + kOnHand, b.on_hand);
  storage::putU16(out + kReorderPoint, b.reorder_point);
  storage::putU16(out + kStockLevel, b.stock_level);
  storage::putU16(out + kOnOrder, b.on_order);
  storage::putI32(out + kLastOrderDate, b.last_order_date);
  storage::putU16(out + kOrdersPlaced, b.orders_placed);
  storage::putU16(out + kPeriodSales, b.period_sales);
  storage::putU16(out + kYtdSold, b.ytd_sold);
  b.sort_code.copyTo(out + kSortCode);
  storage::putI32(out + kCurrentSales, b.current_sales);
  storage::putI32(out + kYtdSales, b.ytd_sales);
}

StoreBlock decodeStoreBlock(const uint8_t* in) {
  using namespace store_block;
  StoreBlock b;
  b.on_hand = storage::getU16(in + kOnHand);
  b.reorder_point = storage::getU16(in + kReorderPoint);
  b.stock_level = storage::getU16(in + kStockLevel);
  b.on_order = storage::getU16(in + kOnOrder);
  b.last_order_date = storage::getI32(in + kLastOrderDate);
  b.orders_placed = storage::getU16(in + kOrdersPlaced);
  b.period_sales = storage::getU16(in + kPeriodSales);
  b.ytd_sold = storage::getU16(in + kYtdSold);
  b.sort_code.copyFrom(in + kSortCode);
  b.current_sales = storage::getI32(in + kCurrentSales);
  b.ytd_sales = storage::getI32(in + kYtdSales);
  return b;
}

void encodeItem(const ItemRecord& r, uint8_t* out) {
  using namespace item_record;
  r.control_number.copyTo(out + kControl);
  r.description.copyTo(out + kDescription);
  r.stock_number.copyTo(out + kStock);
  storage::putU16(out + kCaseQuantity, r.case_quantity);
  storage::putI32(out + kFirstDay, r.first_day);
  // Carried through unchanged, so rewriting an item keeps whatever these bytes held when it was
  // read.
  std::memcpy(out + kUnused, r.unused.data(), r.unused.size());
  storage::putI32(out + kCost, r.cost);
  storage::putI32(out + kRetail, r.retail_price);
  r.vendor_name.copyTo(out + kVendor);
  r.code.copyTo(out + kCode);
  storage::putI32(out + kCurrentSales, r.current_sales);
  storage::putI32(out + kYtdSales, r.ytd_sales);
  // storeOffset counts stores from 1 while the array counts from 0, so stores[0] goes to
  // storeOffset(1).
  for (size_t k = 0; k < kStoreCount; ++k) encodeStoreBlock(r.stores[k], out + storeOffset(k + 1));
}

ItemBytes encodeItem(const ItemRecord& item) {
  // Zeroed first, so a byte that no field writes has a fixed value. The overload above leaves such
  // a byte of the caller's buffer as it was.
  ItemBytes bytes{};
  encodeItem(item, bytes.data());
  return bytes;
}

ItemRecord decodeItem(const uint8_t* in) {
  using namespace item_record;
  ItemRecord r;
  r.control_number.copyFrom(in + kControl);
  r.description.copyFrom(in + kDescription);
  r.stock_number.copyFrom(in + kStock);
  r.case_quantity = storage::getU16(in + kCaseQuantity);
  r.first_day = storage::getI32(in + kFirstDay);
  std::memcpy(r.unused.data(), in + kUnused, r.unused.size());
  r.cost = storage::getI32(in + kCost);
  r.retail_price = storage::getI32(in + kRetail);
  r.vendor_name.copyFrom(in + kVendor);
  r.code.copyFrom(in + kCode);
  r.current_sales = storage::getI32(in + kCurrentSales);
  r.ytd_sales = storage::getI32(in + kYtdSales);
  for (size_t k = 0; k < kStoreCount; ++k) r.stores[k] = decodeStoreBlock(in + storeOffset(k + 1));
  return r;
}

// The control number opens the record, so its first bytes carry the deletion mark.
static_assert(item_record::kControl == 0);
bool ItemRecord::deleted() const { return storage::isDeletedRecord(control_number.bytes.data()); }

// Bounded by the key length of the control index, 5, so the text never runs past the bytes that
// index is keyed on. In a deleted record the deletion mark lies in these bytes, so test deleted()
// before using the result as a key.
std::string ItemRecord::controlKey() const {
  return toolkit::fieldText(control_number.bytes.data(), item_record::kControlKeyLength);
}

std::string ItemRecord::stockKey() const { return stock_number.str(); }

}  // namespace common
