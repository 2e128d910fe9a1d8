// The item master record: one 228-byte record per stock item in datafile.dat.
//
// ItemRecord (228 bytes, little-endian):
//
// clang-format off
//   offset  size  field
//        0     6  control number: 5 characters and a zero byte (FFh FFh: deleted record)
//        6    30  description, zero-terminated, at most 29 characters
//       36    12  stock number, zero-terminated, at most 11 characters
//       48     2  case quantity, unsigned
//       50     4  first day, date value
//       54     2  not used here: kept as read whenever a record is rewritten
//       56     4  cost, money
//       60     4  retail price, money
//       64    12  vendor, zero-terminated, at most 11 characters
//       76     4  code, zero-terminated, at most 3 characters
//       80     4  item current sales, money (sum over the stores)
//       84     4  item year-to-date sales, money
//       88   140  5 x StoreBlock: block k (0-4) of store k + 1 at 88 + 28 k
//
// StoreBlock (28 bytes, offsets within the block):
//
//        0     2  stock on hand, 16-bit count
//        2     2  reorder point, 16-bit count
//        4     2  stock level, 16-bit count
//        6     2  quantity on order, 16-bit count
//        8     4  last order date, date value
//       12     2  orders placed, 16-bit count
//       14     2  period sales, 16-bit count
//       16     2  year-to-date sold, 16-bit count
//       18     2  sort code: one character and a zero byte ("A", "B", "C" or "Z")
//       20     4  store current sales, money
//       24     4  store year-to-date sales, money
// clang-format on
//
// Money is a signed count of cents, a date value the number YYYYMMDD (0: no
// date). Counts change through common/counts.h. decode(encode(r)) == r and
// encode(decode(bytes)) == bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "toolkit/fixed_text.h"

namespace common {

namespace store_block {
inline constexpr size_t kOnHand = 0, kReorderPoint = 2, kStockLevel = 4, kOnOrder = 6,
                        kLastOrderDate = 8, kOrdersPlaced = 12, kPeriodSales = 14, kYtdSold = 16,
                        kSortCode = 18, kCurrentSales = 20, kYtdSales = 24;
inline constexpr size_t kSize = 28;
}  // namespace store_block

namespace item_record {
inline constexpr size_t kControl = 0, kDescription = 6, kStock = 36, kCaseQuantity = 48,
                        kFirstDay = 50, kUnused = 54, kCost = 56, kRetail = 60, kVendor = 64,
                        kCode = 76, kCurrentSales = 80, kYtdSales = 84, kStores = 88;
inline constexpr size_t kStoreCount = 5;
inline constexpr size_t kSize = 228;
inline constexpr size_t kControlKeyLength = 5;  // key of datafile.ndx: bytes 0-4
inline constexpr size_t kStockKeyLength = 12;   // key of datafile.stx: bytes 36-47

// Where store `store` (1-5) has its block.
constexpr size_t storeOffset(size_t store) { return kStores + store_block::kSize * (store - 1); }
}  // namespace item_record

static_assert(store_block::kYtdSales + 4 == store_block::kSize);
static_assert(item_record::kStores + item_record::kStoreCount * store_block::kSize ==
              item_record::kSize);
static_assert(item_record::storeOffset(3) == 144);
static_assert(item_record::storeOffset(3) + store_block::kOnOrder == 150);
static_assert(item_record::storeOffset(3) + store_block::kYtdSales == 168);

struct StoreBlock {
  uint16_t on_hand = 0;
  uint16_t reorder_point = 0;
  uint16_t stock_level = 0;
  uint16_t on_order = 0;
  int32_t last_order_date = 0;
  uint16_t orders_placed = 0;
  uint16_t period_sales = 0;
  uint16_t ytd_sold = 0;
  toolkit::FixedText<2> sort_code;
  int32_t current_sales = 0;
  int32_t ytd_sales = 0;

  bool operator==(const StoreBlock&) const = default;
};

struct ItemRecord {
  toolkit::FixedText<6> control_number;
  toolkit::FixedText<30> description;
  toolkit::FixedText<12> stock_number;
  uint16_t case_quantity = 0;
  int32_t first_day = 0;
  std::array<uint8_t, 2> unused{};  // bytes 54-55, carried through unchanged
  int32_t cost = 0;
  int32_t retail_price = 0;
  toolkit::FixedText<12> vendor_name;
  toolkit::FixedText<4> code;
  int32_t current_sales = 0;
  int32_t ytd_sales = 0;
  std::array<StoreBlock, item_record::kStoreCount> stores{};

  // Store `store` (1-5).
  StoreBlock& store(int store) { return stores[store - 1]; }
  const StoreBlock& store(int store) const { return stores[store - 1]; }
  // The first two bytes are FFh FFh.
  bool deleted() const;
  // The key of datafile.ndx (the first 5 bytes) and of datafile.stx (the stock
  // number field).
  std::string controlKey() const;
  std::string stockKey() const;

  bool operator==(const ItemRecord&) const = default;
};

using ItemBytes = std::array<uint8_t, item_record::kSize>;

void encodeStoreBlock(const StoreBlock& block, uint8_t* out);  // 28 bytes
StoreBlock decodeStoreBlock(const uint8_t* in);
void encodeItem(const ItemRecord& item, uint8_t* out);  // 228 bytes
ItemRecord decodeItem(const uint8_t* in);
ItemBytes encodeItem(const ItemRecord& item);

}  // namespace common
