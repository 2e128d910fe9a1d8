// What an indexed record file needs of the file that holds its records: fixed-length records
// numbered from 1, read and written whole. Two layouts implement it: the record file with its
// 10-byte header (record_file.h) and the counted file, a 4-byte record count before the records
// (counted_file.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace storage {

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  virtual uint32_t recordLength() const = 0;
  // The file's name in messages.
  virtual const std::string& name() const = 0;
  // The highest record number (deleted records included).
  virtual platform::Status recordCount(uint32_t* count) = 0;
  // Reads record n (1 to recordCount) whole into buffer (recordLength bytes), or fails.
  virtual platform::Status read(uint32_t n, void* buffer) = 0;
  // Reads `count` records from record `first` on, whole, into buffer (count x recordLength bytes).
  virtual platform::Status readMany(uint32_t first, uint32_t count, void* buffer) = 0;
  // Rewrites record n in place.
  virtual platform::Status write(uint32_t n, const void* buffer) = 0;
  // Rewrites `count` records from record `first` on (count x recordLength bytes), each of them
  // existing. Here one by one; a layout may write them at once.
  virtual platform::Status writeMany(uint32_t first, uint32_t count, const void* buffer) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (uint32_t k = 0; k < count; ++k) {
      if (platform::Status status = write(first + k, bytes + size_t{k} * recordLength());
          !status) {
        return status;
      }
    }
    return platform::Status::Ok();
  }
  // Appends a record; *n receives its number.
  virtual platform::Status add(const void* buffer, uint32_t* n) = 0;
  // Appends `count` records (count x recordLength bytes); *first receives the first one's
  // number. Here one by one; a layout may write them at once.
  virtual platform::Status addMany(const void* buffer, uint32_t count, uint32_t* first) {
    *first = 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t n = 0;
      if (platform::Status status = add(bytes + size_t{k} * recordLength(), &n); !status) {
        return status;
      }
      if (k == 0) *first = n;
    }
    return platform::Status::Ok();
  }
  // Marks record n deleted (FFh FFh in its first two bytes).
  virtual platform::Status remove(uint32_t n) = 0;

  // Changes records scattered through the file in place: for each number (ascending, no repeats,
  // each 1 to the record count) `change` gets the record's bytes and may alter them; they go
  // back to the file. A failure of `change` stops there (records before it may be written: run
  // it inside a unit of work). Here a read and a write a record; a layout may read and write
  // many at once.
  using RecordChange = std::function<platform::Status(uint32_t n, uint8_t* record)>;
  virtual platform::Status changeNumbered(const std::vector<uint32_t>& numbers,
                                          const RecordChange& change) {
    std::vector<uint8_t> record(recordLength());
    for (const uint32_t n : numbers) {
      platform::Status status = read(n, record.data());
      if (status) status = change(n, record.data());
      if (status) status = write(n, record.data());
      if (!status) return status;
    }
    return platform::Status::Ok();
  }
};

}  // namespace storage
