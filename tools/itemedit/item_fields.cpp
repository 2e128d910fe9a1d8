/*
 * Turns each field of an item record into text and back. Two name tables are expanded once into
 * the list that itemFields() returns, with a byte offset per field, and placeOf() uses kind and
 * offset to reach the member inside a given record. fieldText() reads through it; put() checks a
 * text and writes through it, behind putField(), putFields() and setField(). A refused text leaves
 * its member as it was and gives a problem code, which problemText() puts into words. Tables and
 * record members have to agree, since the members are reached by casts.
 */
#include "tools/itemedit/item_fields.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "toolkit/text_values.h"

namespace itemedit {

namespace {

// The counts are 16-bit words that the posting and receiving programs read as signed: a larger
// count would come back negative there and be set to 0.
constexpr uint32_t kCountLimit = 32767;
// Marks a stored date that is no calendar day: dateText() writes it as "#" and the number, and
// put() reads that form back, so such a value passes through text unchanged.
constexpr char kRawDateMark[] = "#";

struct FieldName {
  FieldId id;
  const char* name;
  const char* label;
  FieldKind kind;
  int max_chars;
};

// The order of the rows is the order of the fields on the form: the first row here is field 1, and
// the store rows follow from field 12.
constexpr FieldName kItemFieldNames[kItemFieldCount] = {
    {FieldId::kControl, "control_number", "Control number", FieldKind::kControl, 5},
    {FieldId::kDescription, "description", "Description", FieldKind::kText, 29},
    {FieldId::kStock, "stock_number", "Stock number", FieldKind::kText, 11},
    {FieldId::kCaseQuantity, "case_quantity", "Case quantity", FieldKind::kCount, 0},
    {FieldId::kFirstDay, "first_day", "First day", FieldKind::kDate, 0},
    {FieldId::kCost, "cost", "Cost", FieldKind::kMoney, 0},
    {FieldId::kRetail, "retail_price", "Retail price", FieldKind::kMoney, 0},
    {FieldId::kVendor, "vendor", "Vendor", FieldKind::kText, 11},
    {FieldId::kCode, "code", "Code", FieldKind::kText, 3},
    {FieldId::kCurrentSales, "current_sales", "Current sales", FieldKind::kMoney, 0},
    {FieldId::kYtdSales, "ytd_sales", "Year-to-date sales", FieldKind::kMoney, 0},
};

// on_hand must stay first: the editor puts a store's title over the column of that store's first
// field. In the full list row r of store s is at index 11 + (s - 1) * 11 + r, so s2_on_hand is at
// 22.
constexpr FieldName kStoreFieldNames[kStoreFieldCount] = {
    {FieldId::kOnHand, "on_hand", "on hand", FieldKind::kCount, 0},
    {FieldId::kReorderPoint, "reorder_point", "reorder point", FieldKind::kCount, 0},
    {FieldId::kStockLevel, "stock_level", "stock level", FieldKind::kCount, 0},
    {FieldId::kOnOrder, "on_order", "on order", FieldKind::kCount, 0},
    {FieldId::kLastOrderDate, "last_order_date", "last order date", FieldKind::kDate, 0},
    {FieldId::kOrdersPlaced, "orders_placed", "orders placed", FieldKind::kCount, 0},
    {FieldId::kPeriodSales, "period_sales", "period sales", FieldKind::kCount, 0},
    {FieldId::kYtdSold, "ytd_sold", "year-to-date sold", FieldKind::kCount, 0},
    {FieldId::kSortCode, "sort_code", "sort code", FieldKind::kText, 1},
    {FieldId::kStoreCurrentSales, "current_sales", "current sales", FieldKind::kMoney, 0},
    {FieldId::kStoreYtdSales, "ytd_sales", "year-to-date sales", FieldKind::kMoney, 0},
};

// The member of the record that holds a field.
void* memberOf(common::ItemRecord& item, FieldId id, int store) {
  // An item field comes with store 0; block 1 is then picked just to have a valid reference and is
  // not used.
  common::StoreBlock& block = item.store(store == 0 ? 1 : store);
  switch (id) {
    case FieldId::kControl:
      return item.control_number.bytes.data();
    case FieldId::kDescription:
      return item.description.bytes.data();
    case FieldId::kStock:
      return item.stock_number.bytes.data();
    case FieldId::kCaseQuantity:
      return &item.case_quantity;
    case FieldId::kFirstDay:
      return &item.first_day;
    case FieldId::kCost:
      return &item.cost;
    case FieldId::kRetail:
      return &item.retail_price;
    case FieldId::kVendor:
      return item.vendor_name.bytes.data();
    case FieldId::kCode:
      return item.code.bytes.data();
    case FieldId::kCurrentSales:
      return &item.current_sales;
    case FieldId::kYtdSales:
      return &item.ytd_sales;
    case FieldId::kOnHand:
      return &block.on_hand;
    case FieldId::kReorderPoint:
      return &block.reorder_point;
    case FieldId::kStockLevel:
      return &block.stock_level;
    case FieldId::kOnOrder:
      return &block.on_order;
    case FieldId::kLastOrderDate:
      return &block.last_order_date;
    case FieldId::kOrdersPlaced:
      return &block.orders_placed;
    case FieldId::kPeriodSales:
      return &block.period_sales;
    case FieldId::kYtdSold:
      return &block.ytd_sold;
    case FieldId::kSortCode:
      return block.sort_code.bytes.data();
    case FieldId::kStoreCurrentSales:
      return &block.current_sales;
    case FieldId::kStoreYtdSales:
      return &block.ytd_sales;
  }
  return nullptr;
}

// The offsets are measured on a throwaway record and hold for any other, because the members lie
// inside the record itself at fixed distances.
std::vector<ItemField> makeFields() {
  common::ItemRecord item;
  const auto offset = [&](FieldId id, int store) {
    return static_cast<size_t>(static_cast<char*>(memberOf(item, id, store)) -
                               reinterpret_cast<char*>(&item));
  };
  std::vector<ItemField> fields;
  for (const FieldName& f : kItemFieldNames) {
    fields.push_back({f.id, 0, f.name, f.label, f.kind, f.max_chars, offset(f.id, 0)});
  }
  for (int store = 1; store <= 5; ++store) {
    for (const FieldName& f : kStoreFieldNames) {
      const std::string number = std::to_string(store);
      fields.push_back({f.id, store, "s" + number + "_" + f.name, "Store " + number + " " + f.label,
                        f.kind, f.max_chars, offset(f.id, store)});
    }
  }
  return fields;
}

// Where a field lives in the record: one of the pointers is set, by kind.
struct FieldPlace {
  char* text = nullptr;  // zero-terminated text of `size` bytes
  size_t size = 0;
  uint16_t* count = nullptr;
  int32_t* number = nullptr;  // money or date
};

FieldPlace placeOf(common::ItemRecord& item, const ItemField& field) {
  // The casts below must match the member types: a count is two bytes, money and dates are four.
  // For text, size is max_chars + 1, so 29 characters of description make 30 bytes, which
  // setTextBytes() writes in full.
  char* const at = reinterpret_cast<char*>(&item) + field.offset;
  switch (field.kind) {
    case FieldKind::kControl:
    case FieldKind::kText:
      return {.text = at, .size = static_cast<size_t>(field.max_chars) + 1};
    case FieldKind::kCount:
      return {.count = reinterpret_cast<uint16_t*>(at)};
    case FieldKind::kMoney:
    case FieldKind::kDate:
      return {.number = reinterpret_cast<int32_t*>(at)};
  }
  return {};
}

// A whole number with an optional sign, or nothing; values far beyond 32 bits are clamped to
// stay comparable.
std::optional<int64_t> wholeNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (!toolkit::allDecimalDigits(text)) return std::nullopt;
  int64_t value = 0;
  // Clamped at each digit to 2^40, so the next value * 10 cannot overflow however many digits
  // come, and the result still fails a 32-bit range check.
  for (char c : text) value = std::min<int64_t>(value * 10 + (c - '0'), int64_t{1} << 40);
  return negative ? -value : value;
}

// Why a money text that the toolkit's parser refused is wrong.
std::string moneyProblem(std::string_view text) {
  const bool negative = text.starts_with("-");
  if (negative || text.starts_with("+")) text.remove_prefix(1);
  const size_t point = text.find('.');
  std::string whole(text.substr(0, point));
  whole.erase(std::remove(whole.begin(), whole.end(), ','), whole.end());
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const bool numeric = (toolkit::allDecimalDigits(whole) || (whole.empty() && !decimals.empty())) &&
                       (decimals.empty() || toolkit::allDecimalDigits(decimals));
  if (numeric && decimals.size() > 2) return "more than two decimals";
  if (numeric) {
    // Worked out in 64 bits to tell a range fault from a spelling fault: "21474836.48" gives
    // 2147483648, one above INT32_MAX, while "-21474836.48" is just inside. The sign was taken off
    // before, so it is applied last.
    int64_t cents = wholeNumber(whole.empty() ? "0" : whole).value_or(0) * 100;
    if (decimals.size() >= 1) cents += (decimals[0] - '0') * 10;
    if (decimals.size() == 2) cents += decimals[1] - '0';
    if (negative) cents = -cents;
    if (cents < INT32_MIN || cents > INT32_MAX) {
      return "beyond the money range (-21,474,836.48 to 21,474,836.47)";
    }
  }
  return "not an amount (such as 1234.56)";
}

std::string moneyText(int32_t cents, bool grouped) {
  return std::string(toolkit::trimBlanks(
      toolkit::moneyText(cents, 16, grouped ? toolkit::kMoneyGrouped : toolkit::kMoneyPlain)));
}

std::string dateText(int32_t value) {
  // 0 stands for no date: it shows as empty text, and put() turns empty text back into 0.
  if (value == 0) return {};
  if (!toolkit::dateValid(value)) return kRawDateMark + toolkit::numberText(value);
  const toolkit::CalendarDate d = toolkit::calendarDate(value);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

// n bytes (at most 32) from `from` to `to`, in at most two moves of a fixed size: the short
// copies of a record's texts, made by the thousand, without a call to the library each.
void copyShort(char* to, const char* from, size_t n) {
  // The two moves may cover the same bytes twice, which does no harm as both copy the same values:
  // for n = 20 they cover 0-15 and 4-19, for n = 11 0-7 and 3-10. Above 32 bytes the middle would
  // be left out.
  if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

constexpr size_t kLongestText = 32;  // of the record's text fields, zero bytes included
static_assert(sizeof(common::ItemRecord::description) <= kLongestText);

// The text field becomes `text` followed by zero bytes. REQUIRES: text fits.
void setTextBytes(const FieldPlace& place, std::string_view text) {
  // Padding first means the whole field is overwritten: "AB" over "ABCD" leaves no "D" behind the
  // zero byte, so equal texts have equal bytes.
  char padded[kLongestText] = {};
  copyShort(padded, text.data(), text.size());
  copyShort(place.text, padded, place.size);
}

FieldProblem putText(const FieldPlace& place, const ItemField& field, std::string_view text) {
  if (static_cast<int>(text.size()) > field.max_chars) return FieldProblem::kTooLong;
  setTextBytes(place, text);
  return FieldProblem::kNone;
}

// trimBlanks, with no call for a text that has no blank at either end (nearly every value).
std::string_view typedText(std::string_view text) {
  if (text.empty() || (text.front() != ' ' && text.back() != ' ')) return text;
  return toolkit::trimBlanks(text);
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// toolkit::allDecimalDigits, inlined.
inline bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!digit(c)) return false;
  }
  return true;
}

// An amount written as most files write it, "-1234.56": an optional minus, 1 to 7 whole digits
// (always inside the money range), a point and two decimals. Anything else is nothing here and
// goes to the toolkit's parser.
std::optional<int32_t> plainAmount(std::string_view text) {
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const char* const digits = text.data() + sign;
  const size_t n = text.size() - sign;
  // The shortest is "1.23" with 4 characters, the longest "1234567.89" with 10; 9999999.99 is
  // 999,999,999 cents, below INT32_MAX. The length test comes first, so digits[n - 3] is not read
  // outside a short text.
  if (n < 4 || n > 10 || digits[n - 3] != '.') return std::nullopt;
  // Each digit taken without a branch; one test at the end for any byte that was no digit.
  uint32_t wrong = 0;
  uint32_t cents = 0;
  auto take = [&](char c) {
    // A character below '0' wraps round to a huge unsigned number, so d > 9 catches it as well as
    // those above '9'. cents may be meaningless then, and the test of `wrong` throws it away.
    const uint32_t d = static_cast<uint32_t>(static_cast<unsigned char>(c)) - '0';
    wrong |= d > 9 ? 1 : 0;
    cents = cents * 10 + d;
  };
  // Takes the digits before the point, then the two after it: for "-1234.56" n is 7, the loop
  // takes 1234 at indexes 0 to 3, index 4 is the point, and 5 and 6 complete 123456.
  for (size_t i = 0; i + 3 < n; ++i) take(digits[i]);
  take(digits[n - 2]);
  take(digits[n - 1]);
  if (wrong != 0) return std::nullopt;
  const auto value = static_cast<int32_t>(cents);
  return sign != 0 ? -value : value;
}

// putField, inlined into the loop of putFields.
[[gnu::always_inline]] inline FieldProblem put(common::ItemRecord* item, const ItemField& field,
                                               std::string_view text) {
  const FieldPlace place = placeOf(*item, field);
  switch (field.kind) {
    case FieldKind::kControl: {
      const std::string_view typed = typedText(text);
      if (!typed.empty() && typed.size() <= static_cast<size_t>(field.max_chars) &&
          allDigits(typed)) {  // the usual case, zero-filled at once
        char key[kLongestText] = {};
        // "12" gets 3 zeros and becomes "00012"; a full 5 digits get none.
        const size_t zeros = static_cast<size_t>(field.max_chars) - typed.size();
        std::memset(key, '0', zeros);
        copyShort(key + zeros, typed.data(), typed.size());
        setTextBytes(place, std::string_view(key, static_cast<size_t>(field.max_chars)));
        return FieldProblem::kNone;
      }
      // Blank text, letters and overlong numbers come here. An empty key means there was no
      // number; the characters of any other must lie from '!' to '~', so a blank inside is refused
      // too.
      const std::string key = toolkit::zeroFilledKey(typed, field.max_chars);
      if (key.empty()) return FieldProblem::kNoControl;
      for (char c : key) {
        if (c <= ' ' || c > '~') return FieldProblem::kControlCharacters;
      }
      return putText(place, field, key);
    }
    case FieldKind::kText:
      // Text is taken as it comes: blanks at the ends are kept and count toward the length.
      return putText(place, field, text);
    case FieldKind::kCount: {
      const std::string_view typed = typedText(text);
      if (typed.empty()) {
        *place.count = 0;
        return FieldProblem::kNone;
      }
      // Five digits cannot overflow: the largest is 99999, which the limit then refuses. A text
      // with a sign or another character falls through to wholeNumber(), so "+12" gives 12 and
      // "-3" is told apart from "abc".
      if (typed.size() <= 5) {  // the usual case, 1 to 5 digits at once
        uint32_t wrong = 0;
        uint32_t value = 0;
        for (const char c : typed) {
          const uint32_t d = static_cast<uint32_t>(static_cast<unsigned char>(c)) - '0';
          wrong |= d > 9 ? 1 : 0;
          value = value * 10 + d;
        }
        if (wrong == 0) {
          if (value > kCountLimit) return FieldProblem::kCountTooLarge;
          *place.count = static_cast<uint16_t>(value);
          return FieldProblem::kNone;
        }
      }
      const std::optional<int64_t> value = wholeNumber(typed);
      if (!value) return FieldProblem::kNotWhole;
      if (*value < 0) return FieldProblem::kNegativeCount;
      if (*value > kCountLimit) return FieldProblem::kCountTooLarge;
      *place.count = static_cast<uint16_t>(*value);
      return FieldProblem::kNone;
    }
    case FieldKind::kMoney: {
      const std::string_view typed = typedText(text);
      if (typed.empty()) {
        *place.number = 0;
        return FieldProblem::kNone;
      }
      // plainAmount() takes the common spelling; a text such as "1,234.56" or "12" goes on to
      // parseMoney().
      std::optional<int32_t> cents = plainAmount(typed);
      if (!cents) cents = toolkit::parseMoney(typed);
      if (!cents) return FieldProblem::kMoney;
      *place.number = *cents;
      return FieldProblem::kNone;
    }
    case FieldKind::kDate: {
      const std::string_view typed = typedText(text);
      if (typed.empty()) {
        *place.number = 0;
        return FieldProblem::kNone;
      }
      if (const std::optional<int32_t> date = toolkit::parseDate(typed)) {
        *place.number = *date;
        return FieldProblem::kNone;
      }
      // The range is tested before the cast, and a number clamped by wholeNumber() still fails it.
      // "#" with nothing after it gives no number and is refused.
      const std::optional<int64_t> raw =
          typed.starts_with(kRawDateMark) ? wholeNumber(typed.substr(1)) : std::nullopt;
      if (raw && *raw >= INT32_MIN && *raw <= INT32_MAX) {
        *place.number = static_cast<int32_t>(*raw);
        return FieldProblem::kNone;
      }
      return FieldProblem::kNotDate;
    }
  }
  return FieldProblem::kNone;
}

}  // namespace

std::span<const ItemField> itemFields() {
  // Built on the first call and kept to the end of the program, so the span and pointers to its
  // entries stay valid.
  static const std::vector<ItemField> fields = makeFields();
  return fields;
}

std::string fieldText(const common::ItemRecord& item, const ItemField& field, bool grouped) {
  const FieldPlace place = placeOf(const_cast<common::ItemRecord&>(item), field);
  switch (field.kind) {
    case FieldKind::kControl:
    case FieldKind::kText:
      return toolkit::fieldText(place.text, place.size);
    case FieldKind::kCount:
      return toolkit::numberText(*place.count);
    case FieldKind::kMoney:
      return moneyText(*place.number, grouped);
    case FieldKind::kDate:
      return dateText(*place.number);
  }
  return {};
}

FieldProblem putField(common::ItemRecord* item, const ItemField& field, std::string_view text) {
  return put(item, field, text);
}

// `texts` and `problems` need at least fields.size() entries. A refused text does not stop the
// rest: of three texts with a wrong second, the first and third are written and 1 is returned. The
// field at `skip` is left alone and counts as right; a `skip` of fields.size() or more leaves out
// none.
size_t putFields(common::ItemRecord* item, std::span<const ItemField* const> fields,
                 const std::string_view* texts, size_t skip, FieldProblem* problems) {
  size_t refused = 0;
  for (size_t k = 0; k < fields.size(); ++k) {
    problems[k] = k == skip ? FieldProblem::kNone : put(item, *fields[k], texts[k]);
    refused += problems[k] != FieldProblem::kNone;
  }
  return refused;
}

std::string problemText(FieldProblem problem, const ItemField& field, std::string_view text) {
  switch (problem) {
    case FieldProblem::kNone:
      return {};
    case FieldProblem::kNoControl:
      return "no control number";
    case FieldProblem::kControlCharacters:
      return "a control number holds only digits, letters and signs";
    case FieldProblem::kTooLong:
      return "longer than " + std::to_string(field.max_chars) + " characters";
    case FieldProblem::kNotWhole:
      return "not a whole number";
    case FieldProblem::kNegativeCount:
      return "a count cannot be negative";
    case FieldProblem::kCountTooLarge:
      // The figure in this text has to follow kCountLimit.
      return "a count cannot be above 32767";
    case FieldProblem::kMoney:
      return moneyProblem(toolkit::trimBlanks(text));
    case FieldProblem::kNotDate:
      return "not a date (YYYY-MM-DD)";
  }
  return {};
}

// An empty result means the value was stored; checkField() in the editor tests for exactly that.
std::string setField(common::ItemRecord* item, const ItemField& field, std::string_view text) {
  return problemText(putField(item, field, text), field, text);
}

}  // namespace itemedit
