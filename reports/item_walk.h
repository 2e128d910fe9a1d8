// The item master as the inventory reports read it: read-only, in the order of one of its two
// indexes, live records only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/item_master.h"
#include "common/item_record.h"
#include "storage/btree_index.h"
#include "storage/record_file.h"
#include "storage/transaction.h"

namespace reports {

enum class ItemOrder {
  kNone,     // an order letter other than C or S: no item is read
  kControl,  // "C" or "c": datafile.ndx
  kStock,    // "S" or "s": datafile.stx
};

// The order the first character of a command-line argument asks for.
ItemOrder itemOrder(std::string_view argument);

class ItemWalk {
 public:
  // Opens the item master for reading only: nothing is created, also when a file is missing; a
  // damaged one, or an index missing or empty beside live items, fails (storage::isDamaged).
  // REQUIRES: order is not kNone.
  static std::unique_ptr<ItemWalk> open(storage::DataDirectory& dir, ItemOrder order,
                                        platform::Status* status);

  // The next live record in index order; *done at the end. Deleted records are skipped; a
  // record that cannot be read, an index entry past the end or naming a record of another key
  // is an error, and so is a directory another program holds for longer than the wait. Items are read ahead in batches of kBatchItems, each
  // batch under one hold of the directory's lock: an item is never half another program's
  // change, and the lock is not held while the caller prints.
  platform::Status next(common::ItemRecord* item, bool* done);

 private:
  // Large enough that in stock-number order a batch's records lie close together in the file
  // of 100,000 items and are read in runs, not one read an item (about 4 MB of records a batch).
  static constexpr size_t kBatchItems = 16384;

  ItemWalk(storage::DataDirectory& dir, bool by_control) : dir_(dir), by_control_(by_control) {}
  platform::Status readBatch();

  storage::DataDirectory& dir_;
  std::vector<common::ItemRecord> batch_;
  size_t taken_ = 0;
  bool ended_ = false;
  bool by_control_;
  std::unique_ptr<common::ItemMaster> master_;
  bool started_ = false;
};

// Tells the user that the item master cannot be read ("\a\nCan't read the item master
// DATAFILE.DAT: <reason> "), waits for a key and ends the program with status 1.
[[noreturn]] void itemMasterUnreadable(const platform::Status& status);

}  // namespace reports
