#include "common/order_line.h"

#include <cstring>

#include "storage/record_file.h"
#include "toolkit/text_values.h"

namespace common {

namespace {

struct StatusEntry {
  OrderStatus status;
  std::string_view code;
  std::string_view entry_screen_targets;  // codes the entry screen may change it to
};

constexpr StatusEntry kStatusTable[] = {
    {OrderStatus::kSuggested, "", ""},    {OrderStatus::kPosted, "P", "BD"},
    {OrderStatus::kBackOrder, "B", "?D"}, {OrderStatus::kMissingBackOrder, "?", "BD"},
    {OrderStatus::kDeleted, "D", "PB?"},  {OrderStatus::kNotCurrent, "X", "PD"},
};

const StatusEntry& entryOf(OrderStatus status) {
  for (const StatusEntry& e : kStatusTable) {
    if (e.status == status) return e;
  }
  return kStatusTable[0];
}

// Every text field of a line with its place in the record, in record order.
template <typename Line, typename Visit>
void forEachField(Line& line, Visit visit) {
  using namespace order_line;
  visit(kControl, line.control_number.bytes);
  visit(kStatus, line.status.bytes);
  visit(kStock, line.stock_number.bytes);
  visit(kQuantity, line.quantity.bytes);
  visit(kDescription, line.description.bytes);
  visit(kCost, line.cost.bytes);
  visit(kRetail, line.retail_price.bytes);
  visit(kVendor, line.vendor_name.bytes);
}

template <size_t N>
void setNumber(toolkit::FixedText<N>* field, int64_t value) {
  toolkit::rightJustify(toolkit::numberText(value), field->bytes.data(), N);
}

}  // namespace

std::optional<OrderStatus> orderStatus(std::string_view code) {
  if (code == " ") code = "";
  for (const StatusEntry& e : kStatusTable) {
    if (e.code == code) return e.status;
  }
  return std::nullopt;
}

std::string_view statusCode(OrderStatus status) { return entryOf(status).code; }

bool entryScreenAllows(OrderStatus from, OrderStatus to) {
  if (from == to) return true;
  const std::string_view target = statusCode(to);
  return !target.empty() && entryOf(from).entry_screen_targets.find(target) != std::string::npos;
}

OrderLine OrderLine::fromItem(const ItemRecord& item) {
  OrderLine line;
  line.control_number.bytes = item.control_number.bytes;
  line.description.bytes = item.description.bytes;
  line.stock_number.bytes = item.stock_number.bytes;
  line.vendor_name.bytes = item.vendor_name.bytes;
  setNumber(&line.cost, item.cost);
  setNumber(&line.retail_price, item.retail_price);
  return line;
}

bool OrderLine::pricesFit(const ItemRecord& item) {
  const auto fits = [](int64_t cents) {
    return toolkit::numberText(cents).size() < order_line::kNumberSize;
  };
  return fits(item.cost) && fits(item.retail_price);
}

// The control number opens the line, so its first bytes carry the deletion mark.
static_assert(order_line::kControl == 0);
bool OrderLine::deleted() const { return storage::isDeletedRecord(control_number.bytes.data()); }

std::string OrderLine::controlKey() const {
  return toolkit::fieldText(control_number.bytes.data(), order_line::kControlKeyLength);
}

int32_t OrderLine::quantityValue() const { return toolkit::decimalValue(quantity.view()); }
int32_t OrderLine::costValue() const { return toolkit::decimalValue(cost.view()); }
int32_t OrderLine::retailValue() const { return toolkit::decimalValue(retail_price.view()); }

int32_t OrderLine::extension() const {
  return static_cast<int32_t>(static_cast<uint32_t>(costValue()) *
                              static_cast<uint32_t>(quantityValue()));
}

void OrderLine::setQuantity(int32_t value) { setNumber(&quantity, value); }

void encodeOrderLine(const OrderLine& line, uint8_t* out) {
  forEachField(line, [out](size_t offset, const auto& bytes) {
    std::memcpy(out + offset, bytes.data(), bytes.size());
  });
}

OrderLineBytes encodeOrderLine(const OrderLine& line) {
  OrderLineBytes bytes{};
  encodeOrderLine(line, bytes.data());
  return bytes;
}

OrderLine decodeOrderLine(const uint8_t* in) {
  OrderLine line;
  forEachField(line, [in](size_t offset, auto& bytes) {
    std::memcpy(bytes.data(), in + offset, bytes.size());
  });
  return line;
}

}  // namespace common
