// The history extract's work on one item: what the user chose, and how an item master record
// moves into its history record.
#pragma once

#include "common/history_file.h"
#include "common/item_record.h"

namespace histxfer {

struct TransferChoice {
  int store = 0;         // 1-5 for one store, 0 for the five stores combined ("ALL")
  bool replace = false;  // mode "r...": the month's figure is replaced, else added to
  int month = 1;         // 1-12
  int slot = 1;          // year slot 1-5
};

// The record of an item not seen before: zero bytes, then its description, vendor name and stock
// number (each up to its zero byte), which no later transfer refreshes.
common::HistoryRecord newHistoryRecord(const common::ItemRecord& item);

// What an item brings to its history record: cost and retail price, the period sales and the
// four stock figures of the store (store 1-5), or their sums over the five stores (store 0).
// Sums wrap modulo 65536.
struct ItemFigures {
  int32_t cost = 0;
  int32_t retail_price = 0;
  uint16_t sales = 0;
  uint16_t on_hand = 0;
  uint16_t reorder_point = 0;
  uint16_t stock_level = 0;
  uint16_t on_order = 0;
};
// From the item master record's bytes (item_record.h).
ItemFigures itemFigures(const uint8_t* item, int store);

// Refreshes the record from the figures: cost and retail price; the chosen month's unit sales set
// to 0 first in replace mode, then the period sales added (modulo 65536); the four stock figures.
void applyFigures(const ItemFigures& figures, const TransferChoice& choice,
                  common::HistoryRecord* record);

}  // namespace histxfer
