/*
 * Converts sales lines between their 74 record bytes and separate fields, and keeps a store's
 * record file and index working as one. SalesFile wraps an IndexedFile: open decides how far the
 * index is checked, and later calls reach lines by number or through the index. What open learned
 * is kept as a flag and a directory generation, which readInIndexOrder uses to decide whether it
 * may derive the index order from the lines or must walk the index.
 */
#include "common/sales_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/store_argument.h"
#include "platform/console.h"
#include "storage/damaged_file.h"
#include "storage/little_endian.h"
#include "storage/unit_scope.h"
#include "toolkit/console_kit.h"
#include "toolkit/text_values.h"

namespace common {

namespace {

using platform::Status;

constexpr char kNamePrefix[] = "SLTRX#";
// Lines read at a time by readAll (about 1 MiB).
constexpr uint32_t kLinesPerBlock = (1 << 20) / sales_line::kSize;

template <size_t N>
int32_t countOf(const toolkit::FixedText<N>& field) {
  return toolkit::decimalValue(field.view());
}

template <size_t N>
void putCount(toolkit::FixedText<N>* field, int32_t value) {
  // Clears the whole field first: units sold has 8 bytes, one more than rightJustify is given, and
  // its last byte would otherwise keep an old value.
  field->bytes.fill('\0');
  toolkit::rightJustify(toolkit::numberText(value), field->bytes.data(), sales_line::kCountField);
}

template <size_t N>
void putBlankCount(toolkit::FixedText<N>* field) {
  field->bytes.fill('\0');
  // Six blanks, with the zero bytes from the fill after them: one in a 7-byte field, two in an
  // 8-byte one.
  std::memset(field->bytes.data(), ' ', sales_line::kCountField - 1);
}

}  // namespace

SalesLine SalesLine::blank() {
  SalesLineBytes bytes;
  // The blanks cover the unit price as well, which decodes as 20202020h (538976288) and not as 0.
  // A line made from this one needs its price set, as lineForItem does.
  bytes.fill(' ');
  return decodeSalesLine(bytes.data());
}

int32_t SalesLine::previousOnHand() const { return countOf(previous_on_hand); }
int32_t SalesLine::newOnHand() const { return countOf(new_on_hand); }
int32_t SalesLine::unitsSold() const { return countOf(units_sold); }

// The same 5 bytes that salesLayout names as the index key; add looks a line up by this text, so
// the two must agree.
std::string SalesLine::controlKey() const {
  return toolkit::fieldText(control_number.bytes.data(), sales_line::kControlKeyLength);
}

void encodeSalesLine(const SalesLine& line, uint8_t* out) {
  using namespace sales_line;
  storage::putI32(out + kUnitPrice, line.unit_price);
  line.control_number.copyTo(out + kControl);
  line.description.copyTo(out + kDescription);
  line.stock_number.copyTo(out + kStock);
  line.previous_on_hand.copyTo(out + kPreviousOnHand);
  line.new_on_hand.copyTo(out + kNewOnHand);
  line.units_sold.copyTo(out + kUnitsSold);
}

SalesLine decodeSalesLine(const uint8_t* in) {
  using namespace sales_line;
  SalesLine line;
  line.unit_price = storage::getI32(in + kUnitPrice);
  line.control_number.copyFrom(in + kControl);
  line.description.copyFrom(in + kDescription);
  line.stock_number.copyFrom(in + kStock);
  line.previous_on_hand.copyFrom(in + kPreviousOnHand);
  line.new_on_hand.copyFrom(in + kNewOnHand);
  line.units_sold.copyFrom(in + kUnitsSold);
  return line;
}

void setCount(toolkit::FixedText<7>* field, int32_t value) { putCount(field, value); }
void setCount(toolkit::FixedText<8>* field, int32_t value) { putCount(field, value); }
void clearCount(toolkit::FixedText<7>* field) { putBlankCount(field); }
void clearCount(toolkit::FixedText<8>* field) { putBlankCount(field); }

SalesFileNames salesFileNames(int store) {
  const std::string stem = kNamePrefix + std::to_string(store);
  return {store, stem + ".ndx", stem + ".dat"};
}

// On a refused argument *names is left as it was, so the caller must test for 0 before using it.
int chooseSalesFile(std::string_view store_argument, SalesFileNames* names) {
  const int store = storeFromArgument(store_argument);
  if (store == 0) {
    platform::conWrite(kNoSuchStore);
    toolkit::pause();
    return 0;
  }
  *names = salesFileNames(store);
  return store;
}

const storage::FileLayout& salesLayout() {
  static const storage::FileLayout layout{storage::RecordHeader::kRecordFile,
                                          sales_line::kSize,
                                          false,
                                          {{"ndx", sales_line::kControl,
                                            sales_line::kControlKeyLength,
                                            storage::LostIndex::kRemadeWhenOutOfStep}}};
  return layout;
}

namespace {

// The layout as an open with this check sees it: checked at the lookups, a lost index is still
// made anew from the lines, a damaged or empty one is damage.
const storage::FileLayout& checkedLayout(SalesIndexCheck check) {
  // Changes a copy, so the shared salesLayout keeps its own rule for a lost index. Both layouts
  // are static because callers receive references to them.
  static const storage::FileLayout at_lookup = [] {
    storage::FileLayout layout = salesLayout();
    layout.indexes[0].lost = storage::LostIndex::kRemade;
    return layout;
  }();
  return check == SalesIndexCheck::kAtLookup ? at_lookup : salesLayout();
}

// The first and the last line each under its own entry: an index older than the lines (the last
// lines not in it), or one of another file, is told at the open in a few page reads.
Status endsIndexed(storage::IndexedFile& file) {
  uint32_t count = 0;
  Status status = file.recordCount(&count);
  SalesLineBytes bytes;
  // An empty file stops at n = 1 > count 0 and passes; a file of one line checks that line twice.
  // The status is tested first because count means nothing when recordCount failed.
  for (const uint32_t n : {uint32_t{1}, count}) {
    if (!status || n == 0 || n > count) break;
    if (!(status = file.read(n, bytes.data()))) break;
    bool present = false;
    // Asks for the key together with the line number, so an entry for the same control number that
    // names another line does not count.
    if (!(status = file.index(0).contains(file.keyOf(0, bytes.data()), n, &present))) break;
    if (!present) {
      return storage::damagedFile(file.indexFileName(0), "the index is out of step with " +
                                                             file.name() + " (line " +
                                                             std::to_string(n) + " is not in it)");
    }
  }
  return status;
}

}  // namespace

Status removeSalesFiles(storage::DataDirectory& dir, const SalesFileNames& names) {
  return storage::IndexedFile::removeFiles(dir, salesLayout(), names.records);
}

std::unique_ptr<SalesFile> SalesFile::open(storage::DataDirectory& dir, const SalesFileNames& names,
                                           bool create, SalesIndexCheck check, Status* status) {
  std::unique_ptr<storage::IndexedFile> file;
  *status = storage::inUnit(dir, [&] {
    Status s;
    using Access = storage::IndexedFile::Access;
    file = storage::IndexedFile::open(dir, checkedLayout(check), names.records,
                                      create ? Access::kCreate : Access::kWrite, &s);
    // Runs inside the same unit as the open, so the ends are compared with the files as they were
    // opened. The every-line check has no need of it, having covered these two lines already.
    if (s && check == SalesIndexCheck::kAtLookup) s = endsIndexed(*file);
    return s;
  });
  // The file is handed out only when the whole unit succeeded; one that opened but failed the
  // check of its ends is dropped here.
  if (!*status || !file) return nullptr;
  std::unique_ptr<SalesFile> sales(new SalesFile(std::move(file)));
  sales->every_line_checked_ = check == SalesIndexCheck::kEveryLine;
  // Remembered for readInIndexOrder: once the directory's generation differs from this, the check
  // made at the open no longer vouches for the index.
  sales->checked_generation_ = dir.generation();
  return sales;
}

Status SalesFile::read(uint32_t n, SalesLine* line) {
  SalesLineBytes bytes;
  Status status = file_->read(n, bytes.data());
  // On a failed read *line keeps its former content.
  if (status) *line = decodeSalesLine(bytes.data());
  return status;
}

Status SalesFile::rewrite(uint32_t n, const SalesLine& line) {
  SalesLineBytes bytes;
  encodeSalesLine(line, bytes.data());
  // Keys stay as they are, so the index order does not change and every_line_checked_ may remain
  // set.
  return file_->writeKeepingKeys(n, bytes.data());
}

Status SalesFile::add(const SalesLine& line, uint32_t* n) {
  *n = 0;
  // Cleared before anything is tried, so it stays false even when the add fails or ends as a
  // rewrite. The cost is only that readInIndexOrder walks the index from then on.
  every_line_checked_ = false;
  uint32_t added = 0;
  Status status = storage::inUnit(file_->dir(), [&] {
    // Lookup and write share one unit, so the answer still holds when the line is written. The
    // number goes to a local first: *n stays 0 unless the unit as a whole succeeds.
    Status s = find(line.controlKey(), &added);
    if (s && added != 0) return rewrite(added, line);
    SalesLineBytes bytes;
    encodeSalesLine(line, bytes.data());
    if (s) s = file_->add(bytes.data(), &added);
    return s;
  });
  if (status) *n = added;
  return status;
}

Status SalesFile::find(std::string_view control, uint32_t* n) {
  SalesLineBytes bytes;
  // The record's bytes are needed for the call only; the caller gets just the line number and uses
  // read for the content.
  return file_->find(0, control, n, bytes.data());
}

Status SalesFile::readAll(platform::LargeVector<SalesLine>* lines) {
  lines->clear();
  uint32_t count = 0;
  Status status = file_->recordCount(&count);
  if (!status) return status;
  lines->reserve(count);
  platform::LargeBytes block;
  for (uint32_t first = 1; first <= count; first += kLinesPerBlock) {
    const uint32_t in_block = std::min(kLinesPerBlock, count - first + 1);
    block.resize(static_cast<size_t>(in_block) * sales_line::kSize);
    if (!(status = file_->records().readMany(first, in_block, block.data()))) return status;
    for (uint32_t i = 0; i < in_block; ++i) {
      lines->push_back(decodeSalesLine(block.data() + size_t{i} * sales_line::kSize));
    }
  }
  return status;
}

Status SalesFile::indexOrder(std::vector<uint32_t>* numbers) {
  numbers->clear();
  // A walk of the index, its keys not made.
  return file_->index(0).forEach([&](uint32_t n, std::string_view) {
    if (n == 0) return false;  // as a walk by next() would end there
    numbers->push_back(n);
    return true;
  });
}

Status SalesFile::readInIndexOrder(platform::LargeVector<SalesLine>* lines,
                                   std::vector<uint32_t>* order) {
  order->clear();
  Status status = readAll(lines);
  if (!status) return status;
  if (!every_line_checked_ || file_->dir().generation() != checked_generation_) {
    return indexOrder(order);
  }
  order->resize(lines->size());
  // Starts from line order, 1 to the number of lines; the values are record numbers, hence the - 1
  // wherever they index *lines.
  for (uint32_t n = 1; n <= order->size(); ++n) (*order)[n - 1] = n;
  const auto before = [&](uint32_t a, uint32_t b) {
    const std::string_view key_a = (*lines)[a - 1].control_number.view().substr(
        0, sales_line::kControlKeyLength);
    const std::string_view key_b = (*lines)[b - 1].control_number.view().substr(
        0, sales_line::kControlKeyLength);
    return key_a < key_b;
  };
  // Lines keyed in control-number order need no sort; equal numbers stay in line order.
  if (!std::is_sorted(order->begin(), order->end(), before)) {
    std::stable_sort(order->begin(), order->end(), before);
  }
  return status;
}

Status SalesFile::indexInStep(bool* in_step) { return file_->inStep(0, in_step); }

}  // namespace common
