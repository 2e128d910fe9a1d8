// Period-end clearing of the item master's sales figures: what the command line asks for and
// what it does to one item record.
#pragma once

#include <string>
#include <vector>

#include "common/item_record.h"

namespace perreset {

enum class ClearKind { kCurrent, kYearToDate };   // "C": current; "Y": year-to-date and current
enum class ClearScope { kOneStore, kAllStores };  // "O" with a store number; "A"

struct ClearOptions {
  ClearKind kind = ClearKind::kCurrent;
  ClearScope scope = ClearScope::kAllStores;
  int store = 0;           // 1-5 for kOneStore
  std::string store_text;  // the store argument as typed, shown in the confirmation
};

enum class ParseOutcome {
  kNoArguments,  // end at once, status 1, nothing shown
  kBadKind,      // first usage message, status 1
  kBadScope,     // second usage message, status 0 (also a missing scope or store, or a store
                 // outside 1-5: the original read those unchecked)
  kOk,
};

// Reads the arguments after the program name. Only the first character of kind and scope
// counts, in either case; the store is read as a decimal number and must be 1 to 5 for scope
// "O". Scope "A" does not look at a third argument.
ParseOutcome parseArguments(const std::vector<std::string>& args, ClearOptions* options);

// Clears the figures the options name in one live record. Scope A: every store's period sales
// and current sales (and for Y its year-to-date sold and sales), then the item totals to 0.
// Scope O: the item totals first lose the store's money figures (32-bit arithmetic), then the
// store's figures become 0. Nothing else changes.
void clearRecord(const ClearOptions& options, common::ItemRecord* item);

}  // namespace perreset
