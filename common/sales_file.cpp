#include "common/sales_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/store_argument.h"
#include "platform/console.h"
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
  return toolkit::decimalValue(field.str());
}

template <size_t N>
void putCount(toolkit::FixedText<N>* field, int32_t value) {
  field->bytes.fill('\0');
  toolkit::rightJustify(toolkit::numberText(value), field->bytes.data(), sales_line::kCountField);
}

template <size_t N>
void putBlankCount(toolkit::FixedText<N>* field) {
  field->bytes.fill('\0');
  std::memset(field->bytes.data(), ' ', sales_line::kCountField - 1);
}

}  // namespace

SalesLine SalesLine::blank() {
  SalesLineBytes bytes;
  bytes.fill(' ');
  return decodeSalesLine(bytes.data());
}

int32_t SalesLine::previousOnHand() const { return countOf(previous_on_hand); }
int32_t SalesLine::newOnHand() const { return countOf(new_on_hand); }
int32_t SalesLine::unitsSold() const { return countOf(units_sold); }

std::string SalesLine::controlKey() const {
  return toolkit::fieldText(control.bytes.data(), sales_line::kControlKeyLength);
}

void encodeSalesLine(const SalesLine& line, uint8_t* out) {
  using namespace sales_line;
  storage::putI32(out + kUnitPrice, line.unit_price);
  line.control.copyTo(out + kControl);
  line.description.copyTo(out + kDescription);
  line.stock.copyTo(out + kStock);
  line.previous_on_hand.copyTo(out + kPreviousOnHand);
  line.new_on_hand.copyTo(out + kNewOnHand);
  line.units_sold.copyTo(out + kUnitsSold);
}

SalesLine decodeSalesLine(const uint8_t* in) {
  using namespace sales_line;
  SalesLine line;
  line.unit_price = storage::getI32(in + kUnitPrice);
  line.control.copyFrom(in + kControl);
  line.description.copyFrom(in + kDescription);
  line.stock.copyFrom(in + kStock);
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

Status removeSalesFiles(storage::DataDirectory& dir, const SalesFileNames& names) {
  Status status = Status::Ok();
  if (dir.exists(names.index)) status = dir.removeFile(names.index);
  if (status && dir.exists(names.records)) status = dir.removeFile(names.records);
  return status;
}

std::unique_ptr<SalesFile> SalesFile::open(storage::DataDirectory& dir, const SalesFileNames& names,
                                           bool create, Status* status) {
  std::unique_ptr<SalesFile> sales(new SalesFile(dir, names));
  *status = storage::inUnit(dir, [&] { return sales->openFiles(create); });
  if (!*status) return nullptr;
  return sales;
}

Status SalesFile::openFiles(bool create) {
  using platform::OpenMode;
  const uint64_t* generation = dir_.generationCounter();
  const bool fresh = !dir_.exists(names_.records);
  if (fresh && !create) {
    return Status::Error(names_.records + ": " + platform::systemError(ENOENT).message, ENOENT);
  }
  Status s;
  auto data = dir_.openFile(names_.records, fresh ? OpenMode::kCreate : OpenMode::kReadWrite, &s);
  if (!data) return s;
  records_ = fresh ? storage::RecordFile::create(std::move(data), names_.records, sales_line::kSize,
                                                 generation, &s)
                   : storage::RecordFile::open(std::move(data), names_.records, sales_line::kSize,
                                               generation, &s);
  if (!records_) return s;
  // A new record file gets a new index: an old one left alone would name lines it never had.
  auto index = dir_.openFile(names_.index, fresh ? OpenMode::kTruncate : OpenMode::kCreate, &s);
  if (!index) return s;
  index_ = storage::BtreeIndex::open(std::move(index), names_.index, sales_line::kControlKeyLength,
                                     generation, &s);
  bool in_step = false;
  // A damaged index (one that does not open, or fails on the walk) is made anew like a lost one.
  if (index_ && !(s = indexInStep(&in_step))) in_step = false;
  if (in_step) return Status::Ok();
  index_rebuilt_ = true;
  return rebuildIndex();
}

Status SalesFile::read(uint32_t n, SalesLine* line) {
  SalesLineBytes bytes;
  Status status = records_->read(n, bytes.data());
  if (status) *line = decodeSalesLine(bytes.data());
  return status;
}

Status SalesFile::rewrite(uint32_t n, const SalesLine& line) {
  SalesLineBytes bytes;
  encodeSalesLine(line, bytes.data());
  return records_->write(n, bytes.data());
}

Status SalesFile::add(const SalesLine& line, uint32_t* n) {
  *n = 0;
  uint32_t added = 0;
  Status status = storage::inUnit(dir_, [&] {
    Status s = find(line.controlKey(), &added);
    if (s && added != 0) return rewrite(added, line);
    SalesLineBytes bytes;
    encodeSalesLine(line, bytes.data());
    if (s) s = records_->add(bytes.data(), &added);
    if (s) s = index_->insert(line.controlKey(), added);
    return s;
  });
  if (status) *n = added;
  return status;
}

Status SalesFile::find(std::string_view control, uint32_t* n) {
  bool found = false;
  uint32_t record = 0;
  Status status = index_->search(control, &found, &record);
  *n = status && found ? record : 0;
  return status;
}

Status SalesFile::readAll(std::vector<SalesLine>* lines) {
  lines->clear();
  uint32_t count = 0;
  Status status = records_->recordCount(&count);
  if (!status) return status;
  auto file = dir_.openFile(names_.records, platform::OpenMode::kRead, &status);
  if (!file) return status;
  lines->reserve(count);
  std::vector<uint8_t> block;
  for (uint32_t first = 1; first <= count; first += kLinesPerBlock) {
    const uint32_t in_block = std::min(kLinesPerBlock, count - first + 1);
    block.resize(static_cast<size_t>(in_block) * sales_line::kSize);
    size_t got = 0;
    status = file->readAt(storage::kRecordHeaderSize + uint64_t{first - 1} * sales_line::kSize,
                          block.data(), block.size(), &got);
    if (status && got != block.size()) {
      status = Status::Error(names_.records + ": shorter than its header says", EIO);
    }
    if (!status) return status;
    for (uint32_t i = 0; i < in_block; ++i) {
      lines->push_back(decodeSalesLine(block.data() + size_t{i} * sales_line::kSize));
    }
  }
  return status;
}

Status SalesFile::indexOrder(std::vector<uint32_t>* numbers) {
  numbers->clear();
  uint32_t n = 0;
  Status status = index_->first(&n);
  for (; status && n != 0; status = index_->next(&n)) numbers->push_back(n);
  return status;
}

Status SalesFile::lineKeys(std::vector<std::pair<std::string, uint32_t>>* keys) {
  keys->clear();
  std::vector<SalesLine> lines;
  Status status = readAll(&lines);
  for (uint32_t n = 1; status && n <= lines.size(); ++n) {
    keys->emplace_back(lines[n - 1].controlKey(), n);
  }
  std::sort(keys->begin(), keys->end());
  return status;
}

Status SalesFile::indexInStep(bool* in_step) {
  *in_step = false;
  std::vector<std::pair<std::string, uint32_t>> wanted;
  Status status = lineKeys(&wanted);
  uint32_t n = 0;
  std::string key;
  if (status) status = index_->first(&n, &key);
  size_t i = 0;
  for (; status && n != 0; ++i) {
    if (i == wanted.size() || wanted[i] != std::make_pair(key, n)) return status;
    status = index_->next(&n, &key);
  }
  *in_step = status && i == wanted.size();
  return status;
}

Status SalesFile::rebuildIndex() {
  std::vector<std::pair<std::string, uint32_t>> keys;
  Status status = lineKeys(&keys);
  if (!status) return status;
  return storage::inUnit(dir_, [&] {
    Status s;
    index_.reset();
    auto file = dir_.openFile(names_.index, platform::OpenMode::kTruncate, &s);
    if (!file) return s;
    auto index = storage::BtreeIndex::create(
        std::move(file), names_.index, sales_line::kControlKeyLength, dir_.generationCounter(), &s);
    for (size_t i = 0; index && s && i < keys.size(); ++i) {
      s = index->insert(keys[i].first, keys[i].second);
    }
    index_ = std::move(index);
    return s;
  });
}

}  // namespace common
