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

ItemFigures itemFigures(const common::ItemRecord& item, int store) {
  ItemFigures figures;
  figures.cost = item.cost;
  figures.retail_price = item.retail_price;
  if (store != 0) {
    const common::StoreBlock& block = item.store(store);
    figures.sales = block.period_sales;
    figures.on_hand = block.on_hand;
    figures.reorder_point = block.reorder_point;
    figures.stock_level = block.stock_level;
    figures.on_order = block.on_order;
    return figures;
  }
  for (const common::StoreBlock& block : item.stores) {
    figures.sales = plus16(figures.sales, block.period_sales);
    figures.on_hand = plus16(figures.on_hand, block.on_hand);
    figures.reorder_point = plus16(figures.reorder_point, block.reorder_point);
    figures.stock_level = plus16(figures.stock_level, block.stock_level);
    figures.on_order = plus16(figures.on_order, block.on_order);
  }
  return figures;
}

void applyFigures(const ItemFigures& figures, const TransferChoice& choice,
                  common::HistoryRecord* record) {
  record->cost = figures.cost;
  record->retail_price = figures.retail_price;
  uint16_t& sales = record->sales(choice.slot, choice.month);
  if (choice.replace) sales = 0;
  sales = plus16(sales, figures.sales);
  record->on_hand = figures.on_hand;
  record->reorder_point = figures.reorder_point;
  record->stock_level = figures.stock_level;
  record->on_order = figures.on_order;
}

}  // namespace histxfer
