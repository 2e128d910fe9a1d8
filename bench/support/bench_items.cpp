/*
 * Generates items into an item master and keys sales lines for them into a store's sales
 * transaction file, drawing from a generator the caller passes in. The records addItems collects
 * are the input of keySalesLines, so the items come first. Both stop at the first failing status
 * and leave the commit to the caller.
 */
#include "bench/support/bench_items.h"

#include <algorithm>
#include <cstdio>

#include "common/sales_file.h"

namespace bench_support {

std::string controlNumber(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%05d", n % 100'000);
  return text;
}

platform::Status addItems(common::ItemMaster& master, int count, int store, ItemDraws draws,
                          std::mt19937& random, std::vector<common::ItemRecord>* items) {
  for (int n = 0; n < count; ++n) {
    common::ItemRecord item;
    item.control_number.set(controlNumber(n));
    item.stock_number.set("STK-" + std::to_string(n));
    item.description.set("Bench item " + std::to_string(n));
    // The draws keep a fixed order: price, count on hand, then period sales if asked for. Adding
    // or swapping one changes the later numbers for the same seed.
    item.retail_price = 100 + static_cast<int32_t>(random() % 10'000);
    item.store(store).on_hand = static_cast<uint16_t>(random() % 500);
    if (draws == ItemDraws::kWithPeriodSales) {
      item.store(store).period_sales = static_cast<uint16_t>(random() % 100);
    }
    uint32_t record = 0;
    if (platform::Status status = master.add(item, &record); !status) return status;
    items->push_back(item);
  }
  return platform::Status::Ok();
}

platform::Status keySalesLines(storage::DataDirectory& dir, int store,
                               const std::vector<common::ItemRecord>& items, int lines,
                               int32_t fewest_units, int32_t unit_span, std::mt19937& random) {
  std::vector<int> order(items.size());
  for (size_t n = 0; n < order.size(); ++n) order[n] = static_cast<int>(n);
  std::shuffle(order.begin(), order.end(), random);
  platform::Status status;
  auto sales = common::SalesFile::open(dir, common::salesFileNames(store), true,
                                       common::SalesIndexCheck::kAtLookup, &status);
  if (!sales) return status;
  for (int i = 0; i < lines; ++i) {
    const common::ItemRecord& item = items[order[i]];
    common::SalesLine line;
    line.unit_price = item.retail_price;
    line.control_number = item.control_number;
    line.description = item.description;
    line.stock_number = item.stock_number;
    // unit_span is a divisor and must be above 0. With fewest_units -2 and unit_span 12 the
    // remainder is 0 to 11, so units run from -2 to 9.
    const int32_t units = fewest_units + static_cast<int32_t>(random() % unit_span);
    common::setCount(&line.previous_on_hand, item.store(store).on_hand);
    // The subtraction is done in int, so the result can be negative: 3 on hand less 9 units gives
    // -6.
    common::setCount(&line.new_on_hand, item.store(store).on_hand - units);
    common::setCount(&line.units_sold, units);
    uint32_t record = 0;
    if (!(status = sales->add(line, &record))) return status;
  }
  return platform::Status::Ok();
}

}  // namespace bench_support
