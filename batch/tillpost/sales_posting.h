// Sales posting: what one sales line does to the item record it names.
#pragma once

#include <cstdint>

#include "common/item_record.h"

namespace tillpost {

// Posts `units` sold (negative for a return) into store `store` (1-5) of the item: stock on hand
// down, period sales and year-to-date sold up (each a 16-bit count: a result below 0 becomes 0,
// one above 32767 stays at 32767); the store's money figures become the new counts times the
// item's retail price, and the item's two money totals move by units times the retail price.
// Money is 32-bit and wraps as it did on the old machine.
void postSale(int store, int32_t units, common::ItemRecord* item);

}  // namespace tillpost
