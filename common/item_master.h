// The item master of a vendor directory: datafile.dat with its two indexes.
//
//   datafile.dat  record file of ItemRecords (228 bytes)
//   datafile.ndx  index, key length 5: control number (record bytes 0-4) -> record number
//   datafile.stx  index, key length 12: stock number (record bytes 36-47) -> record number
//
// The files are reached through the directory's storage::DataDirectory, as a
// storage::IndexedFile: changes that touch the record file and the indexes together (add, rewrite
// with a new key, delete) are one unit of work, so the indexes never fall out of step with the
// records, and the open and every lookup check the files as that class says.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/item_record.h"
#include "storage/btree_index.h"
#include "storage/indexed_file.h"
#include "storage/transaction.h"

namespace common {

inline constexpr const char* kItemDataName = "datafile.dat";
inline constexpr const char* kItemControlIndexName = "datafile.ndx";
inline constexpr const char* kItemStockIndexName = "datafile.stx";

// The item master as an indexed record file. A lost index is damage: rebuilding one means a
// pass over every item, which is the repair program's work, not a start-up's.
const storage::FileLayout& itemMasterLayout();

class ItemMaster {
 public:
  // Opens the three files; datafile.dat must exist (read-only when it cannot be written). A
  // missing index is made empty while datafile.dat holds no live record; beside live records a
  // missing, empty or damaged index is damage (storage::isDamaged), and so is a damaged
  // datafile.dat.
  static std::unique_ptr<ItemMaster> open(storage::DataDirectory& dir, platform::Status* status);
  // Opens the three files read-only and checks them as open() does; nothing is created, a
  // missing index beside live records is damage.
  static std::unique_ptr<ItemMaster> openForReading(storage::DataDirectory& dir,
                                                    platform::Status* status);
  // Opens datafile.dat alone, read-only, for a caller that reads the items in file order (an
  // export): the indexes stand empty and are not checked.
  static std::unique_ptr<ItemMaster> openForFileOrder(storage::DataDirectory& dir,
                                                      platform::Status* status);
  // Makes a new, empty item master (existing files are emptied).
  static std::unique_ptr<ItemMaster> create(storage::DataDirectory& dir, platform::Status* status);

  storage::IndexedFile& file() { return *file_; }
  storage::RecordStore& records() { return file_->records(); }
  storage::BtreeIndex& byControl() { return file_->index(kControlIndex); }
  storage::BtreeIndex& byStock() { return file_->index(kStockIndex); }

  // Record n, deleted or not (ItemRecord::deleted tells).
  platform::Status read(uint32_t n, ItemRecord* item);
  // Rewrites record n; when its control or stock number changed, the indexes follow.
  platform::Status write(uint32_t n, const ItemRecord& item);
  // Rewrites record n, which keeps its control and stock numbers (a posting, a count, a receipt):
  // an error, nothing written, when either would change.
  platform::Status writeKeepingKeys(uint32_t n, const ItemRecord& item);
  // Appends a record and indexes it by both keys.
  platform::Status add(const ItemRecord& item, uint32_t* n);
  // Deletes record n and takes it out of both indexes.
  platform::Status remove(uint32_t n);

  // Changes the items many control (stock) numbers name, for a batch pass over them (a posting,
  // a receipt): key k of `keys`, looked up by `index` (kControlIndex, kStockIndex) as the finds
  // look it up, gets change(k, &item) on its item, which must keep both numbers; the items are
  // read and rewritten in file order a block at a time (storage::IndexedFile::updateMany, which
  // tells what happens on a failure). Keys naming no item are passed over; keys naming one item
  // change it in the order given.
  platform::Status updateMany(size_t index, const std::vector<std::string>& keys,
                              const std::function<void(size_t k, ItemRecord* item)>& change);

  // The first live record with this control (stock) number; *n 0 when there is none. An index
  // entry naming a record of another key is damage.
  platform::Status findByControl(std::string_view control, uint32_t* n, ItemRecord* item);
  platform::Status findByStock(std::string_view stock, uint32_t* n, ItemRecord* item);
  // What findByControl (findByStock) gives for each of many keys, the items read together:
  // (*numbers)[k] (0 when there is none) and the item's bytes at k x item_record::kSize in
  // *records. (*settled)[k] is false where the find must be asked for that key itself (see
  // storage::IndexedFile::findMany: a deleted or damaged first entry); the number is 0 then. A
  // failed read settles nothing.
  platform::Status findManyByControl(const std::vector<std::string>& keys,
                                     std::vector<uint32_t>* numbers, std::vector<uint8_t>* records,
                                     std::vector<bool>* settled);
  platform::Status findManyByStock(const std::vector<std::string>& keys,
                                   std::vector<uint32_t>* numbers, std::vector<uint8_t>* records,
                                   std::vector<bool>* settled);
  // Rewrites the items, by record number, each keeping its control and stock numbers: the pages
  // they lie on read and written a run at a time (storage::IndexedFile::writeManyKeepingKeys).
  platform::Status writeManyKeepingKeys(const std::map<uint32_t, ItemRecord>& items);

  // Record n, reached from an index walk under `key`: checked as the finds check. *live false
  // for a deleted record.
  platform::Status readFoundByControl(std::string_view key, uint32_t n, ItemRecord* item,
                                      bool* live);
  platform::Status readFoundByStock(std::string_view key, uint32_t n, ItemRecord* item,
                                    bool* live);

  // *name receives the name of an index that is empty while datafile.dat holds a live record, or
  // "" when there is none. (The open refuses such an index already; kept for callers that ask
  // again inside their own unit.)
  platform::Status findEmptyIndex(std::string* name);

  static constexpr size_t kControlIndex = 0, kStockIndex = 1;

 private:
  explicit ItemMaster(std::unique_ptr<storage::IndexedFile> file) : file_(std::move(file)) {}
  platform::Status readFound(size_t index, std::string_view key, uint32_t n, ItemRecord* item,
                             bool* live);

  std::unique_ptr<storage::IndexedFile> file_;
};

}  // namespace common
