/*
 * Walks the live items once, works out how many units the store lacks of each, and adds order
 * lines for those not yet on the order. A set of control keys, filled from the order before the
 * walk and extended with each line added, keeps an item from getting two lines. Nothing here
 * commits or rolls back; that stays with the caller.
 */
#include "tools/sugorder/suggest.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "common/item_pass.h"

namespace sugorder {

namespace {

constexpr uint32_t kProgressEvery = 4096;

}  // namespace

int32_t suggestedQuantity(const common::ItemRecord& item, int store) {
  const common::StoreBlock& block = item.store(store);
  const int32_t have = int32_t{block.on_hand} + int32_t{block.on_order};
  if (have > block.reorder_point || block.stock_level == 0) return 0;
  int32_t quantity = int32_t{block.stock_level} - have;
  if (quantity <= 0) return 0;
  if (item.case_quantity > 1) {
    // A shortage of 37 with cases of 12 gives 48 / 12 = 4 cases, so 48 units, which may pass the
    // stock level by less than a case.
    const int32_t cases = (quantity + item.case_quantity - 1) / item.case_quantity;
    quantity = cases * item.case_quantity;
  }
  return quantity;
}

platform::Status suggestLines(storage::DataDirectory& dir, common::ItemMaster& master, common::OrderFile& order, int store,
                              const Progress& progress, Counts* counts) {
  // The lines already on the order, from its record file (an index left empty by a copy from
  // elsewhere must not let an item in twice).
  std::vector<common::NumberedLine> lines;
  platform::Status status = order.linesInFileOrder(&lines);
  if (!status) return status;
  std::unordered_set<std::string> on_order;
  for (const common::NumberedLine& l : lines) on_order.insert(l.line.controlKey());

  status = common::forEachLiveItem(
      dir, master, [&](uint32_t, const common::ItemRecord& item) -> platform::Status {
        ++counts->looked_at;
        const int32_t quantity = suggestedQuantity(item, store);
        if (quantity > 0) {
          // Tested before the price, so an item already on the order is never counted as too dear
          // as well.
          if (on_order.count(item.controlKey()) > 0) {
            ++counts->already_on;
          } else if (!common::OrderLine::pricesFit(item)) {
            ++counts->price_too_large;
          } else {
            common::OrderLine line = common::OrderLine::fromItem(item);
            line.setQuantity(quantity);
            uint32_t added = 0;
            if (platform::Status s = order.add(line, &added); !s) return s;
            // A later item with the same control key then counts as already on the order.
            on_order.insert(item.controlKey());
            ++counts->added;
          }
        }
        if (progress && counts->looked_at % kProgressEvery == 0) progress(*counts);
        return platform::Status::Ok();
      });
  if (!status) return status;
  // Reports the final totals, which the calls at multiples of 4096 would miss.
  if (progress) progress(*counts);
  return platform::Status::Ok();
}

}  // namespace sugorder
