// CSV export and import of the item master (itemedit --export FILE, --import FILE).
//
// The file has a header record naming the columns (the names of item_fields.h: control_number,
// description, ..., s1_on_hand, ..., s5_ytd_sales) and one record per item; texts are UTF-8,
// money decimal amounts ("1234.56"), dates YYYY-MM-DD (empty for no date).
//
// Export writes every live item in file order, all columns. Import takes the columns in any
// order; control_number is required, other columns may be left out: a new item then has 0 or an
// empty text there, an existing one keeps its value. A row whose control number is in the item
// master changes that item (bytes 54-55 of the record stay as they are), any other adds an item.
// The whole import is one unit of work: when any row is wrong, every wrong row is reported with
// its line and reason and nothing is written. So an export imported again into an empty item
// master gives back the same records, in the same order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/item_master.h"
#include "storage/transaction.h"
#include "toolkit/csv.h"

namespace itemedit {

// Writes the CSV file of every live item to `path` (replacing it whole, only once it is
// complete). *count receives the number of items written. A path with the ending of one of the
// suite's own files (".dat", ".ndx", ".nfo"...) is refused: a slip of the keyboard must not
// replace the item master. The items are read a block at a time and the file written as it
// goes: memory does not grow with the item master.
platform::Status exportItems(storage::DataDirectory& dir, common::ItemMaster& master,
                             const std::string& path, int* count);

struct ImportReport {
  static constexpr size_t kProblemsKept = 20;
  // The first kProblemsKept problems ("line 7: cost: more than two decimals (12.345)").
  std::vector<std::string> problems;
  size_t problem_count = 0;  // all of them
  int added = 0, updated = 0;
  bool unreadable = false;  // the file could not be read (the status says why)
  void problem(std::string text) {
    if (problems.size() < kProblemsKept) problems.push_back(std::move(text));
    ++problem_count;
  }
};

// Imports the CSV records `reader` gives, a row at a time into one unit of work (which spills
// to the journal beyond its memory budget as any other). Into an item master that holds no
// item the rows are read and checked on a second thread (it alone uses `reader` and adds the
// problems to *report until the call returns) while this one writes the records of the rows
// before them. Ok only when every row was taken and the unit committed; a failure to write
// comes back as the status, wrong rows as report->problems (status not ok either). A file that
// cannot be read, at its start or partway through, is report->unreadable with the read failure
// as the status, and all that is told: the problems of the rows before it go.
platform::Status importItems(storage::DataDirectory& dir, common::ItemMaster& master,
                             toolkit::CsvReader& reader, ImportReport* report);

}  // namespace itemedit
