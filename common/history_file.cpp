/*
 * Converts sales history records to and from their fixed byte layout and gives access to one
 * store's data file with its two indexes. A HistoryFile comes from one of two openers, one for
 * reading and one for a transfer, which creates what is not there. Both take the record count at
 * opening; the single and bulk calls check record numbers against it, and append moves it on.
 * Numbers start at 1. Bulk rewriting sends runs of neighbouring records out together and falls
 * back to the single write where an index key changes.
 */
#include "common/history_file.h"

#include "storage/directory_lock.h"
#include "storage/little_endian.h"

namespace common {

using platform::OpenMode;
using platform::Status;

namespace {

Status damaged(const std::string& name, const std::string& what) {
  return Status::Error(name + ": " + what);
}

}  // namespace

// Writes each field at its own offset and touches no other byte, so the caller supplies kSize
// bytes, already zeroed if the rest is to be defined.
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
  // Two bytes for each element: element 3 starts 6 bytes after kUnitSales.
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

// "ALL" gives 0, just as an invalid name does; isHistoryStore tells the two apart.
int historyStoreNumber(std::string_view store) {
  return store.size() == 1 && store[0] >= '1' && store[0] <= '5' ? store[0] - '0' : 0;
}

// The store goes into the name unchecked: "2" gives hist#2.dat, hist#2.ndx and hist#2.stx inside
// the history directory.
HistoryNames historyNames(std::string_view store) {
  const std::string base = std::string(kHistoryDirName) + "/hist#" + std::string(store);
  return {base + ".dat", base + ".ndx", base + ".stx"};
}

// Built on the first call and shared from then on, so the reference stays valid. The ndx key
// starts at the first byte of the record and its loss is left to the owner, while a lost stx,
// keyed on the stock number, is marked for repair.
const storage::FileLayout& historyLayout() {
  static const storage::FileLayout layout{
      storage::RecordHeader::kCounted,
      history_record::kSize,
      false,
      {{"ndx", 0, history_record::kControlKeyLength, storage::LostIndex::kKeptByOwner},
       {"stx", history_record::kStock, history_record::kStockKeyLength,
        storage::LostIndex::kRepair}}};
  return layout;
}

HistoryFile::HistoryFile(std::string_view store) : names_(historyNames(store)) {}

HistoryFile::~HistoryFile() = default;

std::unique_ptr<HistoryFile> HistoryFile::openForReading(storage::DataDirectory& dir,
                                                         std::string_view store, bool* missing,
                                                         Status* status) {
  std::unique_ptr<HistoryFile> history(new HistoryFile(store));
  const HistoryNames& names = history->names_;
  *missing = false;
  history->file_ = storage::IndexedFile::open(dir, historyLayout(), names.data,
                                              storage::IndexedFile::Access::kRead, status,
                                              kControlIndex + 1);
  if (!history->file_) {
    // A busy directory is no missing file.
    *missing = !storage::isDirectoryBusy(*status) && !dir.exists(names.data);
    // The opener's own message is replaced only for a missing file; a busy directory or an
    // unreadable file keeps its status, so the caller can tell the cases apart.
    if (*missing) *status = damaged(names.data, "there is no history data file");
    return nullptr;
  }
  // This count is the upper limit for record numbers in later calls; a file whose count cannot be
  // read is not handed out.
  if (!(*status = history->file_->recordCount(&history->count_))) return nullptr;
  return history;
}

std::unique_ptr<HistoryFile> HistoryFile::openForTransfer(storage::DataDirectory& dir,
                                                          std::string_view store, Status* status,
                                                          ControlIndexAtOpen control_index) {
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
  // Unlike the opening for reading, this one asks for creation, so a store without history yet
  // starts here with a new file.
  history->file_ = storage::IndexedFile::open(dir, historyLayout(), names.data,
                                              storage::IndexedFile::Access::kCreate, status);
  if (!history->file_) return nullptr;
  history->writer_ = true;
  if (!(*status = history->file_->recordCount(&history->count_))) return nullptr;
  // Emptied rather than deleted and made again: the same thing within one unit of work.
  if (control_index == ControlIndexAtOpen::kEmptied &&
      !(*status = history->file_->clear(kControlIndex))) {
    return nullptr;
  }
  return history;
}

Status HistoryFile::read(uint32_t n, HistoryRecord* record) {
  // Record 0 does not exist, and with 10 records 11 is refused too; *record is left as it was on a
  // failure.
  if (n == 0 || n > count_) {
    return damaged(file_->name(), "there is no history record " + std::to_string(n));
  }
  HistoryBytes bytes;
  Status status = file_->read(n, bytes.data());
  if (status) *record = decodeHistory(bytes.data());
  return status;
}

Status HistoryFile::readMany(const std::vector<uint32_t>& numbers,
                             std::vector<HistoryRecord>* records) {
  records->clear();
  // All the numbers are checked before anything is read, so one bad number fails the whole request
  // and leaves *records empty.
  for (const uint32_t n : numbers) {
    if (n == 0 || n > count_) {
      return damaged(file_->name(), "there is no history record " + std::to_string(n));
    }
  }
  std::vector<uint8_t> bytes;
  Status status = file_->readNumbered(numbers, &bytes);
  if (!status) return status;
  records->reserve(numbers.size());
  for (size_t k = 0; k < numbers.size(); ++k) {
    // The bytes lie in the order of `numbers`, so records[k] belongs to numbers[k].
    records->push_back(decodeHistory(bytes.data() + k * history_record::kSize));
  }
  return status;
}

// Replaces an existing record and cannot lengthen the file; a new record has to go through append.
Status HistoryFile::write(uint32_t n, const HistoryRecord& record) {
  if (n == 0 || n > count_) {
    return damaged(file_->name(), "there is no history record " + std::to_string(n));
  }
  return file_->write(n, encodeHistory(record).data());
}

// The three lists run in parallel, and `before` must hold the records as they stand in the file,
// since it decides which writes may be bulked. Numbers 4, 5, 6, 9 with unchanged stock numbers
// become two writes: three records from 4 and one from 9. Ascending numbers give the longest runs,
// but other orders work as well.
Status HistoryFile::rewriteMany(const std::vector<uint32_t>& numbers,
                                const std::vector<HistoryRecord>& before,
                                const std::vector<HistoryRecord>& records) {
  std::vector<uint8_t> run;  // records first .. first + run / kSize - 1, encoded
  uint32_t first = 0;
  auto flush = [&] {
    const auto count = static_cast<uint32_t>(run.size() / history_record::kSize);
    Status status = file_->records().writeMany(first, count, run.data());
    run.clear();
    return status;
  };
  for (size_t k = 0; k < numbers.size(); ++k) {
    const uint32_t n = numbers[k];
    // With first = 4 and two records collected, only 6 joins. A repeated number does not, so the
    // earlier copy is written out first and the later one wins.
    const bool joins = !run.empty() && n == first + run.size() / history_record::kSize;
    if (!joins && !run.empty()) {
      if (Status s = flush(); !s) return s;
    }
    // The stock number is the key of the stx index, so a record that changes it goes through the
    // indexed file's own write. A number out of range comes this way too, to get the refusal in
    // write(). The run collected so far stays pending; the next number cannot join it, because
    // this one was left out.
    if (n == 0 || n > count_ || before[k].stock_number != records[k].stock_number) {
      if (Status s = write(n, records[k]); !s) return s;
      continue;
    }
    if (run.empty()) first = n;
    // The new bytes are zero before encoding, as in the single-record form.
    run.resize(run.size() + history_record::kSize);
    encodeHistory(records[k], run.data() + run.size() - history_record::kSize);
  }
  // The last run has no following number to push it out; an empty list writes nothing and
  // succeeds.
  return run.empty() ? Status::Ok() : flush();
}

Status HistoryFile::append(const HistoryRecord& record, uint32_t* n) {
  Status status = file_->add(encodeHistory(record).data(), n);
  // Takes the number just given to the record, so that it can be read or rewritten at once; a
  // failed add leaves the count alone.
  if (status) count_ = *n;
  return status;
}

}  // namespace common
