// Every field of an item master record as a value the item editor shows and the CSV files carry:
// its name, its kind, and its text form both ways. One table serves the editor's form (field n
// of the form is entry n - 1) and the CSV columns (the header names).
//
// Text forms (code page 437 bytes; the CSV layer converts to and from UTF-8):
//   control    1-5 digits, zero-filled to 5 ("12" -> "00012"); other text of at most 5
//              ASCII characters without blanks is kept as it stands (control numbers of old
//              files)
//   text       at most the field's characters (bytes 01h-1Fh are the PC's glyphs, kept as they
//              are: the CSV layer refuses real control characters)
//   count      a whole number 0 to 32767 (the posting programs read the word as signed);
//              empty is 0
//   money      a decimal amount with at most two decimals ("-12.34", "1,234.56"); empty is 0
//   date       YYYY-MM-DD; empty is 0 (no date). A stored value that is not a calendar date
//              (written by some other program) is shown as "#" and its number ("#12345"), and
//              such a text is taken back as that value, so it survives a round trip.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/item_record.h"

namespace itemedit {

enum class FieldKind { kControl, kText, kCount, kMoney, kDate };

enum class FieldId {
  // Item fields.
  kControl,
  kDescription,
  kStock,
  kCaseQuantity,
  kFirstDay,
  kCost,
  kRetail,
  kVendor,
  kCode,
  kCurrentSales,
  kYtdSales,
  // Store block fields.
  kOnHand,
  kReorderPoint,
  kStockLevel,
  kOnOrder,
  kLastOrderDate,
  kOrdersPlaced,
  kPeriodSales,
  kYtdSold,
  kSortCode,
  kStoreCurrentSales,
  kStoreYtdSales,
};

struct ItemField {
  FieldId id;
  int store;          // 1-5 for a store block field, 0 for an item field
  std::string name;   // CSV column: "cost", "s3_on_hand"
  std::string label;  // for messages: "Cost", "Store 3 on hand"
  FieldKind kind;
  int max_chars;  // longest text (control and text kinds)
  size_t offset;  // where the value lies in a common::ItemRecord
};

inline constexpr int kItemFieldCount = 11;
inline constexpr int kStoreFieldCount = 11;
inline constexpr int kFieldCount = kItemFieldCount + kStoreFieldCount * 5;

// The item fields in record order, then for each store 1-5 its block fields in record order.
std::span<const ItemField> itemFields();

// The field's value as text: for the CSV files, and for the form (`grouped` puts commas in
// money: "1,234.56").
std::string fieldText(const common::ItemRecord& item, const ItemField& field, bool grouped);

// Why a text cannot go into a field; its words are made only for a text refused.
enum class FieldProblem : uint8_t {
  kNone,
  kNoControl,
  kControlCharacters,
  kTooLong,
  kNotWhole,
  kNegativeCount,
  kCountTooLarge,
  kMoney,  // the words depend on the text
  kNotDate,
};

// Puts the value of `text` into the field: kNone when done, else why the text cannot be taken;
// the record is unchanged then.
FieldProblem putField(common::ItemRecord* item, const ItemField& field, std::string_view text);
// putField for each field of a row: texts[k] into *fields[k] for every k but `skip`, with its
// outcome in problems[k] (kNone for `skip`). Returns how many were refused.
size_t putFields(common::ItemRecord* item, std::span<const ItemField* const> fields,
                 const std::string_view* texts, size_t skip, FieldProblem* problems);
// The words for `problem`, met putting `text` into `field` ("more than two decimals").
std::string problemText(FieldProblem problem, const ItemField& field, std::string_view text);

// putField with the words: "" when done.
std::string setField(common::ItemRecord* item, const ItemField& field, std::string_view text);

}  // namespace itemedit
