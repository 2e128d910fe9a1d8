// The sales history of one store (or of the five stores combined): a data file of history
// records and its two indexes, in the directory "history" of the vendor directory.
//
//   history/hist#<store>.dat   record count, then HistoryRecords
//   history/hist#<store>.ndx   index, key length 5: control number -> history record number
//   history/hist#<store>.stx   index, key length 12: stock number -> history record number
//
// <store> is the store argument of the history programs: "1" to "5", or "ALL" for the combined
// history. The .stx gains one entry when a record is made and ties the record to its stock number
// for good; the .ndx holds the items that were live in the item master at the last transfer and
// is made anew by every transfer. The graph settings file (first_year) is in graph_settings.h.
//
// History data file (little-endian, no header of the record-file kind):
//
// clang-format off
//   offset              size   field
//        0                 4   record_count: signed, number of the last record written (0: none)
//        4 + (n - 1) 190   190   HistoryRecord number n (n = 1 .. record_count)
//
// HistoryRecord (190 bytes):
//
//   offset  size  field
//        0    30  description, zero-terminated (at most 29 characters)
//       30    12  vendor name, zero-terminated
//       42    12  stock number, zero-terminated: the key of the .stx
//       54     4  cost, money, at the last transfer
//       58     4  retail price, money, at the last transfer
//       62     2  stock on hand, unsigned
//       64     2  reorder point (minimum stock), unsigned
//       66     2  stock level (maximum stock), unsigned
//       68     2  quantity on order, unsigned
//       70   120  unit sales: 5 year slots x 12 months of 16 bits, slot by slot; the element of
//                 slot k (1-5) and month m (1-12) is (k - 1) x 12 + (m - 1), at 70 + 2 x element
// clang-format on
//
// Slot k stands for the calendar year first_year + k - 1. The writer stores the unit sales
// unsigned and they wrap modulo 65536; the listing shows them unsigned, the graph reads them as
// signed 16-bit numbers. For a single store the stock figures are that store's, for the combined
// history the sums over the five stores.
//
// All files are reached through the vendor directory's DataDirectory: the readers see only what
// was committed (or what their own unit holds), and the writer's changes are one unit of work.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/graph_settings.h"
#include "platform/files.h"
#include "storage/btree_index.h"
#include "storage/indexed_file.h"
#include "storage/transaction.h"
#include "toolkit/fixed_text.h"

namespace common {

namespace history_record {
inline constexpr size_t kDescription = 0, kVendor = 30, kStock = 42, kCost = 54, kRetail = 58,
                        kOnHand = 62, kReorderPoint = 64, kStockLevel = 66, kOnOrder = 68,
                        kUnitSales = 70;
inline constexpr int kYearSlots = 5;
inline constexpr int kMonths = 12;
inline constexpr size_t kElements = kYearSlots * kMonths;
inline constexpr size_t kSize = 190;
inline constexpr size_t kCountSize = 4;           // record_count at the start of the data file
inline constexpr uint32_t kControlKeyLength = 5;  // key of the .ndx
inline constexpr uint32_t kStockKeyLength = 12;   // key of the .stx: bytes 42-53

// The unit sales element of year slot `slot` (1-5) and month `month` (1-12).
constexpr size_t element(int slot, int month) {
  return static_cast<size_t>((slot - 1) * kMonths + (month - 1));
}
// Where record n (from 1) starts in the data file.
constexpr uint64_t offset(uint32_t n) { return kCountSize + uint64_t{n - 1} * kSize; }
}  // namespace history_record

static_assert(history_record::kUnitSales + 2 * history_record::kElements == history_record::kSize);
static_assert(history_record::kStock + history_record::kStockKeyLength == history_record::kCost);
static_assert(history_record::offset(1) == 4 && history_record::offset(2) == 194);
static_assert(history_record::element(2, 3) == 14);  // March of the second year

struct HistoryRecord {
  toolkit::FixedText<30> description;
  toolkit::FixedText<12> vendor_name;
  toolkit::FixedText<12> stock_number;
  int32_t cost = 0;
  int32_t retail_price = 0;
  uint16_t on_hand = 0;
  uint16_t reorder_point = 0;
  uint16_t stock_level = 0;
  uint16_t on_order = 0;
  std::array<uint16_t, history_record::kElements> unit_sales{};

  // Unit sales of year slot `slot` (1-5) and month `month` (1-12), as stored.
  uint16_t& sales(int slot, int month) { return unit_sales[history_record::element(slot, month)]; }
  uint16_t sales(int slot, int month) const {
    return unit_sales[history_record::element(slot, month)];
  }
  // The same element as the graph and the statistics read it: a signed 16-bit number.
  int16_t signedSales(int slot, int month) const {
    return static_cast<int16_t>(sales(slot, month));
  }
  // The key of the .stx: the stock number up to its zero byte.
  std::string stockKey() const { return stock_number.str(); }

  bool operator==(const HistoryRecord&) const = default;
};

using HistoryBytes = std::array<uint8_t, history_record::kSize>;

void encodeHistory(const HistoryRecord& record, uint8_t* out);  // 190 bytes
HistoryBytes encodeHistory(const HistoryRecord& record);
HistoryRecord decodeHistory(const uint8_t* in);

// The directory of the history files, below the vendor directory.
inline constexpr const char* kHistoryDirName = "history";
// The wildcard that finds every store's history record file there.
inline constexpr const char* kHistoryFilePattern = "hist#*.dat";

// True for the store arguments the history programs accept: exactly "1" to "5" or "ALL". The
// argument becomes part of the file names, so nothing else is let through.
bool isHistoryStore(std::string_view store);

// The store argument of "1" to "5" as a number; 0 for "ALL".
int historyStoreNumber(std::string_view store);

// The three file names of a store argument, relative to the vendor directory. REQUIRES:
// isHistoryStore(store).
struct HistoryNames {
  std::string data;           // "history/hist#<store>.dat"
  std::string control_index;  // "history/hist#<store>.ndx"
  std::string stock_index;    // "history/hist#<store>.stx"
};
HistoryNames historyNames(std::string_view store);

// The history files as an indexed record file: a counted file of HistoryRecords, its .ndx kept
// by the transfer from the item master (missing reads as empty, and empty is no damage), its
// .stx keyed by the records' stock numbers (a lost one is damage: a transfer would make every
// item's record again).
const storage::FileLayout& historyLayout();

// One store's history files, open for reading or for a transfer.
class HistoryFile {
 public:
  // For the readers (histlist, histgraf): the data file read-only and the control-number index.
  // Null when the data file cannot be opened, *missing telling whether it does not exist (the
  // "transfer data first" case) or failed otherwise (*status; a damaged file with
  // storage::isDamaged). A missing control-number index is an empty one; nothing is created. The
  // stock-number index is not opened.
  static std::unique_ptr<HistoryFile> openForReading(storage::DataDirectory& dir,
                                                     std::string_view store, bool* missing,
                                                     platform::Status* status);

  // What the writer's open does with the control-number index: empties it, or leaves it as it
  // is for a writer that makes it anew at the end (buildControlIndex or clearControlIndex).
  enum class ControlIndexAtOpen { kEmptied, kKept };

  // For the writer (histxfer), inside the caller's unit of work: makes the directory "history"
  // when it is missing, opens the data file (a missing one is created with count 0) and the
  // stock-number index, and empties the control-number index (unless kept). Fails, changing nothing of the
  // files, when they are damaged: the count not fitting the size, a record cut short, the
  // stock-number index missing, empty or damaged beside records.
  static std::unique_ptr<HistoryFile> openForTransfer(
      storage::DataDirectory& dir, std::string_view store, platform::Status* status,
      ControlIndexAtOpen control_index = ControlIndexAtOpen::kEmptied);

  ~HistoryFile();
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

  const HistoryNames& names() const { return names_; }
  // record_count as read at the open, or as raised by append().
  uint32_t recordCount() const { return count_; }

  // Reads record n: an error (never a partly filled record) when n is not 1 to recordCount()
  // or the file ends inside the record.
  platform::Status read(uint32_t n, HistoryRecord* record);
  // Reads records `numbers` (of a walk of the index) into *records, in the order given; those
  // near each other in the file are read together. Fails as read() of the first number that
  // fails would, without telling which: a caller that must know reads them one by one.
  platform::Status readMany(const std::vector<uint32_t>& numbers,
                            std::vector<HistoryRecord>* records);
  // Writer only. Rewrites record n (1 to recordCount()); the stock-number index follows.
  platform::Status write(uint32_t n, const HistoryRecord& record);
  // Writer only. Rewrites records `numbers` (none twice), which readMany gave as `before`, with
  // `records`: those keeping their stock number as they are, neighbours with one write (not a
  // read of each first, as write() makes); any other as write() writes it. In the order given;
  // the first that fails is the error.
  platform::Status rewriteMany(const std::vector<uint32_t>& numbers,
                               const std::vector<HistoryRecord>& before,
                               const std::vector<HistoryRecord>& records);
  // Writer only. Writes the record as number recordCount() + 1, counts it in the file and puts
  // its stock number in the stock-number index.
  platform::Status append(const HistoryRecord& record, uint32_t* n);

  // Control numbers -> history record numbers, walked in key order by the readers.
  storage::BtreeIndex& byControl() { return file_->index(kControlIndex); }
  // Writer only. Makes the control-number index anew from entries in index order, each page
  // written once: the file inserting them in that order into the emptied index makes (nothing is
  // written when the file holds that already).
  platform::Status buildControlIndex(storage::IndexedFile::EntrySource& source) {
    return file_->buildOwned(kControlIndex, source);
  }
  // Writer only. Empties the control-number index.
  platform::Status clearControlIndex() { return file_->clear(kControlIndex); }
  // Stock numbers -> history record numbers. Writer only (null for a reader).
  storage::BtreeIndex* byStock() { return writer_ ? &file_->index(kStockIndex) : nullptr; }

  static constexpr size_t kControlIndex = 0, kStockIndex = 1;

 private:
  explicit HistoryFile(std::string_view store);

  HistoryNames names_;
  std::unique_ptr<storage::IndexedFile> file_;
  uint32_t count_ = 0;
  bool writer_ = false;
};

}  // namespace common
