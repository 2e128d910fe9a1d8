// The history extract's passes over the item master and the history files.
//
// The items go into the history in the order of the item master's stock-number index, as they
// always have: new history records are appended, and indexed, in that order, and the first
// problem met in that order is the one told. Reading each record where the walk names it would
// be one small read per item, all over the file; instead:
//   1. the index is walked and its entries put in record-number order;
//   2. the records are read in file order, a block at a time, each entry checked as a lookup
//      checks it, and what each live item brings its history record is put back into walk
//      order;
//   3. the history takes the items in walk order, up to the first entry that failed (the walk,
//      an entry naming a record past the end, a record holding another stock number, a read),
//      which is told after the items before it, as though they had been read one by one. Items
//      whose history records are found go a batch at a time (read together, written back
//      together); any other item ends the batch first, so the history changes in the same
//      order;
//   4. the control-number index is made from the sorted pairs of every item, bottom-up (the
//      file inserting them in order made), and left as it is when it comes out the same.
// Both reorderings put each entry straight into its place while all of them fit their budget
// and sort (storage::KeySort, spilling to its work file) beyond it, and the item master is
// closed before the history is written: the extract's memory does not grow with the item
// master.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/history_file.h"
#include "common/item_master.h"
#include "history/histxfer/transfer.h"
#include "platform/files.h"
#include "storage/transaction.h"

namespace histxfer {

// What the extract holds in memory at most for each of its sorts before it spills to the sort's
// work file (the walk's entries, what the items bring, the control-number pairs).
struct ExtractMemory {
  size_t walk = 8u << 20;
  size_t items = 16u << 20;
  size_t controls = 8u << 20;
};

class Extract {
 public:
  enum class Failure {
    kNone,
    kItemMaster,  // the item master could not be read, or its stock-number index is damaged
    kHistory,     // a history file could not be read or written
    kWork,        // a sort's work file failed
  };

  using Memory = ExtractMemory;

  Extract(storage::DataDirectory& dir, const TransferChoice& choice, Memory memory = {})
      : dir_(dir), choice_(choice), memory_(memory) {}

  // Every live item of `master` (closed once it is read) into `history`, and the history's
  // control-number index made anew. On a failure *failure says whose it is.
  platform::Status run(std::unique_ptr<common::ItemMaster> master, common::HistoryFile& history,
                       Failure* failure);

 private:
  storage::DataDirectory& dir_;
  const TransferChoice& choice_;
  Memory memory_;
};

}  // namespace histxfer
