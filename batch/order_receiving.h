// The opening and closing steps that rcvorder and rcvitem share.
//
// Opening: the command line (a letter, then the store 1-5), the purchase order from the
// selection dialog, its claim (common/entry_claims.h: while order entry has the order open on
// another terminal the run says so and ends with status 1, having written nothing), its files and the item master, the "Processing" line, and the start of the
// run's one unit of work: every change of the run - item master, order lines and the removal of
// a finished order's two files - is committed together at the end, so a run killed at any
// instant leaves the files as before it or as after it, and a second run never posts twice.
//
// Closing: a finished order (no line left in its index, none in its record file - an empty index
// over live lines is refused, never taken for a finished order) loses both files inside the
// unit; the unit is committed; then the completion message, or - only after the commit - the
// remaining order is printed by starting ordprint with "C", the store argument and the three
// names.
#pragma once

#include <memory>
#include <string>

#include "common/entry_claims.h"
#include "common/item_master.h"
#include "common/order_file.h"
#include "storage/transaction.h"

namespace receiving {

struct ReceivingRun {
  std::string letter;          // the first argument as typed
  std::string store_argument;  // the second, as typed
  int store = 0;               // 1-5
  common::OrderNames names;
  storage::DataDirectory* dir = nullptr;
  std::unique_ptr<storage::FileSetClaim> claim;  // held to the end of the run
  std::unique_ptr<common::OrderFile> order;
  std::unique_ptr<common::ItemMaster> master;
};

// The opening steps for `program`; ends the program (with the messages of those steps) when an
// argument, the order or the item master is missing, or when the unit cannot be started.
std::unique_ptr<ReceivingRun> openRun(int argc, char** argv);

// Ends the run after a failed read or write: nothing of it is kept (the unit is discarded); the
// reason is told; status 1.
[[noreturn]] void failRun(ReceivingRun& run, const platform::Status& status);

// The closing steps; ends the program.
[[noreturn]] void finishRun(ReceivingRun& run);

}  // namespace receiving
