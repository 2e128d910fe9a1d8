// Purchase order files: one purchase order of one store is two files in the vendor directory.
//
//   p<number>#<n>.dat   record file of OrderLines (83 bytes, see order_line.h)
//   p<number>#<n>.ndx   index, key length 5: control number (line bytes 0-4) -> record number
//
// <number> is the order number the user typed, 1 to 6 letters or digits, and <n> the store (1 to
// 5). The order's display name, shown on every screen and report, is p<number>#<n>. Nothing but
// letters and digits is accepted: the number becomes part of a file name, so a typed "/" or ".."
// could otherwise name a file outside the vendor directory.
//
// An order holds at most one line per control number (the entry screen adds a line only after a
// search of the index failed). Readers walk the order in control-number order through the index,
// skipping deleted lines (a line that cannot be read stops them); the printing in stock-number order reads
// the record file in file order instead, taking record k only while k is below the header's
// value at offset 4.
//
// The files are reached through the vendor directory's storage::DataDirectory. A change that
// touches the record file and the index together (add, remove) is one unit of work (nested in
// the caller's unit when one is open).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/order_line.h"
#include "storage/btree_index.h"
#include "storage/indexed_file.h"
#include "storage/transaction.h"

namespace common {

inline constexpr size_t kOrderNumberMaxLength = 6;
// Each of the three names is at most 13 characters.
inline constexpr size_t kOrderNameMaxLength = 13;
// What the selection dialog says when it refuses a typed order number.
inline constexpr char kOrderNumberRule[] =
    "A purchase order number is 1 to 6 letters or digits (no blanks or other signs)";

// The three names of a purchase order.
struct OrderNames {
  std::string display;  // p<number>#<n>
  std::string index;    // p<number>#<n>.ndx
  std::string records;  // p<number>#<n>.dat

  bool operator==(const OrderNames&) const = default;
};

// True for 1 to 6 ASCII letters or digits.
bool validOrderNumber(std::string_view number);

// The names of order `number` of store `store`. REQUIRES: validOrderNumber(number), store 1-5.
OrderNames orderNames(std::string_view number, int store);

// The wildcard that finds the record files of every store's orders.
inline constexpr const char* kAllOrderFilesPattern = "p*#*.dat";

// The wildcard that finds the record files of store `store`'s orders ("p*#3.dat"); each of them
// carries the store marker "#3." in its name.
std::string orderFilePattern(int store);

// The order number of record file `file_name` when it is the record file of one of store
// `store`'s orders ("p1001#3.dat" -> "1001", case ignored); empty otherwise.
std::string orderNumberOf(std::string_view file_name, int store);

// A live line and its record number.
struct NumberedLine {
  uint32_t number = 0;
  OrderLine line;
};

// A purchase order as an indexed record file. A lost index is made anew from the lines (an order
// copied without it); an empty index beside live lines, or a damaged one, is damage.
const storage::FileLayout& orderLayout();

class OrderFile {
 public:
  // Opens an existing order: the record file must exist (it is opened read-only when it cannot
  // be written); a missing index is made from the live lines (one unit of work), as for an order
  // copied without it. A damaged order fails with storage::isDamaged.
  static std::unique_ptr<OrderFile> open(storage::DataDirectory& dir, const OrderNames& names,
                                         platform::Status* status);
  // Makes a new, empty order (both files, one unit of work); fails when its record file exists.
  static std::unique_ptr<OrderFile> create(storage::DataDirectory& dir, const OrderNames& names,
                                           platform::Status* status);
  // Removes both files of the order, the index first (inside the caller's unit when one is
  // open, at its commit). Close the order's OrderFile first: its handles fail from then on.
  static platform::Status removeFiles(storage::DataDirectory& dir, const OrderNames& names);

  const OrderNames& names() const { return names_; }
  storage::RecordStore& records() { return file_->records(); }
  // The index; its cursor serves the entry screen's previous and next.
  storage::BtreeIndex& index() { return file_->index(0); }

  // Record n, deleted or not.
  platform::Status read(uint32_t n, OrderLine* line);
  // Reads record n; *live false for a deleted line. A line that cannot be read is an error,
  // never a deleted one.
  platform::Status readLive(uint32_t n, OrderLine* line, bool* live);
  // Reads the line an index entry names, checked against the entry's key (a line of another
  // control number, or past the end, is damage); *live false for a deleted line.
  platform::Status readEntry(const storage::IndexEntry& entry, OrderLine* line, bool* live);
  // The lines that entries of a walk of the index name (controlOrder), read together (runs of
  // the file, not a read a line) and checked as readEntry checks each: (*lines)[k] and (*live)[k]
  // for entries[k]. The first entry that fails the checks, in walk order, is the error.
  platform::Status readEntries(const std::vector<storage::IndexEntry>& entries,
                               std::vector<OrderLine>* lines, std::vector<bool>* live);
  // Rewrites line n in place; the index follows when its control number changed.
  platform::Status write(uint32_t n, const OrderLine& line);
  // Appends a line and puts its control number in the index.
  platform::Status add(const OrderLine& line, uint32_t* n);
  // Deletes line n and takes its control number out of the index.
  platform::Status remove(uint32_t n);

  // The record number of the live line with this control number; 0 when there is none.
  platform::Status find(std::string_view control, uint32_t* n, OrderLine* line);
  // The entries of the index in control-number order (deleted lines included: read each with
  // readEntry). Taken whole first, so the caller may remove lines while going through them.
  platform::Status controlOrder(std::vector<storage::IndexEntry>* entries);
  // The live lines in control-number order.
  platform::Status linesInControlOrder(std::vector<NumberedLine>* lines);
  // The same as records of order_line::kSize bytes one after another, for a caller that takes
  // one line at a time (a printout of 32,767 lines holds the records alone, not their lines
  // too).
  platform::Status recordsInControlOrder(std::vector<uint8_t>* records);
  // The live lines in file order, record k only while k is below the header's value at offset 4.
  platform::Status linesInFileOrder(std::vector<NumberedLine>* lines);
  // True when the index holds no entry.
  platform::Status empty(bool* is_empty);

 private:
  // The index entries in control-number order and the records they name (readFoundMany), as
  // one committed state.
  platform::Status readControlOrder(std::vector<storage::IndexEntry>* entries,
                                    std::vector<uint8_t>* records, std::vector<bool>* live);

  OrderFile(OrderNames names, std::unique_ptr<storage::IndexedFile> file)
      : names_(std::move(names)), file_(std::move(file)) {}

  OrderNames names_;
  std::unique_ptr<storage::IndexedFile> file_;
};

}  // namespace common
