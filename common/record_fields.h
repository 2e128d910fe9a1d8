// The fields of the suite's records as byte ranges, for the field-wise merge of an editor's
// stale save (storage/record_merge.h).
#pragma once

#include <span>

#include "storage/record_merge.h"

namespace common {

// Every field of the item master record and of its five store blocks (item_record.h).
std::span<const storage::FieldSpan> itemFieldSpans();
// Every field of a purchase order line (order_line.h).
std::span<const storage::FieldSpan> orderLineFieldSpans();
// A sales line (sales_file.h): price, control number, description, stock number, and its three
// counts as one field (previous on hand - new on hand = units sold ties them together).
std::span<const storage::FieldSpan> salesLineFieldSpans();

}  // namespace common
