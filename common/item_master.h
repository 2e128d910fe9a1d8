// The item master of a vendor directory: datafile.dat with its two indexes.
//
//   datafile.dat  record file of ItemRecords (228 bytes)
//   datafile.ndx  index, key length 5: control number (record bytes 0-4) -> record number
//   datafile.stx  index, key length 12: stock number (record bytes 36-47) -> record number
//
// The files are reached through the directory's storage::DataDirectory. Changes that touch the
// record file and the indexes together (add, rewrite with a new key, delete) are one unit of work,
// so the indexes never fall out of step with the records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/item_record.h"
#include "storage/btree_index.h"
#include "storage/record_file.h"
#include "storage/transaction.h"

namespace common {

inline constexpr const char* kItemDataName = "datafile.dat";
inline constexpr const char* kItemControlIndexName = "datafile.ndx";
inline constexpr const char* kItemStockIndexName = "datafile.stx";

class ItemMaster {
 public:
  // Opens the three files; datafile.dat must exist (read-only when it cannot be written), a
  // missing index is created empty.
  static std::unique_ptr<ItemMaster> open(storage::DataDirectory& dir, platform::Status* status);
  // Makes a new, empty item master (existing files are emptied).
  static std::unique_ptr<ItemMaster> create(storage::DataDirectory& dir, platform::Status* status);

  storage::RecordFile& records() { return *records_; }
  storage::BtreeIndex& byControl() { return *by_control_; }
  storage::BtreeIndex& byStock() { return *by_stock_; }

  // Record n, deleted or not (ItemRecord::deleted tells).
  platform::Status read(uint32_t n, ItemRecord* item);
  // Rewrites record n; when its control or stock number changed, the indexes follow.
  platform::Status write(uint32_t n, const ItemRecord& item);
  // Appends a record and indexes it by both keys.
  platform::Status add(const ItemRecord& item, uint32_t* n);
  // Deletes record n and takes it out of both indexes.
  platform::Status remove(uint32_t n);

  // The first live record with this control (stock) number; *n 0 when there is none.
  platform::Status findByControl(std::string_view control, uint32_t* n, ItemRecord* item);
  platform::Status findByStock(std::string_view stock, uint32_t* n, ItemRecord* item);

  // *name receives the name of an index that is empty while datafile.dat holds a live record (an
  // index file lost and made anew, which hides every item), or "" when there is none.
  platform::Status findEmptyIndex(std::string* name);

 private:
  explicit ItemMaster(storage::DataDirectory& dir) : dir_(dir) {}
  static std::unique_ptr<ItemMaster> openFiles(storage::DataDirectory& dir, bool fresh,
                                               platform::Status* status);
  platform::Status find(storage::BtreeIndex& index, std::string_view key, uint32_t* n,
                        ItemRecord* item);

  storage::DataDirectory& dir_;
  std::unique_ptr<storage::RecordFile> records_;
  std::unique_ptr<storage::BtreeIndex> by_control_;
  std::unique_ptr<storage::BtreeIndex> by_stock_;
};

}  // namespace common
