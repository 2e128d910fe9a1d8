#include "reports/item_walk.h"

#include "common/item_master.h"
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
  const bool by_control = order == ItemOrder::kControl;
  const char* index_name = by_control ? common::kItemControlIndexName : common::kItemStockIndexName;
  const uint32_t key_length =
      by_control ? common::item_record::kControlKeyLength : common::item_record::kStockKeyLength;
  const uint64_t* generation = dir.generationCounter();
  std::unique_ptr<ItemWalk> walk(new ItemWalk(dir));
  auto data = dir.openFile(common::kItemDataName, platform::OpenMode::kRead, status);
  if (!data) return nullptr;
  walk->records_ = storage::RecordFile::open(std::move(data), common::kItemDataName,
                                             common::item_record::kSize, generation, status);
  if (!walk->records_) return nullptr;
  auto index = dir.openFile(index_name, platform::OpenMode::kRead, status);
  if (!index) {
    status->message = std::string(index_name) + ": " + status->message;
    return nullptr;
  }
  walk->index_ =
      storage::BtreeIndex::open(std::move(index), index_name, key_length, generation, status);
  if (!walk->index_) return nullptr;
  return walk;
}

platform::Status ItemWalk::next(common::ItemRecord* item, bool* done) {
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
  uint8_t bytes[common::item_record::kSize];
  while (batch_.size() < kBatchItems) {
    uint32_t number = 0;
    platform::Status status = started_ ? index_->next(&number) : index_->first(&number);
    started_ = true;
    if (!status) return status;
    if (number == 0) {
      ended_ = true;
      break;
    }
    if (!records_->read(number, bytes) || storage::isDeletedRecord(bytes)) continue;
    batch_.push_back(common::decodeItem(bytes));
  }
  return platform::Status::Ok();
}

void itemMasterUnreadable(const platform::Status& status) {
  platform::errPrintf("\a\nCan't read the item master DATAFILE.DAT: %s ", status.message.c_str());
  toolkit::pause();
  toolkit::endProgram(1);
}

}  // namespace reports
