/*
 * Walks the item file block by block through a file handle of its own, taking the record count
 * from the master and passing decoded live items to the callback.
 */
#include "common/item_pass.h"

#include <algorithm>
#include <vector>

#include "storage/record_file.h"
#include "storage/unit_scope.h"

namespace common {

platform::Status forEachLiveItem(
    storage::DataDirectory& dir, ItemMaster& master,
    const std::function<platform::Status(uint32_t n, const ItemRecord& item)>& visit) {
  platform::Status status;
  std::unique_ptr<platform::File> file =
      dir.openFile(kItemDataName, platform::OpenMode::kRead, &status);
  if (!file) return status;
  constexpr size_t kLength = item_record::kSize;
  std::vector<uint8_t> block(kItemPassBlock * kLength);
  for (uint32_t first = 1;;) {
    size_t whole = 0;
    {
      storage::ReadScope scope(dir);
      if (!scope.status()) return scope.status();
      uint32_t count = 0;
      if (status = master.records().recordCount(&count); !status) return status;
      // Also keeps the unsigned count - first + 1 below from wrapping. With 10000 records the
      // blocks start at 1, 4097 and 8193, the last holding 1808.
      if (first > count) return platform::Status::Ok();
      const size_t wanted = std::min<size_t>(kItemPassBlock, count - first + 1);
      size_t got = 0;
      status = file->readAt(storage::kRecordHeaderSize + uint64_t{first - 1} * kLength,
                            block.data(), wanted * kLength, &got);
      if (!status) return status;
      // The division drops a record cut short at the end of the file.
      whole = got / kLength;
    }
    if (whole == 0) return platform::Status::Ok();
    for (size_t i = 0; i < whole; ++i) {
      const uint8_t* bytes = block.data() + i * kLength;
      if (storage::isDeletedRecord(bytes)) continue;
      if (status = visit(first + static_cast<uint32_t>(i), decodeItem(bytes)); !status) {
        return status;
      }
    }
    // Advances by the records actually read, so a short read skips none.
    first += static_cast<uint32_t>(whole);
  }
}

}  // namespace common
