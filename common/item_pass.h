// Every live item of the item master in file order, read in large blocks: for the readers of
// the whole file (the CSV export, suggested orders), one read and one hold of the directory's
// lock a block of items instead of a read and a lock for each one.
//
// Each block is read under one ReadScope (one committed state; nothing more inside a unit of
// work, which holds the lock already); `visit` runs after the block's scope has ended, so what
// it does (writing a file, adding to an order) never keeps another program's commit waiting.
// Records up to the header's count are given, deleted ones skipped; a short file ends the pass.
#pragma once

#include <cstdint>
#include <functional>

#include "common/item_master.h"
#include "common/item_record.h"
#include "storage/transaction.h"

namespace common {

inline constexpr uint32_t kItemPassBlock = 4096;  // items a block: about 1 MB

// Stops at the first status from visit that is not ok and returns it.
platform::Status forEachLiveItem(
    storage::DataDirectory& dir, ItemMaster& master,
    const std::function<platform::Status(uint32_t n, const ItemRecord& item)>& visit);

}  // namespace common
