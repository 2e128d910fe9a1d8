// Suggested purchase orders: which items of a store are to be ordered, and how many.
//
// An item is suggested for store s when its store block has on hand + on order <= reorder point
// and a stock level above 0. The quantity fills the store up to its stock level: stock level -
// on hand - on order, rounded up to a whole number of cases when the item's case quantity is above
// 1. A quantity of 0 or below (a reorder point at or above the stock level) suggests nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "common/item_master.h"
#include "common/item_record.h"
#include "common/order_file.h"

namespace sugorder {

// The quantity to order of `item` for store `store` (1-5); 0 when the item is not to be ordered.
int32_t suggestedQuantity(const common::ItemRecord& item, int store);

struct Counts {
  uint32_t looked_at = 0;   // live items
  uint32_t added = 0;       // lines added to the order
  uint32_t already_on = 0;  // items suggested that the order held already (left alone)
  uint32_t price_too_large = 0;  // items suggested whose cost or retail price no line can hold
};

// Called every few thousand items and once at the end.
using Progress = std::function<void(const Counts& counts)>;

// Adds a line with blank status for every live item of the item master, in file order, that is
// to be ordered for `store` and has no line on the order yet. An item whose cost or retail price
// does not fit an order line is left out and counted: its line would hold "******", read as 0. Every change joins the caller's
// unit of work.
platform::Status suggestLines(storage::DataDirectory& dir, common::ItemMaster& master, common::OrderFile& order, int store,
                              const Progress& progress, Counts* counts);

}  // namespace sugorder
