/*
 * Hands out the item master one record at a time from a batch held in memory. The walk keeps its
 * place in the index between batches, and next refills the batch when its last item has been
 * taken. Reading relies on the master that open attaches, so a walk comes only from there.
 */
#include "reports/item_walk.h"

#include "platform/console.h"
#include "storage/unit_scope.h"
#include "toolkit/console_kit.h"

namespace reports {

ItemOrder itemOrder(std::string_view argument) {
  switch (argument.empty() ? '\0' : argument[0]) {
    case 'C':
    case 'c':
      return ItemOrder::kControl;
    case 'S':
    case 's':
      return ItemOrder::kStock;
    default:
      return ItemOrder::kNone;
  }
}

std::unique_ptr<ItemWalk> ItemWalk::open(storage::DataDirectory& dir, ItemOrder order,
                                         platform::Status* status) {
  std::unique_ptr<ItemWalk> walk(new ItemWalk(dir, order == ItemOrder::kControl));
  walk->master_ = common::ItemMaster::openForReading(dir, status);
  if (!walk->master_) return nullptr;
  return walk;
}

platform::Status ItemWalk::next(common::ItemRecord* item, bool* done) {
  // readBatch returns successfully only with at least one item or with ended_ set, so an empty
  // batch after it means the end of the index, not a run of deleted records.
  if (taken_ == batch_.size() && !ended_) {
    if (platform::Status status = readBatch(); !status) return status;
  }
  *done = taken_ == batch_.size();
  if (!*done) *item = batch_[taken_++];
  return platform::Status::Ok();
}

platform::Status ItemWalk::readBatch() {
  batch_.clear();
  taken_ = 0;
  storage::ReadScope scope(dir_);
  if (!scope.status()) return scope.status();
  const size_t which =
      by_control_ ? common::ItemMaster::kControlIndex : common::ItemMaster::kStockIndex;
  storage::BtreeIndex& index = master_->file().index(which);
  std::vector<storage::IndexEntry> found;
  std::vector<uint8_t> bytes;
  std::vector<bool> live;
  // A batch of index entries, then their records (read together where they stand together);
  // again while every record of the batch was deleted.
  while (batch_.empty() && !ended_) {
    found.clear();
    while (found.size() < kBatchItems) {
      uint32_t number = 0;
      std::string key;
      // Only the first entry of the whole walk positions the index; later batches continue after
      // the last entry taken.
      platform::Status status = started_ ? index.next(&number, &key) : index.first(&number, &key);
      started_ = true;
      if (!status) return status;
      // Entry number 0 marks the end of the index. Entries already in found are still read below.
      if (number == 0) {
        ended_ = true;
        break;
      }
      found.emplace_back(std::move(key), number);
    }
    platform::Status status = master_->file().readFoundMany(which, found, &bytes, &live);
    if (!status) return status;
    for (size_t k = 0; k < found.size(); ++k) {
      // Record k starts at k times the record size, in the order of found, so bytes and live share
      // one subscript.
      const uint8_t* record = bytes.data() + k * common::item_record::kSize;
      if (live[k]) batch_.push_back(common::decodeItem(record));
    }
  }
  return platform::Status::Ok();
}

void itemMasterUnreadable(const platform::Status& status) {
  platform::errPrintf("\a\nCan't read the item master DATAFILE.DAT: %s ", status.message.c_str());
  toolkit::pause();
  toolkit::endProgram(1);
}

}  // namespace reports
