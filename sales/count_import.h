// Counts from a file: a shelf count taken with a hand scanner or in a spreadsheet, loaded into a
// store's sales transaction file in one go (tillin STORE --counts FILE).
//
// The file is CSV (toolkit/csv.h: a byte order mark, CRLF or LF, quoted fields) with a header
// naming two columns, in either order: the item, as `control_number` (1 to 5 digits, zero-filled
// as the entry screen does) or as `stock_number` (as typed, at most 11 characters; the first live
// item of that stock number, as F4 finds it), and `count`, the stock counted on the shelf
// (0 to 32767). Each row is entered as if the count had been typed into the entry screen's new
// on hand field for that item (common/sales_count.h): a line the store's file holds for the item
// is updated, a new one is stored when its units sold are other than 0.
//
// All rows or none: the whole load is one unit of work, written only when every row was taken.
// A row is refused, with its line, for a control or stock number the item master does not hold,
// a count that is not a number from 0 to 32767 (or that would leave units sold outside the
// posting's range) and an item named a second time; a count above the stock on hand - what the
// entry screen asks about ("INVALID SALES") - is listed with its line and stops the load unless
// it was accepted beforehand (accept_above_on_hand).
#pragma once

#include <string>
#include <vector>

#include "common/sales_file.h"
#include "storage/transaction.h"
#include "toolkit/csv.h"

namespace tillin {

// Problems of one kind: the first kKept told in full, every one counted (a file of any length
// is loaded in memory of the order of its longest row).
struct ProblemList {
  static constexpr size_t kKept = 50;
  std::vector<std::string> first;  // "line 7: control number 00042 is not in the item master"
  size_t count = 0;

  void add(std::string problem) {
    if (first.size() < kKept) first.push_back(std::move(problem));
    ++count;
  }
  bool empty() const { return count == 0; }
  void clear() { *this = ProblemList{}; }
};

struct CountReport {
  ProblemList refused;
  ProblemList above;        // "line 9: 00042 Widget: count 12, 10 on hand"
  bool unreadable = false;  // the file could not be read (the status says why)
  int entered = 0;          // rows entered (all of them, once the load is written)
  int entered_above = 0;    // of them, counts above the stock on hand
};

// Loads the counts of the CSV file `reader` reads, a row at a time, into the sales file of
// `names` (made when missing) inside one unit of work of `dir`. Ok only when every row was
// entered and the unit committed; refused rows and unaccepted counts above the stock come back
// in *report with a status that is not ok, and nothing is written then.
platform::Status importCounts(storage::DataDirectory& dir, const common::SalesFileNames& names,
                              toolkit::CsvReader& reader, bool accept_above_on_hand,
                              CountReport* report);

}  // namespace tillin
