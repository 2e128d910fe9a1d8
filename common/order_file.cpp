#include "common/order_file.h"

#include <algorithm>
#include <cstring>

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

const storage::FileLayout& orderLayout() {
  static const storage::FileLayout layout{
      storage::RecordHeader::kRecordFile,
      order_line::kSize,
      true,
      {{"ndx", order_line::kControl, order_line::kControlKeyLength, storage::LostIndex::kRemade}}};
  return layout;
}

std::unique_ptr<OrderFile> OrderFile::open(storage::DataDirectory& dir, const OrderNames& names,
                                           Status* status) {
  auto file = storage::IndexedFile::open(dir, orderLayout(), names.records,
                                         storage::IndexedFile::Access::kWrite, status);
  if (!file) return nullptr;
  return std::unique_ptr<OrderFile>(new OrderFile(names, std::move(file)));
}

std::unique_ptr<OrderFile> OrderFile::create(storage::DataDirectory& dir, const OrderNames& names,
                                             Status* status) {
  auto file = storage::IndexedFile::create(dir, orderLayout(), names.records, true, status);
  if (!file) return nullptr;
  return std::unique_ptr<OrderFile>(new OrderFile(names, std::move(file)));
}

Status OrderFile::removeFiles(storage::DataDirectory& dir, const OrderNames& names) {
  return storage::IndexedFile::removeFiles(dir, orderLayout(), names.records);
}

Status OrderFile::read(uint32_t n, OrderLine* line) {
  OrderLineBytes bytes;
  Status status = file_->read(n, bytes.data());
  if (status) *line = decodeOrderLine(bytes.data());
  return status;
}

Status OrderFile::readLive(uint32_t n, OrderLine* line, bool* live) {
  Status status = read(n, line);
  *live = status && !line->deleted();
  return status;
}

Status OrderFile::readEntry(const storage::IndexEntry& entry, OrderLine* line, bool* live) {
  OrderLineBytes bytes;
  Status status = file_->readFound(0, entry.first, entry.second, bytes.data(), live);
  if (status) *line = decodeOrderLine(bytes.data());
  return status;
}

Status OrderFile::readEntries(const std::vector<storage::IndexEntry>& entries,
                              std::vector<OrderLine>* lines, std::vector<bool>* live) {
  lines->clear();
  std::vector<uint8_t> bytes;
  Status status = file_->readFoundMany(0, entries, &bytes, live);
  if (!status) return status;
  lines->reserve(entries.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    lines->push_back(decodeOrderLine(bytes.data() + k * order_line::kSize));
  }
  return status;
}

Status OrderFile::write(uint32_t n, const OrderLine& line) {
  return file_->write(n, encodeOrderLine(line).data());
}

Status OrderFile::add(const OrderLine& line, uint32_t* n) {
  return file_->add(encodeOrderLine(line).data(), n);
}

Status OrderFile::remove(uint32_t n) { return file_->remove(n); }

Status OrderFile::find(std::string_view control, uint32_t* n, OrderLine* line) {
  OrderLineBytes bytes;
  Status status = file_->find(0, control, n, bytes.data());
  if (status && *n != 0) *line = decodeOrderLine(bytes.data());
  return status;
}

Status OrderFile::controlOrder(std::vector<storage::IndexEntry>* entries) {
  // Room for an entry a line at once (the count is the file's, bounded by its size), not grown
  // entry by entry.
  uint32_t count = 0;
  if (file_->recordCount(&count)) entries->reserve(count);
  return file_->entries(0, entries);
}

Status OrderFile::readControlOrder(std::vector<storage::IndexEntry>* entries,
                                   std::vector<uint8_t>* records, std::vector<bool>* live) {
  // The entries and the lines as one committed state; the lines read a run of the file at a
  // time, not one read a line.
  storage::ReadScope scope(file_->dir());
  Status status = scope.status();
  if (status) status = controlOrder(entries);
  if (status) status = file_->readFoundMany(0, *entries, records, live);
  return status;
}

Status OrderFile::recordsInControlOrder(std::vector<uint8_t>* records) {
  std::vector<storage::IndexEntry> entries;
  std::vector<bool> live;
  Status status = readControlOrder(&entries, records, &live);
  if (!status) {
    records->clear();
    return status;
  }
  // The deleted lines' records taken out, the live ones kept in their order.
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!live[i]) continue;
    if (kept != i) {
      std::memmove(records->data() + kept * order_line::kSize,
                   records->data() + i * order_line::kSize, order_line::kSize);
    }
    ++kept;
  }
  records->resize(kept * order_line::kSize);
  return status;
}

Status OrderFile::linesInControlOrder(std::vector<NumberedLine>* lines) {
  lines->clear();
  std::vector<storage::IndexEntry> entries;
  std::vector<uint8_t> bytes;
  std::vector<bool> live;
  Status status = readControlOrder(&entries, &bytes, &live);
  if (status) lines->reserve(entries.size());
  for (size_t i = 0; status && i < entries.size(); ++i) {
    if (!live[i]) continue;
    lines->push_back({entries[i].second, decodeOrderLine(bytes.data() + i * order_line::kSize)});
  }
  return status;
}

Status OrderFile::linesInFileOrder(std::vector<NumberedLine>* lines) {
  lines->clear();
  uint32_t count = 0;
  Status status = file_->recordCount(&count);
  if (!status) return status;
  // A file from elsewhere may say fewer records in its header than its size holds.
  auto file = file_->dir().openFile(file_->name(), OpenMode::kRead, &status);
  if (!file) return status;
  uint8_t next[4] = {};
  size_t got = 0;
  if (status = file->readAt(storage::kRecordNextOffset, next, sizeof next, &got); !status) {
    return status;
  }
  const uint32_t header_next = got == sizeof next ? storage::getU32(next) : 0;
  count = std::min(count, header_next == 0 ? 0 : header_next - 1);
  // A block of lines a read; a block that cannot be read whole is read a line at a time, so that
  // the failure is told as that of its line.
  constexpr uint32_t kBlockLines = (64 << 10) / order_line::kSize;
  std::vector<uint8_t> block;
  for (uint32_t first = 1; status && first <= count; first += kBlockLines) {
    const uint32_t in_block = std::min(kBlockLines, count - first + 1);
    block.resize(size_t{in_block} * order_line::kSize);
    const bool together = file_->records().readMany(first, in_block, block.data()).ok;
    for (uint32_t k = 0; status && k < in_block; ++k) {
      NumberedLine l{first + k, {}};
      bool live = false;
      if (together) {
        l.line = decodeOrderLine(block.data() + size_t{k} * order_line::kSize);
        live = !l.line.deleted();
      } else {
        status = readLive(l.number, &l.line, &live);
      }
      if (status && live) lines->push_back(l);
    }
  }
  return status;
}

Status OrderFile::empty(bool* is_empty) {
  uint32_t n = 0;
  Status status = index().first(&n);
  *is_empty = status && n == 0;
  return status;
}

}  // namespace common
