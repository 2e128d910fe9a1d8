// Counted files: a 4-byte record count, then fixed-length records numbered from 1.
//
// Counted file (little-endian):
//
// clang-format off
//   offset                     size     field
//        0                        4     count: signed, number of the last record (0: none)
//        4 + (n - 1) x length  length   record n (n = 1 .. count)
// clang-format on
//
// Records are never deleted. A file shorter than the count field holds no records (the first add
// writes the count). The file is damaged (storage::isDamaged) when its count is negative, differs
// from the records its size holds, or its size does not fit whole records; it is then not opened.
//
// Every change reaches the File before the call returns. When the optional generation counter
// changes (the transaction layer rolled back the bytes underneath), the count is read again
// before the next operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "storage/record_store.h"

namespace storage {

inline constexpr uint32_t kCountFieldSize = 4;

// What the count and the size of a counted file say, for the repair program.
struct CountedFileFacts {
  uint64_t size = 0;             // file size in bytes
  bool has_count = false;        // the file holds the count field
  int32_t count = 0;             // the count field (0 without one)
  bool size_fits = false;        // size = 4 + k x record length for a whole k (or below 4)
  uint64_t records_by_size = 0;  // k, the records the file holds whole
};

class CountedFile : public RecordStore {
 public:
  // Opens an existing counted file of `record_length`-byte records. `name` is used in messages
  // only. `generation` may be null.
  static std::unique_ptr<CountedFile> open(std::unique_ptr<platform::File> file, std::string name,
                                           uint32_t record_length, const uint64_t* generation,
                                           platform::Status* status);
  // Writes count 0 into `file` (whatever it held is cut off).
  static std::unique_ptr<CountedFile> create(std::unique_ptr<platform::File> file, std::string name,
                                             uint32_t record_length, const uint64_t* generation,
                                             platform::Status* status);
  static platform::Status inspect(platform::File& file, uint32_t record_length,
                                  CountedFileFacts* facts);
  static platform::Status writeCount(platform::File& file, uint32_t count);

  uint32_t recordLength() const override { return length_; }
  const std::string& name() const override { return name_; }
  platform::Status recordCount(uint32_t* count) override;
  platform::Status read(uint32_t n, void* buffer) override;
  platform::Status readMany(uint32_t first, uint32_t count, void* buffer) override;
  platform::Status write(uint32_t n, const void* buffer) override;
  // One write for the `count` records.
  platform::Status writeMany(uint32_t first, uint32_t count, const void* buffer) override;
  platform::Status add(const void* buffer, uint32_t* n) override;
  // Records of a counted file are never deleted: always an error.
  platform::Status remove(uint32_t n) override;

 private:
  CountedFile(std::unique_ptr<platform::File> file, std::string name, uint32_t length,
              const uint64_t* generation);
  platform::Status load();
  platform::Status refresh();
  platform::Status checkNumber(uint32_t n) const;
  uint64_t offsetOf(uint32_t n) const { return kCountFieldSize + uint64_t{n - 1} * length_; }

  std::unique_ptr<platform::File> file_;
  std::string name_;
  uint32_t length_;
  uint32_t count_ = 0;
  bool stale_ = false;
  const uint64_t* generation_;
  uint64_t seen_generation_ = 0;
};

}  // namespace storage
