#include "history/histxfer/transfer.h"

namespace histxfer {

namespace {

uint16_t plus16(uint16_t a, uint16_t b) { return static_cast<uint16_t>(a + b); }

}  // namespace

common::HistoryRecord newHistoryRecord(const common::ItemRecord& item) {
  common::HistoryRecord record;
  record.description.set(item.description.str());
  record.vendor_name.set(item.vendor_name.str());
  record.stock_number.set(item.stock_number.str());
  return record;
}

void transferItem(const common::ItemRecord& item, const TransferChoice& choice,
                  common::HistoryRecord* record) {
  record->cost = item.cost;
  record->retail_price = item.retail_price;
  uint16_t& sales = record->sales(choice.slot, choice.month);
  if (choice.replace) sales = 0;
  if (choice.store != 0) {
    const common::StoreBlock& block = item.store(choice.store);
    sales = plus16(sales, block.period_sales);
    record->on_hand = block.on_hand;
    record->reorder_point = block.reorder_point;
    record->stock_level = block.stock_level;
    record->on_order = block.on_order;
    return;
  }
  record->on_hand = record->reorder_point = record->stock_level = record->on_order = 0;
  for (const common::StoreBlock& block : item.stores) {
    sales = plus16(sales, block.period_sales);
    record->on_hand = plus16(record->on_hand, block.on_hand);
    record->reorder_point = plus16(record->reorder_point, block.reorder_point);
    record->stock_level = plus16(record->stock_level, block.stock_level);
    record->on_order = plus16(record->on_order, block.on_order);
  }
}

}  // namespace histxfer
