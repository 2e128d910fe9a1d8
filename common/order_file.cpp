#include "common/order_file.h"

#include <algorithm>

#include "platform/files.h"
#include "storage/little_endian.h"
#include "storage/unit_scope.h"

namespace common {

using platform::OpenMode;
using platform::Status;

namespace {

constexpr char kPrefix[] = "p";
constexpr char kRecordsEnding[] = ".dat";
constexpr char kIndexEnding[] = ".ndx";

bool isLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string storeMarker(int store) { return "#" + std::to_string(store); }

}  // namespace

bool validOrderNumber(std::string_view number) {
  return !number.empty() && number.size() <= kOrderNumberMaxLength &&
         std::all_of(number.begin(), number.end(), isLetterOrDigit);
}

OrderNames orderNames(std::string_view number, int store) {
  const std::string display = kPrefix + std::string(number) + storeMarker(store);
  return {display, display + kIndexEnding, display + kRecordsEnding};
}

std::string orderFilePattern(int store) {
  return std::string(kPrefix) + "*" + storeMarker(store) + kRecordsEnding;
}

std::string orderNumberOf(std::string_view file_name, int store) {
  const std::string tail = storeMarker(store) + kRecordsEnding;
  if (file_name.size() <= tail.size() + 1 || lower(file_name.front()) != kPrefix[0]) return "";
  std::string_view end = file_name.substr(file_name.size() - tail.size());
  if (!std::equal(end.begin(), end.end(), tail.begin(),
                  [](char a, char b) { return lower(a) == lower(b); })) {
    return "";
  }
  std::string_view number = file_name.substr(1, file_name.size() - tail.size() - 1);
  return validOrderNumber(number) ? std::string(number) : "";
}

std::unique_ptr<OrderFile> OrderFile::open(storage::DataDirectory& dir, const OrderNames& names,
                                           Status* status) {
  std::unique_ptr<OrderFile> order(new OrderFile(dir, names));
  auto file = dir.openFile(names.records, OpenMode::kReadWrite, status);
  if (!file && dir.exists(names.records))
    file = dir.openFile(names.records, OpenMode::kRead, status);
  if (!file) return nullptr;
  order->records_ = storage::RecordFile::open(std::move(file), names.records, order_line::kSize,
                                              dir.generationCounter(), status);
  if (!order->records_) return nullptr;
  if (dir.exists(names.index)) {
    *status = order->openIndex(OpenMode::kCreate);
  } else {
    *status = storage::inUnit(dir, [&] { return order->rebuildIndex(); });
  }
  if (!*status) return nullptr;
  return order;
}

Status OrderFile::rebuildIndex() {
  Status status = openIndex(OpenMode::kTruncate);
  uint32_t count = 0;
  if (status) status = records_->recordCount(&count);
  for (uint32_t n = 1; status && n <= count; ++n) {
    OrderLine line;
    if (readLive(n, &line)) status = index_->insert(line.controlKey(), n);
  }
  return status;
}

std::unique_ptr<OrderFile> OrderFile::create(storage::DataDirectory& dir, const OrderNames& names,
                                             Status* status) {
  std::unique_ptr<OrderFile> order(new OrderFile(dir, names));
  *status = storage::inUnit(dir, [&] {
    Status made;
    auto file = dir.openFile(names.records, OpenMode::kCreateNew, &made);
    if (!file) return made;
    order->records_ = storage::RecordFile::create(std::move(file), names.records, order_line::kSize,
                                                  dir.generationCounter(), &made);
    if (!order->records_) return made;
    return order->openIndex(OpenMode::kTruncate);
  });
  if (!*status) return nullptr;
  return order;
}

Status OrderFile::openIndex(OpenMode mode) {
  Status status;
  auto file = dir_.openFile(names_.index, mode, &status);
  if (!file) return status;
  index_ =
      mode == OpenMode::kTruncate
          ? storage::BtreeIndex::create(std::move(file), names_.index,
                                        order_line::kControlKeyLength, dir_.generationCounter(),
                                        &status)
          : storage::BtreeIndex::open(std::move(file), names_.index, order_line::kControlKeyLength,
                                      dir_.generationCounter(), &status);
  return status;
}

Status OrderFile::removeFiles(storage::DataDirectory& dir, const OrderNames& names) {
  return storage::inUnit(dir, [&] {
    Status status = Status::Ok();
    if (dir.exists(names.index)) status = dir.removeFile(names.index);
    if (status) status = dir.removeFile(names.records);
    return status;
  });
}

Status OrderFile::read(uint32_t n, OrderLine* line) {
  OrderLineBytes bytes;
  Status status = records_->read(n, bytes.data());
  if (status) *line = decodeOrderLine(bytes.data());
  return status;
}

bool OrderFile::readLive(uint32_t n, OrderLine* line) { return read(n, line) && !line->deleted(); }

Status OrderFile::write(uint32_t n, const OrderLine& line) {
  OrderLine old;
  Status status = read(n, &old);
  if (!status) return status;
  const bool rekey = !old.deleted() && old.controlKey() != line.controlKey();
  return storage::inUnit(dir_, [&] {
    Status s = Status::Ok();
    if (rekey) s = index_->remove(old.controlKey(), n);
    if (s) s = records_->write(n, encodeOrderLine(line).data());
    if (s && rekey) s = index_->insert(line.controlKey(), n);
    return s;
  });
}

Status OrderFile::add(const OrderLine& line, uint32_t* n) {
  *n = 0;
  uint32_t added = 0;
  Status status = storage::inUnit(dir_, [&] {
    Status s = records_->add(encodeOrderLine(line).data(), &added);
    if (s) s = index_->insert(line.controlKey(), added);
    return s;
  });
  if (status) *n = added;
  return status;
}

Status OrderFile::remove(uint32_t n) {
  OrderLine old;
  Status status = read(n, &old);
  if (!status || old.deleted()) return status;
  bool indexed = false;
  status = index_->contains(old.controlKey(), n, &indexed);
  if (!status) return status;
  return storage::inUnit(dir_, [&] {
    Status s = records_->remove(n);
    if (s && indexed) s = index_->remove(old.controlKey(), n);
    return s;
  });
}

Status OrderFile::find(std::string_view control, uint32_t* n, OrderLine* line) {
  *n = 0;
  const std::string wanted = index_->keyText(control);
  bool found = false;
  uint32_t record = 0;
  Status status = index_->search(control, &found, &record);
  std::string at = wanted;
  // An entry can point at a deleted line when the index is out of step: look further.
  while (status && found && record != 0 && at == wanted) {
    if (readLive(record, line)) {
      *n = record;  // the index's cursor stays on it, for the entry screen's previous and next
      return status;
    }
    status = index_->next(&record, &at);
  }
  return status;
}

Status OrderFile::controlOrder(std::vector<uint32_t>* numbers) {
  numbers->clear();
  uint32_t n = 0;
  Status status = index_->first(&n);
  while (status && n != 0) {
    numbers->push_back(n);
    status = index_->next(&n);
  }
  return status;
}

Status OrderFile::linesInControlOrder(std::vector<NumberedLine>* lines) {
  lines->clear();
  std::vector<uint32_t> numbers;
  Status status = controlOrder(&numbers);
  if (!status) return status;
  for (uint32_t n : numbers) {
    NumberedLine l{n, {}};
    if (readLive(n, &l.line)) lines->push_back(l);
  }
  return status;
}

Status OrderFile::linesInFileOrder(std::vector<NumberedLine>* lines) {
  lines->clear();
  uint32_t count = 0;
  Status status = records_->recordCount(&count);
  if (!status) return status;
  // A file from elsewhere may say fewer records in its header than its size holds.
  auto file = dir_.openFile(names_.records, OpenMode::kRead, &status);
  if (!file) return status;
  uint8_t next[4] = {};
  size_t got = 0;
  if (status = file->readAt(storage::kRecordNextOffset, next, sizeof next, &got); !status) {
    return status;
  }
  const uint32_t header_next = got == sizeof next ? storage::getU32(next) : 0;
  count = std::min(count, header_next == 0 ? 0 : header_next - 1);
  for (uint32_t n = 1; n <= count; ++n) {
    NumberedLine l{n, {}};
    if (readLive(n, &l.line)) lines->push_back(l);
  }
  return status;
}

Status OrderFile::empty(bool* is_empty) {
  uint32_t n = 0;
  Status status = index_->first(&n);
  *is_empty = status && n == 0;
  return status;
}

}  // namespace common
