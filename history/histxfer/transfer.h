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

// Refreshes the record from the item: cost and retail price; the chosen month's unit sales set to
// 0 first in replace mode, then the period sales added (of the store, or of all five); the four
// stock figures those of the store, or their sums over the five stores. Sums wrap modulo 65536.
void transferItem(const common::ItemRecord& item, const TransferChoice& choice,
                  common::HistoryRecord* record);

}  // namespace histxfer
