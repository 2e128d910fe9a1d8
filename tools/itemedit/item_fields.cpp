#include "tools/itemedit/item_fields.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "toolkit/text_values.h"

namespace itemedit {

namespace {

// The counts are 16-bit words that the posting and receiving programs read as signed: a larger
// count would come back negative there and be set to 0.
constexpr uint32_t kCountLimit = 32767;
constexpr char kRawDateMark[] = "#";

struct FieldName {
  FieldId id;
  const char* name;
  const char* label;
  FieldKind kind;
  int max_chars;
};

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

std::vector<ItemField> makeFields() {
  std::vector<ItemField> fields;
  for (const FieldName& f : kItemFieldNames) {
    fields.push_back({f.id, 0, f.name, f.label, f.kind, f.max_chars});
  }
  for (int store = 1; store <= 5; ++store) {
    for (const FieldName& f : kStoreFieldNames) {
      const std::string number = std::to_string(store);
      fields.push_back({f.id, store, "s" + number + "_" + f.name, "Store " + number + " " + f.label,
                        f.kind, f.max_chars});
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

template <size_t N>
FieldPlace textPlace(toolkit::FixedText<N>& text) {
  return {.text = text.bytes.data(), .size = N};
}

FieldPlace placeOf(common::ItemRecord& item, const ItemField& field) {
  common::StoreBlock& block = item.store(field.store == 0 ? 1 : field.store);
  switch (field.id) {
    case FieldId::kControl:
      return textPlace(item.control_number);
    case FieldId::kDescription:
      return textPlace(item.description);
    case FieldId::kStock:
      return textPlace(item.stock_number);
    case FieldId::kCaseQuantity:
      return {.count = &item.case_quantity};
    case FieldId::kFirstDay:
      return {.number = &item.first_day};
    case FieldId::kCost:
      return {.number = &item.cost};
    case FieldId::kRetail:
      return {.number = &item.retail_price};
    case FieldId::kVendor:
      return textPlace(item.vendor_name);
    case FieldId::kCode:
      return textPlace(item.code);
    case FieldId::kCurrentSales:
      return {.number = &item.current_sales};
    case FieldId::kYtdSales:
      return {.number = &item.ytd_sales};
    case FieldId::kOnHand:
      return {.count = &block.on_hand};
    case FieldId::kReorderPoint:
      return {.count = &block.reorder_point};
    case FieldId::kStockLevel:
      return {.count = &block.stock_level};
    case FieldId::kOnOrder:
      return {.count = &block.on_order};
    case FieldId::kLastOrderDate:
      return {.number = &block.last_order_date};
    case FieldId::kOrdersPlaced:
      return {.count = &block.orders_placed};
    case FieldId::kPeriodSales:
      return {.count = &block.period_sales};
    case FieldId::kYtdSold:
      return {.count = &block.ytd_sold};
    case FieldId::kSortCode:
      return textPlace(block.sort_code);
    case FieldId::kStoreCurrentSales:
      return {.number = &block.current_sales};
    case FieldId::kStoreYtdSales:
      return {.number = &block.ytd_sales};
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
  if (value == 0) return {};
  if (!toolkit::dateValid(value)) return kRawDateMark + toolkit::numberText(value);
  const toolkit::CalendarDate d = toolkit::calendarDate(value);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

std::string setText(const FieldPlace& place, const ItemField& field, std::string_view text) {
  if (static_cast<int>(text.size()) > field.max_chars) {
    return "longer than " + std::to_string(field.max_chars) + " characters";
  }
  std::fill(place.text, place.text + place.size, '\0');
  std::copy(text.begin(), text.end(), place.text);
  return {};
}

}  // namespace

std::span<const ItemField> itemFields() {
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

std::string setField(common::ItemRecord* item, const ItemField& field, std::string_view text) {
  const FieldPlace place = placeOf(*item, field);
  switch (field.kind) {
    case FieldKind::kControl: {
      const std::string key = toolkit::zeroFilledKey(toolkit::trimBlanks(text), field.max_chars);
      if (key.empty()) return "no control number";
      for (char c : key) {
        if (c <= ' ' || c > '~') return "a control number holds only digits, letters and signs";
      }
      return setText(place, field, key);
    }
    case FieldKind::kText:
      return setText(place, field, text);
    case FieldKind::kCount: {
      const std::string_view typed = toolkit::trimBlanks(text);
      if (typed.empty()) {
        *place.count = 0;
        return {};
      }
      if (typed.size() <= 5 && toolkit::allDecimalDigits(typed)) {  // the usual case, at once
        uint32_t value = 0;
        for (char c : typed) value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > kCountLimit) return "a count cannot be above 32767";
        *place.count = static_cast<uint16_t>(value);
        return {};
      }
      const std::optional<int64_t> value = wholeNumber(typed);
      if (!value) return "not a whole number";
      if (*value < 0) return "a count cannot be negative";
      if (*value > kCountLimit) return "a count cannot be above 32767";
      *place.count = static_cast<uint16_t>(*value);
      return {};
    }
    case FieldKind::kMoney: {
      const std::string_view typed = toolkit::trimBlanks(text);
      if (typed.empty()) {
        *place.number = 0;
        return {};
      }
      const std::optional<int32_t> cents = toolkit::parseMoney(typed);
      if (!cents) return moneyProblem(typed);
      *place.number = *cents;
      return {};
    }
    case FieldKind::kDate: {
      const std::string_view typed = toolkit::trimBlanks(text);
      if (typed.empty()) {
        *place.number = 0;
        return {};
      }
      if (const std::optional<int32_t> date = toolkit::parseDate(typed)) {
        *place.number = *date;
        return {};
      }
      const std::optional<int64_t> raw =
          typed.starts_with(kRawDateMark) ? wholeNumber(typed.substr(1)) : std::nullopt;
      if (raw && *raw >= INT32_MIN && *raw <= INT32_MAX) {
        *place.number = static_cast<int32_t>(*raw);
        return {};
      }
      return "not a date (YYYY-MM-DD)";
    }
  }
  return {};
}

}  // namespace itemedit
