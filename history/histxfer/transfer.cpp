/*
 * Splits an item's transfer in two: itemFigures reduces the raw item master bytes to a small set
 * of figures without touching the history, and applyFigures later writes those figures into a
 * record, either one found or one begun by newHistoryRecord.
 */
#include "history/histxfer/transfer.h"

#include "storage/little_endian.h"

namespace histxfer {

namespace {

// The operands are added as int, so the sum cannot overflow before the cast cuts it to 16 bits:
// 65535 plus 2 gives 1.
uint16_t plus16(uint16_t a, uint16_t b) { return static_cast<uint16_t>(a + b); }

}  // namespace

common::HistoryRecord newHistoryRecord(const common::ItemRecord& item) {
  common::HistoryRecord record;
  record.description.set(item.description.str());
  record.vendor_name.set(item.vendor_name.str());
  record.stock_number.set(item.stock_number.str());
  return record;
}

ItemFigures itemFigures(const uint8_t* item, int store) {
  namespace at = common::item_record;
  namespace block = common::store_block;
  ItemFigures figures;
  figures.cost = storage::getI32(item + at::kCost);
  figures.retail_price = storage::getI32(item + at::kRetail);
  // Store 3 gives the range 3 to 3, a single pass added to zeros; store 0 gives 1 to 5.
  const int first = store != 0 ? store : 1, last = store != 0 ? store : 5;
  for (int k = first; k <= last; ++k) {
    const uint8_t* b = item + at::storeOffset(static_cast<size_t>(k));
    figures.sales = plus16(figures.sales, storage::getU16(b + block::kPeriodSales));
    figures.on_hand = plus16(figures.on_hand, storage::getU16(b + block::kOnHand));
    figures.reorder_point = plus16(figures.reorder_point, storage::getU16(b + block::kReorderPoint));
    figures.stock_level = plus16(figures.stock_level, storage::getU16(b + block::kStockLevel));
    figures.on_order = plus16(figures.on_order, storage::getU16(b + block::kOnOrder));
  }
  return figures;
}

void applyFigures(const ItemFigures& figures, const TransferChoice& choice,
                  common::HistoryRecord* record) {
  record->cost = figures.cost;
  record->retail_price = figures.retail_price;
  // A reference into the record, so the assignments below change it in place. With 40 stored and 5
  // brought, adding leaves 45 and replacing leaves 5; running the same transfer twice in add mode
  // counts the sales twice.
  uint16_t& sales = record->sales(choice.slot, choice.month);
  if (choice.replace) sales = 0;
  sales = plus16(sales, figures.sales);
  record->on_hand = figures.on_hand;
  record->reorder_point = figures.reorder_point;
  record->stock_level = figures.stock_level;
  record->on_order = figures.on_order;
}

}  // namespace histxfer
