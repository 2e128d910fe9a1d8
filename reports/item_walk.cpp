#include "reports/item_walk.h"

#include "common/item_master.h"
#include "platform/console.h"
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
  std::unique_ptr<ItemWalk> walk(new ItemWalk);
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
  uint8_t bytes[common::item_record::kSize];
  for (;;) {
    uint32_t number = 0;
    platform::Status status = started_ ? index_->next(&number) : index_->first(&number);
    started_ = true;
    if (!status) return status;
    if (number == 0) {
      *done = true;
      return platform::Status::Ok();
    }
    if (!records_->read(number, bytes)) continue;
    *item = common::decodeItem(bytes);
    if (item->deleted()) continue;
    *done = false;
    return platform::Status::Ok();
  }
}

void itemMasterUnreadable(const platform::Status& status) {
  platform::errPrintf("\a\nCan't read the item master DATAFILE.DAT: %s ", status.message.c_str());
  toolkit::pause();
  toolkit::endProgram(1);
}

}  // namespace reports
