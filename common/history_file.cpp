#include "common/history_file.h"

#include "storage/directory_lock.h"
#include "storage/little_endian.h"

namespace common {

using platform::OpenMode;
using platform::Status;

namespace {

// Stands for a control-number index that does not exist: an empty file, which reads as an empty
// index. A reader never writes.
class AbsentFile : public platform::File {
 public:
  Status readAt(uint64_t, void*, size_t, size_t* got) override {
    *got = 0;
    return Status::Ok();
  }
  Status writeAt(uint64_t, const void*, size_t) override { return refused(); }
  Status size(uint64_t* bytes) override {
    *bytes = 0;
    return Status::Ok();
  }
  Status truncate(uint64_t) override { return refused(); }
  Status sync() override { return Status::Ok(); }

 private:
  static Status refused() { return Status::Error("the index is open for reading only"); }
};

std::unique_ptr<storage::BtreeIndex> openIndex(storage::DataDirectory& dir, const std::string& name,
                                               OpenMode mode, uint32_t key_length, Status* status) {
  auto file = dir.openFile(name, mode, status);
  if (!file) return nullptr;
  return storage::BtreeIndex::open(std::move(file), name, key_length, dir.generationCounter(),
                                   status);
}

Status damaged(const std::string& name, const std::string& what) {
  return Status::Error(name + ": " + what);
}

}  // namespace

void encodeHistory(const HistoryRecord& r, uint8_t* out) {
  using namespace history_record;
  r.description.copyTo(out + kDescription);
  r.vendor_name.copyTo(out + kVendor);
  r.stock_number.copyTo(out + kStock);
  storage::putI32(out + kCost, r.cost);
  storage::putI32(out + kRetail, r.retail_price);
  storage::putU16(out + kOnHand, r.on_hand);
  storage::putU16(out + kReorderPoint, r.reorder_point);
  storage::putU16(out + kStockLevel, r.stock_level);
  storage::putU16(out + kOnOrder, r.on_order);
  for (size_t e = 0; e < kElements; ++e) storage::putU16(out + kUnitSales + 2 * e, r.unit_sales[e]);
}

HistoryBytes encodeHistory(const HistoryRecord& record) {
  HistoryBytes bytes{};
  encodeHistory(record, bytes.data());
  return bytes;
}

HistoryRecord decodeHistory(const uint8_t* in) {
  using namespace history_record;
  HistoryRecord r;
  r.description.copyFrom(in + kDescription);
  r.vendor_name.copyFrom(in + kVendor);
  r.stock_number.copyFrom(in + kStock);
  r.cost = storage::getI32(in + kCost);
  r.retail_price = storage::getI32(in + kRetail);
  r.on_hand = storage::getU16(in + kOnHand);
  r.reorder_point = storage::getU16(in + kReorderPoint);
  r.stock_level = storage::getU16(in + kStockLevel);
  r.on_order = storage::getU16(in + kOnOrder);
  for (size_t e = 0; e < kElements; ++e) r.unit_sales[e] = storage::getU16(in + kUnitSales + 2 * e);
  return r;
}

bool isHistoryStore(std::string_view store) {
  return store == "ALL" || (store.size() == 1 && store[0] >= '1' && store[0] <= '5');
}

int historyStoreNumber(std::string_view store) {
  return store.size() == 1 && store[0] >= '1' && store[0] <= '5' ? store[0] - '0' : 0;
}

HistoryNames historyNames(std::string_view store) {
  const std::string base = std::string(kHistoryDirName) + "/hist#" + std::string(store);
  return {base + ".dat", base + ".ndx", base + ".stx"};
}

HistoryFile::HistoryFile(std::string_view store) : names_(historyNames(store)) {}

HistoryFile::~HistoryFile() = default;

std::unique_ptr<HistoryFile> HistoryFile::openForReading(storage::DataDirectory& dir,
                                                         std::string_view store, bool* missing,
                                                         Status* status) {
  std::unique_ptr<HistoryFile> history(new HistoryFile(store));
  const HistoryNames& names = history->names_;
  *missing = false;
  history->data_ = dir.openFile(names.data, OpenMode::kRead, status);
  if (!history->data_) {
    // A busy directory is no missing file.
    *missing = !storage::isDirectoryBusy(*status) && !dir.exists(names.data);
    if (*missing) *status = damaged(names.data, "there is no history data file");
    return nullptr;
  }
  if (*status = history->readCount(); !*status) return nullptr;
  if (dir.exists(names.control_index)) {
    history->by_control_ = openIndex(dir, names.control_index, OpenMode::kRead,
                                     history_record::kControlKeyLength, status);
  } else {
    history->by_control_ =
        storage::BtreeIndex::open(std::make_unique<AbsentFile>(), names.control_index,
                                  history_record::kControlKeyLength, nullptr, status);
  }
  if (!history->by_control_) return nullptr;
  return history;
}

std::unique_ptr<HistoryFile> HistoryFile::openForTransfer(storage::DataDirectory& dir,
                                                          std::string_view store, Status* status) {
  std::unique_ptr<HistoryFile> history(new HistoryFile(store));
  const HistoryNames& names = history->names_;
  // The directory is no file of the unit: making it changes nothing a reader could see half-done.
  auto& fs = platform::fileSystem();
  const std::string history_dir = platform::resolveExisting(dir.path() + "/" + kHistoryDirName);
  if (!fs.exists(history_dir)) {
    if (*status = fs.makeDir(history_dir); !*status) {
      *status = damaged(kHistoryDirName, status->message);
      return nullptr;
    }
  }
  const bool existed = dir.exists(names.data);
  history->data_ =
      dir.openFile(names.data, existed ? OpenMode::kReadWrite : OpenMode::kTruncate, status);
  if (!history->data_) return nullptr;
  if (existed) {
    if (*status = history->readCount(); !*status) return nullptr;
  } else if (*status = history->writeCount(); !*status) {
    return nullptr;
  }
  history->by_stock_ =
      openIndex(dir, names.stock_index, OpenMode::kCreate, history_record::kStockKeyLength, status);
  if (!history->by_stock_) return nullptr;
  // Emptied rather than deleted and made again: the same thing within one unit of work.
  auto file = dir.openFile(names.control_index, OpenMode::kTruncate, status);
  if (!file) return nullptr;
  history->by_control_ = storage::BtreeIndex::create(std::move(file), names.control_index,
                                                     history_record::kControlKeyLength,
                                                     dir.generationCounter(), status);
  if (!history->by_control_) return nullptr;
  return history;
}

// A file shorter than the count field counts as a new file with no records (the count is
// written at the end of the transfer); a count that is negative or promises more records than
// the file holds is damage.
Status HistoryFile::readCount() {
  uint64_t size = 0;
  Status status = data_->size(&size);
  if (!status) return status;
  count_ = 0;
  if (size < history_record::kCountSize) return Status::Ok();
  uint8_t bytes[history_record::kCountSize];
  size_t got = 0;
  if (status = data_->readAt(0, bytes, sizeof bytes, &got); !status) return status;
  const int32_t count = storage::getI32(bytes);
  const uint64_t held = (size - history_record::kCountSize) / history_record::kSize;
  if (count < 0 || static_cast<uint64_t>(count) > held) {
    return damaged(names_.data, "its record count " + std::to_string(count) +
                                    " does not fit its size; run REPAIR");
  }
  count_ = static_cast<uint32_t>(count);
  return Status::Ok();
}

Status HistoryFile::read(uint32_t n, HistoryRecord* record) {
  if (n == 0 || n > count_) {
    return damaged(names_.data, "there is no history record " + std::to_string(n));
  }
  HistoryBytes bytes;
  size_t got = 0;
  Status status = data_->readAt(history_record::offset(n), bytes.data(), bytes.size(), &got);
  if (!status) return status;
  if (got != bytes.size()) {
    return damaged(names_.data, "history record " + std::to_string(n) + " is cut short");
  }
  *record = decodeHistory(bytes.data());
  return Status::Ok();
}

Status HistoryFile::write(uint32_t n, const HistoryRecord& record) {
  if (n == 0 || n > count_) {
    return damaged(names_.data, "there is no history record " + std::to_string(n));
  }
  const HistoryBytes bytes = encodeHistory(record);
  return data_->writeAt(history_record::offset(n), bytes.data(), bytes.size());
}

Status HistoryFile::append(const HistoryRecord& record, uint32_t* n) {
  if (count_ >= static_cast<uint32_t>(INT32_MAX)) {
    return damaged(names_.data, "holds as many records as its count can count");
  }
  const HistoryBytes bytes = encodeHistory(record);
  Status status = data_->writeAt(history_record::offset(count_ + 1), bytes.data(), bytes.size());
  if (status) *n = ++count_;
  return status;
}

Status HistoryFile::writeCount() {
  uint8_t bytes[history_record::kCountSize];
  storage::putU32(bytes, count_);
  return data_->writeAt(0, bytes, sizeof bytes);
}

}  // namespace common
