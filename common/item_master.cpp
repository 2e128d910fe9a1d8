/*
 * Turns ItemRecord values into record bytes and back around a storage::IndexedFile, which does the
 * lookups, the writes and the upkeep of both indexes. The factories differ in the access they ask
 * for, and return null when the storage layer gives no file. After that, reads decode what the
 * file hands back and writes encode what they pass down. findEmptyIndex combines several storage
 * calls, so it holds a read scope of its own.
 */
#include "common/item_master.h"

#include "storage/unit_scope.h"

namespace common {

using platform::Status;

// The order of the two index entries matters: kControlIndex (0) and kStockIndex (1) pick them by
// position, so swapping them would look control numbers up in the stock index. The static is built
// at the first call, and the reference stays valid until the program ends.
const storage::FileLayout& itemMasterLayout() {
  static const storage::FileLayout layout{
      storage::RecordHeader::kRecordFile,
      item_record::kSize,
      true,
      {{"ndx", item_record::kControl, item_record::kControlKeyLength, storage::LostIndex::kRepair},
       {"stx", item_record::kStock, item_record::kStockKeyLength, storage::LostIndex::kRepair}}};
  return layout;
}

std::unique_ptr<ItemMaster> ItemMaster::open(storage::DataDirectory& dir, Status* status) {
  auto file = storage::IndexedFile::open(dir, itemMasterLayout(), kItemDataName,
                                         storage::IndexedFile::Access::kWrite, status);
  if (!file) return nullptr;
  // The constructor is private, so std::make_unique cannot reach it and the object is made with
  // new.
  return std::unique_ptr<ItemMaster>(new ItemMaster(std::move(file)));
}

std::unique_ptr<ItemMaster> ItemMaster::openForReading(storage::DataDirectory& dir,
                                                       Status* status) {
  auto file = storage::IndexedFile::open(dir, itemMasterLayout(), kItemDataName,
                                         storage::IndexedFile::Access::kRead, status);
  if (!file) return nullptr;
  return std::unique_ptr<ItemMaster>(new ItemMaster(std::move(file)));
}

std::unique_ptr<ItemMaster> ItemMaster::openForFileOrder(storage::DataDirectory& dir,
                                                         Status* status) {
  auto file = storage::IndexedFile::open(dir, itemMasterLayout(), kItemDataName,
                                         storage::IndexedFile::Access::kReadRecords, status);
  if (!file) return nullptr;
  return std::unique_ptr<ItemMaster>(new ItemMaster(std::move(file)));
}

std::unique_ptr<ItemMaster> ItemMaster::create(storage::DataDirectory& dir, Status* status) {
  auto file = storage::IndexedFile::create(dir, itemMasterLayout(), kItemDataName, false, status);
  if (!file) return nullptr;
  return std::unique_ptr<ItemMaster>(new ItemMaster(std::move(file)));
}

Status ItemMaster::read(uint32_t n, ItemRecord* item) {
  ItemBytes bytes;
  Status status = file_->read(n, bytes.data());
  // Assigned after a good read alone, so on an error the caller's record keeps its earlier
  // contents.
  if (status) *item = decodeItem(bytes.data());
  return status;
}

Status ItemMaster::write(uint32_t n, const ItemRecord& item) {
  return file_->write(n, encodeItem(item).data());
}

Status ItemMaster::writeKeepingKeys(uint32_t n, const ItemRecord& item) {
  return file_->writeKeepingKeys(n, encodeItem(item).data());
}

Status ItemMaster::add(const ItemRecord& item, uint32_t* n) {
  return file_->add(encodeItem(item).data(), n);
}

Status ItemMaster::remove(uint32_t n) { return file_->remove(n); }

Status ItemMaster::updateMany(size_t index, const std::vector<std::string>& keys,
                              const std::function<void(size_t k, ItemRecord* item)>& change) {
  // The callback works on a temporary decoded from the record buffer and encoded back into it, so
  // a pointer to the item must not be kept after the call.
  return file_->updateMany(index, keys, [&](size_t k, uint32_t, uint8_t* record) {
    ItemRecord item = decodeItem(record);
    change(k, &item);
    encodeItem(item, record);
  });
}

Status ItemMaster::findByControl(std::string_view control, uint32_t* n, ItemRecord* item) {
  ItemBytes bytes;
  Status status = file_->find(kControlIndex, control, n, bytes.data());
  // An ok status with *n 0 means no item has this key. The local buffer is not initialized, so it
  // is not decoded then and *item stays as it was.
  if (status && *n != 0) *item = decodeItem(bytes.data());
  return status;
}

Status ItemMaster::findByStock(std::string_view stock, uint32_t* n, ItemRecord* item) {
  ItemBytes bytes;
  Status status = file_->find(kStockIndex, stock, n, bytes.data());
  if (status && *n != 0) *item = decodeItem(bytes.data());
  return status;
}

Status ItemMaster::findManyByControl(const std::vector<std::string>& keys,
                                     std::vector<uint32_t>* numbers, std::vector<uint8_t>* records,
                                     std::vector<bool>* settled) {
  return file_->findMany(kControlIndex, keys, numbers, records, settled);
}

Status ItemMaster::findManyByStock(const std::vector<std::string>& keys,
                                   std::vector<uint32_t>* numbers, std::vector<uint8_t>* records,
                                   std::vector<bool>* settled) {
  return file_->findMany(kStockIndex, keys, numbers, records, settled);
}

Status ItemMaster::writeManyKeepingKeys(const std::map<uint32_t, ItemRecord>& items) {
  std::vector<uint32_t> numbers;
  std::vector<uint8_t> bytes;
  numbers.reserve(items.size());
  bytes.reserve(items.size() * item_record::kSize);
  // The map runs in ascending record number with none twice, so numbers and bytes stay in step:
  // items 3 and 7 give numbers {3, 7}, with item 3 at bytes 0-227 and item 7 at 228-455.
  for (const auto& [n, item] : items) {
    numbers.push_back(n);
    const ItemBytes encoded = encodeItem(item);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  return file_->writeManyKeepingKeys(numbers, bytes.data());
}

Status ItemMaster::readFound(size_t index, std::string_view key, uint32_t n, ItemRecord* item,
                             bool* live) {
  ItemBytes bytes;
  Status status = file_->readFound(index, key, n, bytes.data(), live);
  // Decoded whatever *live says, so the caller must test *live before using the item.
  if (status) *item = decodeItem(bytes.data());
  return status;
}

Status ItemMaster::readFoundByControl(std::string_view key, uint32_t n, ItemRecord* item,
                                      bool* live) {
  return readFound(kControlIndex, key, n, item, live);
}

Status ItemMaster::readFoundByStock(std::string_view key, uint32_t n, ItemRecord* item,
                                    bool* live) {
  return readFound(kStockIndex, key, n, item, live);
}

Status ItemMaster::findEmptyIndex(std::string* name) {
  name->clear();
  // The indexes and the records as one committed state, not across another program's commit.
  storage::ReadScope scope(file_->dir());
  if (!scope.status()) return scope.status();
  uint32_t control = 0, stock = 0, records = 0;
  Status status = byControl().first(&control);
  if (status) status = byStock().first(&stock);
  // The pass over the records below is needed when an index is empty; with an entry in both, this
  // returns at once and *name stays "".
  if (!status || (control != 0 && stock != 0)) return status;
  if (!(status = file_->recordCount(&records))) return status;
  for (uint32_t n = 1; n <= records; ++n) {
    ItemRecord item;
    if (!(status = read(n, &item))) return status;
    // One live record is proof enough, so the pass stops there. With control 0, stock 5, record 1
    // deleted and record 2 live, it reads two records and names the control index. If both indexes
    // are empty, the control index is the one named; if all records are deleted, none is.
    if (!item.deleted()) {
      *name = file_->indexFileName(control == 0 ? kControlIndex : kStockIndex);
      break;
    }
  }
  return status;
}

}  // namespace common
