#include "tools/fixfiles/repair.h"

#include <algorithm>

#include "common/history_file.h"
#include "common/item_master.h"
#include "common/item_record.h"
#include "common/order_file.h"
#include "common/order_line.h"
#include "common/sales_file.h"
#include "platform/console.h"
#include "storage/btree_index.h"
#include "storage/damaged_file.h"
#include "storage/indexed_file.h"
#include "storage/little_endian.h"
#include "toolkit/text_values.h"

namespace fixfiles {

using platform::OpenMode;
using platform::Status;
using storage::BtreeIndex;
using storage::RecordFile;

namespace {

// The files of a vendor directory.
constexpr uint32_t kItemLength = common::item_record::kSize;
constexpr uint32_t kOrderLength = common::order_line::kSize;
constexpr uint32_t kControlKeyLength = common::item_record::kControlKeyLength;
constexpr uint32_t kStockKeyLength = common::item_record::kStockKeyLength;
// Bytes of records read at once while the keys are collected.
constexpr uint32_t kKeyBlockBytes = 1 << 20;
constexpr uint32_t kHistoryCountSize = common::history_record::kCountSize;
constexpr uint32_t kHistoryLength = common::history_record::kSize;
constexpr uint32_t kHistoryStockOffset = common::history_record::kStock;
constexpr const char* kOrderPattern = common::kAllOrderFilesPattern;
constexpr const char* kHistoryDir = common::kHistoryDirName;
constexpr const char* kHistoryPattern = common::kHistoryFilePattern;
// Records are read this many at a time.
constexpr uint32_t kBatchRecords = 256;

std::string keyOf(const uint8_t* bytes, uint32_t length) {
  return toolkit::fieldText(reinterpret_cast<const char*>(bytes), length);
}

// "p12#1.dat" -> "p12#1.ndx"; "HIST#1.DAT" -> "HIST#1.STX".
std::string sibling(const std::string& data_name, const char* extension) {
  std::string ext = extension;
  const bool upper = data_name.size() >= 3 && data_name.back() >= 'A' && data_name.back() <= 'Z';
  if (upper) std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
  return data_name.substr(0, data_name.size() - 3) + ext;
}

std::string plural(uint64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

int Repair::run() {
  if (Status s = dir_.begin(); !s) {
    platform::conPrintf("Cannot start the repair: %s\n", s.message.c_str());
    return 1;
  }
  repairItemMaster();
  auto& fs = platform::fileSystem();
  for (const auto& entry : fs.list(dir_.path(), kOrderPattern)) {
    if (!entry.is_dir) {
      repairKeyedFile(entry.name, kOrderLength,
                      {{sibling(entry.name, "ndx"), common::order_line::kControl,
                        common::order_line::kControlKeyLength}});
    }
  }
  for (const auto& entry : fs.list(dir_.path(), common::kSalesFilePattern)) {
    if (!entry.is_dir) {
      repairKeyedFile(entry.name, common::sales_line::kSize,
                      {{sibling(entry.name, "ndx"), common::sales_line::kControl,
                        common::sales_line::kControlKeyLength}},
                      false);
    }
  }
  for (const auto& entry : fs.list(dir_.path() + "/" + kHistoryDir, kHistoryPattern)) {
    if (!entry.is_dir) repairHistory(std::string(kHistoryDir) + "/" + entry.name);
  }
  if (Status s = dir_.commit(); !s) {
    platform::conPrintf("The repair could not be saved, the files are as they were: %s\n",
                        s.message.c_str());
    return 1;
  }
  if (failures_.empty()) {
    platform::conPrintf("All files are sound or repaired.\n");
    return 0;
  }
  std::string names;
  for (const auto& name : failures_) names += (names.empty() ? "" : ", ") + name;
  platform::conPrintf("Not repaired: %s.\n", names.c_str());
  return 1;
}

void Repair::report(const std::string& name, const std::string& text) {
  platform::conPrintf("%s: %s\n", name.c_str(), text.c_str());
}

void Repair::failure(const std::string& name, const std::string& text) {
  report(name, "NOT REPAIRED: " + text);
  if (std::find(failures_.begin(), failures_.end(), name) == failures_.end()) {
    failures_.push_back(name);
  }
}

void Repair::repairItemMaster() {
  const std::vector<IndexSpec> indexes = {
      {common::kItemControlIndexName, common::item_record::kControl, kControlKeyLength},
      {common::kItemStockIndexName, common::item_record::kStock, kStockKeyLength}};
  if (!dir_.exists(common::kItemDataName)) {
    failure(common::kItemDataName, "the item master is missing");
    return;
  }
  auto records = checkRecordFile(common::kItemDataName, kItemLength);
  std::vector<std::vector<IndexEntry>> keys;
  if (!records || !collectKeys(*records, indexes, &keys)) return;
  // Both lists hold the live records in record order: pair them up for the history indexes.
  for (size_t i = 0; i < keys[0].size(); ++i)
    items_.emplace_back(keys[1][i].first, keys[0][i].first);
  item_master_ok_ = true;
  for (size_t i = 0; i < indexes.size(); ++i) {
    rebuildIndex(indexes[i].name, indexes[i].key_length, std::move(keys[i]));
  }
}

void Repair::repairKeyedFile(const std::string& data_name, uint32_t record_length,
                             const std::vector<IndexSpec>& indexes, bool deletable) {
  auto records = checkRecordFile(data_name, record_length);
  std::vector<std::vector<IndexEntry>> keys;
  if (!records || !collectKeys(*records, indexes, &keys, deletable)) return;
  for (size_t i = 0; i < indexes.size(); ++i) {
    rebuildIndex(indexes[i].name, indexes[i].key_length, std::move(keys[i]));
  }
}

std::unique_ptr<RecordFile> Repair::checkRecordFile(const std::string& name,
                                                    uint32_t record_length) {
  Status s;
  auto file = dir_.openFile(name, OpenMode::kReadWrite, &s);
  if (!file) {
    failure(name, s.message);
    return nullptr;
  }
  storage::RecordFileFacts facts;
  uint8_t next[4] = {};
  size_t got = 0;
  s = RecordFile::inspect(*file, record_length, &facts);
  if (s) s = file->readAt(storage::kRecordNextOffset, next, sizeof next, &got);
  if (!s) {
    failure(name, s.message);
    return nullptr;
  }
  if (facts.ours && facts.header_length != record_length) {
    failure(name, "its header gives records of " + std::to_string(facts.header_length) +
                      " bytes, not " + std::to_string(record_length));
    return nullptr;
  }
  std::string found;
  if (facts.size < storage::kRecordHeaderSize) {
    found = "shorter than a header (" + plural(facts.size, "byte") + "): made an empty file";
    if (s = file->truncate(0); s) s = RecordFile::writeHeader(*file, record_length, 0);
  } else if (!facts.size_fits) {
    failure(name, "size " + std::to_string(facts.size) + " does not fit " +
                      std::to_string(record_length) + "-byte records");
    return nullptr;
  } else if (facts.records_by_size >= UINT32_MAX) {
    failure(name, "holds more records than a record number can count");
    return nullptr;
  } else {
    const uint32_t records = static_cast<uint32_t>(facts.records_by_size);
    const uint32_t header_next = got == sizeof next ? storage::getU32(next) : 0;
    found = plural(records, "record");
    if (header_next != records + 1) {
      found += "; the header said " + plural(header_next == 0 ? 0 : header_next - 1, "record") +
               ": repaired";
      s = RecordFile::writeHeader(*file, record_length, records);
    } else if (!facts.ours) {
      found += "; header of another system: rewritten";
      s = RecordFile::writeHeader(*file, record_length, records);
    } else {
      found += "; header sound";
    }
  }
  std::unique_ptr<RecordFile> records;
  if (s) records = RecordFile::open(std::move(file), name, record_length, nullptr, &s);
  if (!records) {
    failure(name, s.message);
    return nullptr;
  }
  report(name, found);
  return records;
}

bool Repair::collectKeys(RecordFile& records, const std::vector<IndexSpec>& indexes,
                         std::vector<std::vector<IndexEntry>>* keys, bool deletable) {
  keys->assign(indexes.size(), {});
  uint32_t count = 0;
  Status s = records.recordCount(&count);
  // A block of records a read, not one read for each record.
  const uint32_t length = records.recordLength();
  const uint32_t per_block = std::max<uint32_t>(1, kKeyBlockBytes / length);
  std::vector<uint8_t> block;
  for (uint32_t first = 1; s && first <= count; first += per_block) {
    const uint32_t in_block = std::min(per_block, count - first + 1);
    block.resize(size_t{in_block} * length);
    if (!(s = records.readMany(first, in_block, block.data()))) break;
    for (uint32_t k = 0; k < in_block; ++k) {
      const uint8_t* record = block.data() + size_t{k} * length;
      if (deletable && storage::isDeletedRecord(record)) continue;
      for (size_t i = 0; i < indexes.size(); ++i) {
        (*keys)[i].emplace_back(keyOf(record + indexes[i].key_offset, indexes[i].key_length),
                                first + k);
      }
    }
  }
  if (!s) failure(records.name(), s.message);
  return s.ok;
}

std::string Repair::describeOldIndex(const std::string& name, uint32_t key_length,
                                     const std::vector<IndexEntry>& wanted) {
  if (!dir_.exists(name)) return "was missing";
  Status s;
  // The line already names the file: its messages say why without naming it again.
  auto why = [&name](const Status& status) {
    const std::string prefix = name + ": ";
    std::string text = status.message;
    const std::string hint = std::string("; ") + storage::kRunRepair;
    if (text.size() > hint.size() && text.compare(text.size() - hint.size(), hint.size(), hint) == 0) {
      text.resize(text.size() - hint.size());
    }
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
  };
  std::unique_ptr<BtreeIndex> old;
  auto file = dir_.openFile(name, OpenMode::kRead, &s);
  if (file) old = BtreeIndex::open(std::move(file), name, key_length, nullptr, &s);
  if (!old) return "was damaged or of another format (" + why(s) + ")";
  std::vector<IndexEntry> held;
  uint32_t n = 0;
  std::string key;
  s = old->first(&n, &key);
  while (s && n != 0 && held.size() <= wanted.size()) {
    held.emplace_back(key, n);
    s = old->next(&n, &key);
  }
  if (!s) return "was damaged (" + why(s) + ")";
  std::sort(held.begin(), held.end());
  if (held == wanted) return "was sound";
  return "was out of step with the records";
}

void Repair::rebuildIndex(const std::string& name, uint32_t key_length,
                          std::vector<IndexEntry> entries) {
  std::sort(entries.begin(), entries.end());
  const std::string old = describeOldIndex(name, key_length, entries);
  Status s;
  std::unique_ptr<BtreeIndex> index =
      storage::IndexedFile::buildIndex(dir_, name, key_length, entries, &s);
  if (!index || !s) {
    failure(name, s.message);
    return;
  }
  report(name, "rebuilt with " + plural(entries.size(), "key") + " (" + old + ")");
}

void Repair::repairHistory(const std::string& data_name) {
  Status s;
  auto file = dir_.openFile(data_name, OpenMode::kReadWrite, &s);
  uint64_t size = 0;
  if (file) s = file->size(&size);
  if (!s) {
    failure(data_name, s.message);
    return;
  }
  if (size > kHistoryCountSize && (size - kHistoryCountSize) % kHistoryLength != 0) {
    failure(data_name, "size " + std::to_string(size) + " does not fit a count and " +
                           std::to_string(kHistoryLength) + "-byte records");
    return;
  }
  const uint64_t held = size < kHistoryCountSize ? 0 : (size - kHistoryCountSize) / kHistoryLength;
  if (held > INT32_MAX) {
    failure(data_name, "holds more records than its count can count");
    return;
  }
  uint8_t count_bytes[kHistoryCountSize] = {};
  size_t got = 0;
  if (size >= kHistoryCountSize) s = file->readAt(0, count_bytes, sizeof count_bytes, &got);
  if (!s) {
    failure(data_name, s.message);
    return;
  }
  const int32_t count = storage::getI32(count_bytes);
  std::string found = plural(held, "record");
  if (size < kHistoryCountSize || count != static_cast<int32_t>(held)) {
    found += size < kHistoryCountSize ? "; no record count"
                                      : "; the count said " + std::to_string(count);
    found += ": repaired";
    storage::putU32(count_bytes, static_cast<uint32_t>(held));
    if (size < kHistoryCountSize) s = file->truncate(0);
    if (s) s = file->writeAt(0, count_bytes, sizeof count_bytes);
    if (!s) {
      failure(data_name, s.message);
      return;
    }
  } else {
    found += "; count sound";
  }
  report(data_name, found);

  // Stock numbers of the history records, read a batch of records at a time.
  std::vector<IndexEntry> by_stock;
  std::vector<uint8_t> batch(kBatchRecords * kHistoryLength);
  for (uint64_t first = 1; first <= held; first += kBatchRecords) {
    const uint64_t in_batch = std::min<uint64_t>(kBatchRecords, held - first + 1);
    s = file->readAt(kHistoryCountSize + (first - 1) * kHistoryLength, batch.data(),
                     in_batch * kHistoryLength, &got);
    if (s && got != in_batch * kHistoryLength) s = Status::Error("short read");
    if (!s) {
      failure(data_name, s.message);
      return;
    }
    for (uint64_t i = 0; i < in_batch; ++i) {
      by_stock.emplace_back(
          keyOf(batch.data() + i * kHistoryLength + kHistoryStockOffset, kStockKeyLength),
          static_cast<uint32_t>(first + i));
    }
  }
  // The control numbers of the live items that have a history record, found by stock number
  // as the history extract finds them (the first record of a stock number).
  std::map<std::string, uint32_t> first_record;
  for (const auto& [stock, n] : by_stock) first_record.emplace(stock, n);
  rebuildIndex(sibling(data_name, "stx"), kStockKeyLength, std::move(by_stock));

  const std::string control_index = sibling(data_name, "ndx");
  if (!item_master_ok_) {
    failure(control_index, "the item master could not be read to rebuild it");
    return;
  }
  std::vector<IndexEntry> by_control;
  for (const auto& [stock, control] : items_) {
    if (auto it = first_record.find(stock); it != first_record.end()) {
      by_control.emplace_back(control, it->second);
    }
  }
  rebuildIndex(control_index, kControlKeyLength, std::move(by_control));
}

}  // namespace fixfiles
