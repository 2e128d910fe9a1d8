// The sales transaction file of one store: the lines keyed in by tillin and posted by tillpost.
//
//   SLTRX#n.dat  record file of SalesLines (74 bytes), store n from 1 to 5
//   SLTRX#n.ndx  index, key length 5: control number (line bytes 4-8) -> record number
//
// SalesLine (74 bytes, little-endian):
//
// clang-format off
//   offset  size  field
//        0     4  unit price, money: the item's retail price when the line was made
//        4     6  control number: 5 characters and a zero byte; the key of the index
//       10    30  description, zero-terminated, copied from the item
//       40    12  stock number, zero-terminated, copied from the item
//       52     7  previous on hand: decimal text right-justified in 6 characters, zero byte
//       59     7  new on hand: the same, or the count as typed, or blank
//       66     8  units sold: decimal text right-justified in 6 characters, zero byte, one byte
//                 not used; or blank. Negative for returns
// clang-format on
//
// The numeric texts read as signed decimal numbers; blank reads as 0. A line is stored once, when
// its units sold are first other than 0, and rewritten in place afterwards; lines are never
// deleted one by one: the posting removes both files together. So no line is a deleted record,
// not even one whose unit price starts with the bytes FFh FFh of the deletion mark (655.35).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/large_memory.h"
#include "storage/btree_index.h"
#include "storage/indexed_file.h"
#include "storage/record_file.h"
#include "storage/transaction.h"
#include "toolkit/fixed_text.h"

namespace common {

namespace sales_line {
inline constexpr size_t kUnitPrice = 0, kControl = 4, kDescription = 10, kStock = 40,
                        kPreviousOnHand = 52, kNewOnHand = 59, kUnitsSold = 66;
inline constexpr size_t kSize = 74;
inline constexpr size_t kControlKeyLength = 5;
// Width of a count as stored: right-justified in 6 characters and a zero byte.
inline constexpr int kCountField = 7;
}  // namespace sales_line

static_assert(sales_line::kUnitsSold + 8 == sales_line::kSize);
static_assert(sales_line::kNewOnHand - sales_line::kPreviousOnHand == sales_line::kCountField);
static_assert(storage::kRecordHeaderSize + 2 * sales_line::kSize == 158);  // line 3

struct SalesLine {
  int32_t unit_price = 0;
  toolkit::FixedText<6> control_number;
  toolkit::FixedText<30> description;
  toolkit::FixedText<12> stock_number;
  toolkit::FixedText<7> previous_on_hand;
  toolkit::FixedText<7> new_on_hand;
  toolkit::FixedText<8> units_sold;

  // 74 blanks: the line of the entry screen before an item is chosen.
  static SalesLine blank();

  int32_t previousOnHand() const;
  int32_t newOnHand() const;
  int32_t unitsSold() const;  // blank reads as 0
  // The key of the index: the control number up to 5 characters.
  std::string controlKey() const;

  bool operator==(const SalesLine&) const = default;
};

using SalesLineBytes = std::array<uint8_t, sales_line::kSize>;
void encodeSalesLine(const SalesLine& line, uint8_t* out);  // 74 bytes
SalesLine decodeSalesLine(const uint8_t* in);

// A count as a line stores it: right-justified in 6 characters and a zero byte. REQUIRES: the
// value has at most 6 characters (-99999 to 999999).
void setCount(toolkit::FixedText<7>* field, int32_t value);
void setCount(toolkit::FixedText<8>* field, int32_t value);
// A count left blank: 6 blanks and zero bytes.
void clearCount(toolkit::FixedText<7>* field);
void clearCount(toolkit::FixedText<8>* field);

// File names of store n's sales transaction file.
inline constexpr const char* kSalesFilePattern = "SLTRX#*.dat";
struct SalesFileNames {
  int store = 0;        // 1 to 5
  std::string index;    // "SLTRX#n.ndx"
  std::string records;  // "SLTRX#n.dat"
};
// REQUIRES: store 1 to 5.
SalesFileNames salesFileNames(int store);

// The sales-file chooser: the store argument of the command line, "1" to "5" (blanks around it
// allowed), gives the store number and *names. Any other argument shows kNoSuchStore, waits for
// a key and gives 0 (the program ends without doing anything): it never becomes a file name.
inline constexpr char kNoSuchStore[] = "\a\nThe store must be a number from 1 to 5\n";
int chooseSalesFile(std::string_view store_argument, SalesFileNames* names);

// Removes both files of the store in the current unit of work: both go at its commit, or neither
// (a commit killed between the two removals is finished by the next open of the directory, so no
// record file outlives its index to be indexed and posted again). A missing index is not an
// error. Close every SalesFile on them first.
platform::Status removeSalesFiles(storage::DataDirectory& dir, const SalesFileNames& names);

// A sales transaction file as an indexed record file: no line is ever a deleted record. The
// layout the repair program walks.
const storage::FileLayout& salesLayout();

// How far SalesFile::open checks the index against the lines.
enum class SalesIndexCheck {
  // For sales entry, which reaches a line at a time through the index: the open costs the same
  // over any file (the record file's header against its size, the index present and not empty
  // beside lines, the first and the last line each under its entry); every lookup then checks
  // the line its entry names (inside the file, holding the key). A damaged or empty index is
  // damage (storage::isDamaged), and so is an index without the first or last line (one older
  // than the lines, or of another file), and an entry naming a line past the end or a line of
  // another item when a lookup meets it. An index that lacks the entry of a line between is not
  // seen here (the line's item looks new to the entry); the repair program's check names it, and
  // the next pass over every line makes it anew.
  kAtLookup,
  // For a pass over every line (the posting, a count load): the index is checked against every
  // line and made anew when it is damaged or out of step, as the repair program does, so that no
  // line is hidden from the pass.
  kEveryLine,
};

class SalesFile {
 public:
  // Opens the store's record file and index, in one unit of work (joining the caller's). `create`:
  // a missing record file is made (record length 74) with a new index. Otherwise a missing record
  // file fails with ENOENT in *status. A missing index beside lines is made anew from them (a
  // file copied without it); beyond that the index is checked as `check` says. A damaged record
  // file fails with storage::isDamaged.
  static std::unique_ptr<SalesFile> open(storage::DataDirectory& dir, const SalesFileNames& names,
                                         bool create, SalesIndexCheck check,
                                         platform::Status* status);

  storage::RecordStore& records() { return file_->records(); }
  storage::BtreeIndex& index() { return file_->index(0); }

  platform::Status read(uint32_t n, SalesLine* line);
  // Rewrites line n in place; the control number does not change (an error, nothing written,
  // when it would).
  platform::Status rewrite(uint32_t n, const SalesLine& line);
  // Adds the line and indexes it by its control number, in one unit of work. When a line of that
  // control number is stored already (another entry on the same store stored it meanwhile), that
  // line is rewritten instead: a control number is held at most once. *n is the line's number.
  platform::Status add(const SalesLine& line, uint32_t* n);
  // The line stored under this control number; *n 0 when there is none.
  platform::Status find(std::string_view control, uint32_t* n);
  // Every line in record order (line n at (*lines)[n - 1]), read in large blocks: for the passes
  // over the whole file.
  platform::Status readAll(platform::LargeVector<SalesLine>* lines);
  // The record numbers of the index, in its order.
  platform::Status indexOrder(std::vector<uint32_t>* numbers);
  // readAll, and the record numbers in the order of the index (as indexOrder gives them). After
  // an open that checked every line, with no line added and no other program's commit since,
  // the index holds exactly the lines' entries in their order (control number, then line
  // number): that order is taken from the lines, not walked.
  platform::Status readInIndexOrder(platform::LargeVector<SalesLine>* lines,
                                    std::vector<uint32_t>* order);

  // True when the index holds exactly one entry for every line, under the line's control number,
  // and nothing else.
  platform::Status indexInStep(bool* in_step);
  // True when open() had to make the index anew.
  bool indexRebuilt() const { return file_->indexRemade(); }

 private:
  explicit SalesFile(std::unique_ptr<storage::IndexedFile> file) : file_(std::move(file)) {}

  std::unique_ptr<storage::IndexedFile> file_;
  // Set by an open that checked every line: the directory's generation then.
  bool every_line_checked_ = false;
  uint64_t checked_generation_ = 0;
};

}  // namespace common
