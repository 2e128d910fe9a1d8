// A purchase order line: one 83-byte record of a purchase order's record file.
//
// OrderLine (83 bytes; every field a text ended by a zero byte inside the field, numbers as
// decimal text):
//
// clang-format off
//   offset  size  field
//        0     6  control number: the item's, 5 characters (FFh FFh: deleted line); bytes 0-4
//                 are the key of the order's index
//        6     2  status: one status character, or empty (see OrderStatus)
//        8    12  stock number, at most 11 characters
//       20     7  quantity ordered, right-aligned decimal digits in the first 6 bytes
//       27    30  description, at most 29 characters
//       57     7  unit cost, cents, right-aligned decimal digits in the first 6 bytes
//       64     7  retail price, cents, right-aligned decimal digits in the first 6 bytes
//       71    12  vendor name, at most 11 characters
// clang-format on
//
// Readers take the numbers with leading blanks skipped; writers pad them with blanks on the left.
// Status codes and the changes the order entry screen may make:
//
//   code          meaning               entry screen may change it to
//   empty or " "  suggested, not posted  - (posting makes it P; only such lines can be deleted)
//   P             posted on order        B, D
//   B             back order             ?, D
//   ?             missing back order     B, D
//   D             deleted (cancelled)    P, B, ?
//   X             not current            P, D
//
// X is set when the line's control number is gone from the item master; receiving removes lines.
// decode(encode(line)) == line and encode(decode(bytes)) == bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/item_record.h"
#include "toolkit/fixed_text.h"

namespace common {

namespace order_line {
inline constexpr size_t kControl = 0, kStatus = 6, kStock = 8, kQuantity = 20, kDescription = 27,
                        kCost = 57, kRetail = 64, kVendor = 71;
inline constexpr size_t kSize = 83;
inline constexpr size_t kControlKeyLength = 5;  // key of the order's index: bytes 0-4
inline constexpr size_t kNumberSize = 7;        // quantity, cost and retail price fields
}  // namespace order_line

static_assert(order_line::kStatus == 6 && order_line::kStock == 8);
static_assert(order_line::kQuantity == order_line::kStock + 12);
static_assert(order_line::kDescription == order_line::kQuantity + order_line::kNumberSize);
static_assert(order_line::kCost == order_line::kDescription + 30);
static_assert(order_line::kRetail == order_line::kCost + order_line::kNumberSize);
static_assert(order_line::kVendor == order_line::kRetail + order_line::kNumberSize);
static_assert(order_line::kVendor + 12 == order_line::kSize);

enum class OrderStatus {
  kSuggested,         // empty or a single blank
  kPosted,            // P
  kBackOrder,         // B
  kMissingBackOrder,  // ?
  kDeleted,           // D
  kNotCurrent,        // X
};

// The status a stored code stands for: "" and " " are kSuggested, "P", "B", "?", "D" and "X"
// their status (capitals only); any other text is no status at all.
std::optional<OrderStatus> orderStatus(std::string_view code);
// The code stored for a status: "" for kSuggested.
std::string_view statusCode(OrderStatus status);
// True when the order entry screen may change a line of status `from` to `to` (the table above);
// keeping the status is always allowed.
bool entryScreenAllows(OrderStatus from, OrderStatus to);

using OrderLineBytes = std::array<uint8_t, order_line::kSize>;

struct OrderLine {
  toolkit::FixedText<6> control_number;
  toolkit::FixedText<2> status;
  toolkit::FixedText<12> stock_number;
  toolkit::FixedText<7> quantity;
  toolkit::FixedText<30> description;
  toolkit::FixedText<7> cost;
  toolkit::FixedText<7> retail_price;
  toolkit::FixedText<12> vendor_name;

  // The line made for an item: control and stock number, description, vendor, cost and retail
  // price as right-aligned decimal text; quantity and status empty.
  static OrderLine fromItem(const ItemRecord& item);
  // True when the item's cost and retail price fit the line's number fields (6 characters:
  // -99999 to 999999 cents, so at most 9,999.99); a line made from any other item would hold
  // "******" there, which every reader takes for 0.
  static bool pricesFit(const ItemRecord& item);
  // The quantities a line may order: 1 to 32767 (receiving adds them to 16-bit counts).
  static constexpr int32_t kMaxQuantity = 32767;

  // The first two bytes are FFh FFh.
  bool deleted() const;
  // The key of the order's index (the first 5 bytes, up to a zero byte).
  std::string controlKey() const;
  // The status its code stands for (see orderStatus).
  std::optional<OrderStatus> statusValue() const { return orderStatus(status.str()); }
  void setStatus(OrderStatus s) { status.set(statusCode(s)); }

  int32_t quantityValue() const;
  int32_t costValue() const;
  int32_t retailValue() const;
  // cost x quantity, in cents, the low 32 bits of the product.
  int32_t extension() const;
  // Writes `value` right-aligned in the quantity field.
  void setQuantity(int32_t value);

  bool operator==(const OrderLine&) const = default;
};

void encodeOrderLine(const OrderLine& line, uint8_t* out);  // 83 bytes
OrderLineBytes encodeOrderLine(const OrderLine& line);
OrderLine decodeOrderLine(const uint8_t* in);

}  // namespace common
