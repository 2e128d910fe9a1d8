#include "common/item_master.h"

#include "storage/unit_scope.h"

namespace common {

namespace {

std::string_view controlKey(const ItemRecord& item) {
  return std::string_view(item.control.bytes.data(), item_record::kControlKeyLength);
}

std::string_view stockKey(const ItemRecord& item) {
  return std::string_view(item.stock.bytes.data(), item_record::kStockKeyLength);
}

// Puts the pair in (or takes it out of) the index unless it is so already, so that an index
// out of step with its records does not stop a change.
platform::Status indexPair(storage::BtreeIndex& index, std::string_view key, uint32_t n,
                           bool wanted) {
  bool present = false;
  platform::Status status = index.contains(key, n, &present);
  if (!status || present == wanted) return status;
  return wanted ? index.insert(key, n) : index.remove(key, n);
}

}  // namespace

std::unique_ptr<ItemMaster> ItemMaster::open(storage::DataDirectory& dir,
                                             platform::Status* status) {
  return openFiles(dir, false, status);
}

std::unique_ptr<ItemMaster> ItemMaster::create(storage::DataDirectory& dir,
                                               platform::Status* status) {
  std::unique_ptr<ItemMaster> master;
  *status = storage::inUnit(dir, [&] {
    platform::Status made;
    master = openFiles(dir, true, &made);
    return made;
  });
  if (!*status) master.reset();
  return master;
}

std::unique_ptr<ItemMaster> ItemMaster::openFiles(storage::DataDirectory& dir, bool fresh,
                                                  platform::Status* status) {
  // The headers and sizes of the three files as one committed state, not across another
  // program's commit.
  storage::ReadScope scope(dir);
  if (!(*status = scope.status())) return nullptr;
  std::unique_ptr<ItemMaster> master(new ItemMaster(dir));
  const uint64_t* generation = dir.generationCounter();
  using platform::OpenMode;
  auto data =
      dir.openFile(kItemDataName, fresh ? OpenMode::kTruncate : OpenMode::kReadWrite, status);
  if (!data && !fresh && dir.exists(kItemDataName)) {
    data = dir.openFile(kItemDataName, OpenMode::kRead, status);
  }
  if (!data) return nullptr;
  master->records_ = fresh ? storage::RecordFile::create(std::move(data), kItemDataName,
                                                         item_record::kSize, generation, status)
                           : storage::RecordFile::open(std::move(data), kItemDataName,
                                                       item_record::kSize, generation, status);
  if (!master->records_) return nullptr;
  struct IndexFile {
    const char* name;
    uint32_t key_length;
    std::unique_ptr<storage::BtreeIndex>* index;
  };
  for (const IndexFile& f :
       {IndexFile{kItemControlIndexName, item_record::kControlKeyLength, &master->by_control_},
        IndexFile{kItemStockIndexName, item_record::kStockKeyLength, &master->by_stock_}}) {
    auto file = dir.openFile(f.name, fresh ? OpenMode::kTruncate : OpenMode::kCreate, status);
    if (!file) return nullptr;
    *f.index =
        fresh
            ? storage::BtreeIndex::create(std::move(file), f.name, f.key_length, generation, status)
            : storage::BtreeIndex::open(std::move(file), f.name, f.key_length, generation, status);
    if (!*f.index) return nullptr;
  }
  return master;
}

platform::Status ItemMaster::read(uint32_t n, ItemRecord* item) {
  ItemBytes bytes;
  platform::Status status = records_->read(n, bytes.data());
  if (status) *item = decodeItem(bytes.data());
  return status;
}

platform::Status ItemMaster::write(uint32_t n, const ItemRecord& item) {
  ItemRecord old;
  platform::Status status = read(n, &old);
  if (!status) return status;
  return storage::inUnit(dir_, [&] {
    const bool was_live = !old.deleted(), live = !item.deleted();
    const bool new_control = controlKey(old) != controlKey(item) || !was_live;
    const bool new_stock = stockKey(old) != stockKey(item) || !was_live;
    platform::Status s = platform::Status::Ok();
    if (was_live && (new_control || !live)) s = indexPair(*by_control_, controlKey(old), n, false);
    if (s && was_live && (new_stock || !live)) s = indexPair(*by_stock_, stockKey(old), n, false);
    if (s) s = records_->write(n, encodeItem(item).data());
    if (s && live && new_control) s = indexPair(*by_control_, controlKey(item), n, true);
    if (s && live && new_stock) s = indexPair(*by_stock_, stockKey(item), n, true);
    return s;
  });
}

platform::Status ItemMaster::add(const ItemRecord& item, uint32_t* n) {
  *n = 0;
  uint32_t added = 0;
  platform::Status status = storage::inUnit(dir_, [&] {
    platform::Status s = records_->add(encodeItem(item).data(), &added);
    if (s && !item.deleted()) s = by_control_->insert(controlKey(item), added);
    if (s && !item.deleted()) s = by_stock_->insert(stockKey(item), added);
    return s;
  });
  if (status) *n = added;
  return status;
}

platform::Status ItemMaster::remove(uint32_t n) {
  ItemRecord old;
  platform::Status status = read(n, &old);
  if (!status || old.deleted()) return status;
  return storage::inUnit(dir_, [&] {
    platform::Status s = records_->remove(n);
    if (s) s = indexPair(*by_control_, controlKey(old), n, false);
    if (s) s = indexPair(*by_stock_, stockKey(old), n, false);
    return s;
  });
}

platform::Status ItemMaster::find(storage::BtreeIndex& index, std::string_view key, uint32_t* n,
                                  ItemRecord* item) {
  *n = 0;
  const std::string wanted = index.keyText(key);
  bool found = false;
  uint32_t record = 0;
  platform::Status status = index.search(key, &found, &record);
  std::string at = wanted;
  // An entry can point at a deleted record when the index is out of step: look further.
  while (status && found && record != 0 && at == wanted) {
    status = read(record, item);
    if (!status) return status;
    if (!item->deleted()) {
      *n = record;
      return status;
    }
    status = index.next(&record, &at);
  }
  return status;
}

platform::Status ItemMaster::findByControl(std::string_view control, uint32_t* n,
                                           ItemRecord* item) {
  return find(*by_control_, control, n, item);
}

platform::Status ItemMaster::findByStock(std::string_view stock, uint32_t* n, ItemRecord* item) {
  return find(*by_stock_, stock, n, item);
}

platform::Status ItemMaster::findEmptyIndex(std::string* name) {
  name->clear();
  // The indexes and the records as one committed state, not across another program's commit.
  storage::ReadScope scope(dir_);
  if (!scope.status()) return scope.status();
  uint32_t control = 0, stock = 0, records = 0;
  platform::Status status = by_control_->first(&control);
  if (status) status = by_stock_->first(&stock);
  if (!status || (control != 0 && stock != 0)) return status;
  if (!(status = records_->recordCount(&records))) return status;
  for (uint32_t n = 1; n <= records; ++n) {
    ItemRecord item;
    if (!(status = read(n, &item))) return status;
    if (!item.deleted()) {
      *name = control == 0 ? kItemControlIndexName : kItemStockIndexName;
      break;
    }
  }
  return status;
}

}  // namespace common
