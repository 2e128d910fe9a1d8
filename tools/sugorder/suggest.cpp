#include "tools/sugorder/suggest.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace sugorder {

namespace {

constexpr uint32_t kProgressEvery = 500;

}  // namespace

int32_t suggestedQuantity(const common::ItemRecord& item, int store) {
  const common::StoreBlock& block = item.store(store);
  const int32_t have = int32_t{block.on_hand} + int32_t{block.on_order};
  if (have > block.reorder_point || block.stock_level == 0) return 0;
  int32_t quantity = int32_t{block.stock_level} - have;
  if (quantity <= 0) return 0;
  if (item.case_quantity > 1) {
    const int32_t cases = (quantity + item.case_quantity - 1) / item.case_quantity;
    quantity = cases * item.case_quantity;
  }
  return quantity;
}

platform::Status suggestLines(common::ItemMaster& master, common::OrderFile& order, int store,
                              const Progress& progress, Counts* counts) {
  // The lines already on the order, from its record file (an index left empty by a copy from
  // elsewhere must not let an item in twice).
  std::vector<common::NumberedLine> lines;
  platform::Status status = order.linesInFileOrder(&lines);
  if (!status) return status;
  std::unordered_set<std::string> on_order;
  for (const common::NumberedLine& l : lines) on_order.insert(l.line.controlKey());

  uint32_t records = 0;
  if (status = master.records().recordCount(&records); !status) return status;
  common::ItemRecord item;
  for (uint32_t n = 1; n <= records; ++n) {
    if (status = master.read(n, &item); !status) return status;
    if (item.deleted()) continue;
    ++counts->looked_at;
    const int32_t quantity = suggestedQuantity(item, store);
    if (quantity > 0) {
      if (on_order.count(item.controlKey()) > 0) {
        ++counts->already_on;
      } else {
        common::OrderLine line = common::OrderLine::fromItem(item);
        line.setQuantity(quantity);
        uint32_t added = 0;
        if (status = order.add(line, &added); !status) return status;
        on_order.insert(item.controlKey());
        ++counts->added;
      }
    }
    if (progress && counts->looked_at % kProgressEvery == 0) progress(*counts);
  }
  if (progress) progress(*counts);
  return platform::Status::Ok();
}

}  // namespace sugorder
