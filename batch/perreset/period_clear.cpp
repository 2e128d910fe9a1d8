/*
 * Turns the command line into ClearOptions and applies them to one decoded item record in memory;
 * reading and writing the file is left to the caller. parseArguments must return kOk before the
 * options go to clearRecord, because a single store's number is range-checked only there.
 */
#include "batch/perreset/period_clear.h"

#include "common/money32.h"
#include "toolkit/text_values.h"

namespace perreset {

namespace {

using common::minus32;

void clearStore(ClearKind kind, common::StoreBlock* block) {
  block->period_sales = 0;
  block->current_sales = 0;
  if (kind == ClearKind::kYearToDate) {
    block->ytd_sold = 0;
    block->ytd_sales = 0;
  }
}

}  // namespace

ParseOutcome parseArguments(const std::vector<std::string>& args, ClearOptions* options) {
  if (args.empty()) return ParseOutcome::kNoArguments;
  switch (args[0].empty() ? '\0' : args[0][0]) {
    case 'C':
    case 'c':
      options->kind = ClearKind::kCurrent;
      break;
    case 'Y':
    case 'y':
      options->kind = ClearKind::kYearToDate;
      break;
    default:
      return ParseOutcome::kBadKind;
  }
  if (args.size() < 2) return ParseOutcome::kBadScope;
  switch (args[1].empty() ? '\0' : args[1][0]) {
    case 'A':
    case 'a':
      options->scope = ClearScope::kAllStores;
      return ParseOutcome::kOk;
    case 'O':
    case 'o':
      options->scope = ClearScope::kOneStore;
      break;
    default:
      return ParseOutcome::kBadScope;
  }
  if (args.size() < 3) return ParseOutcome::kBadScope;
  const int32_t store = toolkit::decimalValue(args[2]);
  // clearRecord picks the store block with this number unchecked, so 0 or 6 must stop here.
  if (store < 1 || store > static_cast<int32_t>(common::item_record::kStoreCount)) {
    return ParseOutcome::kBadScope;
  }
  options->store = store;
  options->store_text = args[2];
  return ParseOutcome::kOk;
}

void clearRecord(const ClearOptions& options, common::ItemRecord* item) {
  const bool year = options.kind == ClearKind::kYearToDate;
  if (options.scope == ClearScope::kAllStores) {
    for (common::StoreBlock& block : item->stores) clearStore(options.kind, &block);
    // Set to 0 outright, so a total that did not match the sum of its stores is cleared too.
    item->current_sales = 0;
    if (year) item->ytd_sales = 0;
    return;
  }
  common::StoreBlock& block = item->store(options.store);
  // Subtracted before clearStore zeroes the block, or nothing would come off. A total of 500 with
  // 120 from this store becomes 380.
  item->current_sales = minus32(item->current_sales, block.current_sales);
  if (year) item->ytd_sales = minus32(item->ytd_sales, block.ytd_sales);
  clearStore(options.kind, &block);
}

}  // namespace perreset
