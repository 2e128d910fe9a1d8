// The bench items the data makers of the benchmarks fill an item master with, and the sales
// lines keyed for them. The same seed gives the same files, run after run.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/item_master.h"
#include "platform/status.h"
#include "storage/transaction.h"

namespace bench_support {

// Bench item n's control number: n in five digits, starting again at 00000 past 99999.
std::string controlNumber(int n);

// What is drawn for each item beyond its price and its count on hand at the store.
enum class ItemDraws { kPriceAndOnHand, kWithPeriodSales };

// Adds bench items 0 to count - 1 to `master` (control number n, stock number "STK-n",
// description "Bench item n"), each with a retail price of 100 to 10099 cents and 0 to 499 on
// hand at `store` drawn from `random` (and 0 to 99 sold in the period with kWithPeriodSales), and
// keeps each added record in *items.
platform::Status addItems(common::ItemMaster& master, int count, int store, ItemDraws draws,
                          std::mt19937& random, std::vector<common::ItemRecord>* items);

// Keys `lines` sales lines (at most items.size()) into store `store`'s sales transaction file
// in `dir`, each for a different one of `items` taken in a random order: the item's price and
// names, and fewest_units to fewest_units + unit_span - 1 units sold off its count on hand.
platform::Status keySalesLines(storage::DataDirectory& dir, int store,
                               const std::vector<common::ItemRecord>& items, int lines,
                               int32_t fewest_units, int32_t unit_span, std::mt19937& random);

}  // namespace bench_support
