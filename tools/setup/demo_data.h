// Demo data for a new installation: five named stores and a few hundred items of a hardware and
// garden shop, made by a fixed-seed generator, so every demo installation is the same.
#pragma once

#include <vector>

#include "common/item_record.h"
#include "common/store_titles.h"

namespace setup {

inline constexpr int kDemoItemCount = 240;  // every department, product and variant once

common::StoreTitles demoStoreTitles();

// kDemoItemCount live items in control-number order ("00101", "00102", ...), each with a unique
// stock number, a vendor, prices (retail above cost), and for every store stock on hand, a
// reorder point below the stock level, period and year-to-date units with their sales values
// (units x retail price), and item totals that are the sums over the stores. No orders are open.
std::vector<common::ItemRecord> demoItems();

}  // namespace setup
