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
  storage::BtreeIndex& index = by_control_ ? master_->byControl() : master_->byStock();
  while (batch_.size() < kBatchItems) {
    uint32_t number = 0;
    std::string key;
    platform::Status status = started_ ? index.next(&number, &key) : index.first(&number, &key);
    started_ = true;
    if (!status) return status;
    if (number == 0) {
      ended_ = true;
      break;
    }
    common::ItemRecord item;
    bool live = false;
    status = by_control_ ? master_->readFoundByControl(key, number, &item, &live)
                         : master_->readFoundByStock(key, number, &item, &live);
    if (!status) return status;
    if (live) batch_.push_back(item);
  }
  return platform::Status::Ok();
}

void itemMasterUnreadable(const platform::Status& status) {
  platform::errPrintf("\a\nCan't read the item master DATAFILE.DAT: %s ", status.message.c_str());
  toolkit::pause();
  toolkit::endProgram(1);
}

}  // namespace reports
