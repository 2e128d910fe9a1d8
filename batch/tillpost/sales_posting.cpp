/*
 * Applies one sale to an item record in memory; writing it back is left to the caller.
 */
#include "batch/tillpost/sales_posting.h"

#include "common/counts.h"
#include "common/money32.h"

namespace tillpost {

using common::plus32;
using common::times32;

void postSale(int store, int32_t units, common::ItemRecord* item) {
  common::StoreBlock& block = item->store(store);
  block.on_hand = common::countSub(block.on_hand, units);
  block.period_sales = common::countAdd(block.period_sales, units);
  block.ytd_sold = common::countAdd(block.ytd_sold, units);
  // Needs the counts updated above: when period_sales goes from 10 to 12 at price 500 this becomes
  // 6000, while item->current_sales moves by 1000.
  block.current_sales = times32(block.period_sales, item->retail_price);
  block.ytd_sales = times32(block.ytd_sold, item->retail_price);
  const int32_t value = times32(units, item->retail_price);
  item->current_sales = plus32(item->current_sales, value);
  item->ytd_sales = plus32(item->ytd_sales, value);
}

}  // namespace tillpost
