// The opening and closing steps that rcvorder and rcvitem share.
//
// Opening: the command line (a letter, then the store 1-5), the purchase order from the
// selection dialog, its claim (common/entry_claims.h: while order entry has the order open on
// another terminal the run says so and ends with status 1, having written nothing), its files and
// the item master, the "Processing" line, and the start of the run's one unit of work: every change
// of the run - item master, order lines and the removal of a finished order's two files - is
// committed together at the end, so a run killed at any instant leaves the files as before it or as
// after it, and a second run never posts twice.
//
// Closing: the items the run changed are written; a finished order (no line left in its index,
// none in its record file - an empty index over live lines is refused, never taken for a finished
// order) loses both files inside the unit; the unit is committed; then the completion message, or -
// only after the commit - the remaining order is printed by starting ordprint with "C", the store
// argument and the three names.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
  // The items the run has changed and not yet written, by record number, as they now are:
  // written together, in record order (writeChanged).
  std::map<uint32_t, common::ItemRecord> changed;
};

// The order's lines in control-number order (the walk of its index) and the items they name,
// read inside the run's unit a window of lines at a time, before the window's lines are acted
// on: its lines together (runs of the file), and the items of the lines `wanted` picks looked up
// together by control or stock number, the items read together. Where a read together fails, or
// a line's item is not told by the first index entry of its key, that line is read (its item
// looked up) as the walk comes to it, so that the first problem in walk order is the one told,
// as reading a line at a time tells it. Before a window is read, the items changed so far are
// written, so that memory stays bounded whatever the order's size.
class OrderWalk {
 public:
  enum class Key { kControl, kStock };
  static constexpr size_t kWindowLines = 8192;
  OrderWalk(ReceivingRun& run, Key key, std::function<bool(const common::OrderLine&)> wanted);

  size_t size() const { return entries_.size(); }
  // The record number of line k.
  uint32_t number(size_t k) const { return entries_[k].second; }
  // Line k (k rising from one call to the next); false for a deleted line. Ends the run when it
  // cannot be read.
  bool line(size_t k, common::OrderLine* line);
  // The first live item with the key of line k (the line last read, one `wanted` picks), as the
  // run has changed it: its record number, 0 when there is none. Ends the run when the look-up
  // fails. *looked_up true when the index's cursor stands on it (it was looked up now, one
  // look-up for the line).
  uint32_t item(size_t k, const common::OrderLine& line, common::ItemRecord* item, bool* looked_up);

 private:
  // Reads the window of lines from line `first` on.
  void load(size_t first);

  ReceivingRun& run_;
  Key key_;
  std::function<bool(const common::OrderLine&)> wanted_;
  std::vector<storage::IndexEntry> entries_;
  // The window: lines first_ to end_ - 1, read together (lines_together_) or else one by one.
  size_t first_ = 0, end_ = 0;
  bool lines_together_ = false;
  std::vector<common::OrderLine> lines_;
  std::vector<bool> live_;
  // The items looked up together: slot_[k - first_] is the place of line k's among them (-1:
  // not looked up together).
  std::vector<int32_t> slot_;
  std::vector<uint32_t> numbers_;
  std::vector<uint8_t> records_;
  std::vector<bool> settled_;
};

// Item n as the run has changed it, where it has (else *item is left as read).
void asChanged(const ReceivingRun& run, uint32_t n, common::ItemRecord* item);

// Writes the items changed and not yet written (ReceivingRun::changed), a run of the file at a
// time; ends the run when that fails.
void writeChanged(ReceivingRun& run);

// The opening steps for `program`; ends the program (with the messages of those steps) when an
// argument, the order or the item master is missing, or when the unit cannot be started.
std::unique_ptr<ReceivingRun> openRun(int argc, char** argv);

// Ends the run after a failed read or write: nothing of it is kept (the unit is discarded); the
// reason is told; status 1.
[[noreturn]] void failRun(ReceivingRun& run, const platform::Status& status);

// The closing steps; ends the program.
[[noreturn]] void finishRun(ReceivingRun& run);

}  // namespace receiving
