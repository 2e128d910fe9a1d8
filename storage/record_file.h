// Record files: a 10-byte header, then fixed-length records numbered from 1.
//
// Record file header (10 bytes, little-endian):
//
// clang-format off
//   offset  size  field
//        0     2  magic 'C' 'R' (43h 52h): the rest of the header was written by this system
//        2     2  record length in bytes
//        4     4  one above the highest record number (1 for an empty file)
//        8     2  reserved, 0
// clang-format on
//
// Record n starts at byte 10 + (n - 1) x record length. A deleted record keeps
// its place and holds FFh FFh in its first two bytes; add always appends, so
// records keep the order in which they were added (as files from the old
// machine have them) and a record number, once given, never names another
// record.
//
// A header without the magic comes from another system (files copied from the
// old machine hold zeros there): such a file opens when the caller gives the
// record length and the file's size fits it, and its size decides the record
// count. The first add writes a header of ours.
//
// A file is damaged (storage::isDamaged) when it is shorter than a header, its size does not fit
// whole records, a header of ours counts other records than its size holds, or its header is all
// zeros with records after it (no file has one: bytes 4-7 are at least 1); it is then not opened,
// and a read that comes short fails the same way.
//
// Every change reaches the File before the call returns; nothing is held back
// between calls. When the optional generation counter changes (the transaction
// layer rolled back the bytes underneath), the header is read again before the
// next operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "storage/record_store.h"

namespace storage {

class GroupedReads;

inline constexpr uint32_t kRecordHeaderSize = 10;
inline constexpr uint32_t kRecordMagicOffset = 0;
inline constexpr uint32_t kRecordLengthOffset = 2;
inline constexpr uint32_t kRecordNextOffset = 4;
inline constexpr uint32_t kRecordReservedOffset = 8;
static_assert(kRecordNextOffset == 4 && kRecordReservedOffset + 2 == kRecordHeaderSize);

// Shortest record that can carry the deletion mark; the header field limits the
// longest.
inline constexpr uint32_t kMinRecordLength = 2;
inline constexpr uint32_t kMaxRecordLength = 0xFFFF;

// True when the record holds the deletion mark FFh FFh in its first two bytes.
bool isDeletedRecord(const void* record);

// What the header and the size of a record file say, for the repair program.
struct RecordFileFacts {
  bool ours = false;             // the header carries our magic
  uint32_t header_length = 0;    // record length in the header (ours only)
  uint32_t header_records = 0;   // bytes 4-7 minus one (0 when bytes 4-7 hold 0)
  bool header_zero = false;      // all ten header bytes hold 0
  uint64_t size = 0;             // file size in bytes
  bool size_fits = false;        // size = 10 + k x record length for a whole k
  uint64_t records_by_size = 0;  // k, the records the file holds whole
};

class RecordFile : public RecordStore {
 public:
  // Opens an existing record file. record_length 0 takes the length from a
  // header of ours; a non-zero length must agree with a header of ours, or fit
  // the size of a foreign file. `name` is used in messages only. `generation`
  // may be null.
  static std::unique_ptr<RecordFile> open(std::unique_ptr<platform::File> file, std::string name,
                                          uint32_t record_length, const uint64_t* generation,
                                          platform::Status* status);
  // Writes the header of an empty record file into `file` (whatever it held is
  // cut off).
  static std::unique_ptr<RecordFile> create(std::unique_ptr<platform::File> file, std::string name,
                                            uint32_t record_length, const uint64_t* generation,
                                            platform::Status* status);

  // Reads the header and size of `file` as a record file of `record_length`
  // bytes a record.
  static platform::Status inspect(platform::File& file, uint32_t record_length,
                                  RecordFileFacts* facts);
  // Writes a header of ours saying the file holds `records` records.
  static platform::Status writeHeader(platform::File& file, uint32_t record_length,
                                      uint32_t records);

  uint32_t recordLength() const override { return length_; }
  const std::string& name() const override { return name_; }
  // The highest record number (deleted records included).
  platform::Status recordCount(uint32_t* count) override;

  // Reads record n (1 to recordCount) into buffer (recordLength bytes), deleted
  // or not.
  platform::Status read(uint32_t n, void* buffer) override;
  platform::Status readMany(uint32_t first, uint32_t count, void* buffer) override;
  // Rewrites record n in place.
  platform::Status write(uint32_t n, const void* buffer) override;
  // Rewrites `count` records in place in one write.
  platform::Status writeMany(uint32_t first, uint32_t count, const void* buffer) override;
  // Appends a record; *n receives its number.
  platform::Status add(const void* buffer, uint32_t* n) override;
  // Appends `count` records in one write, the header written once.
  platform::Status addMany(const void* buffer, uint32_t count, uint32_t* first) override;
  // Marks record n deleted (FFh FFh in its first two bytes).
  platform::Status remove(uint32_t n) override;
  // The pages (of a unit's page images, 4096 bytes) the records lie on are read a run of
  // neighbouring pages at a time and written back whole, the bytes around the records as read:
  // no page is read again for each record it holds, and no page without one of the records is
  // written. Numbers out of order or outside the file are refused before anything is read.
  platform::Status changeNumbered(const std::vector<uint32_t>& numbers,
                                  const RecordChange& change) override;

 private:
  RecordFile(std::unique_ptr<platform::File> file, std::string name, uint32_t length,
             const uint64_t* generation);
  platform::Status load(uint32_t wanted_length, bool after_failed_write = false);
  platform::Status refresh();
  platform::Status checkNumber(uint32_t n) const;
  uint64_t offsetOf(uint32_t n) const;
  platform::Status failed(platform::Status status);

  std::unique_ptr<platform::File> file_;
  GroupedReads* group_;  // of file_ (found once, not at every operation)
  std::string name_;
  uint32_t length_;
  uint32_t count_ = 0;
  bool stale_ = false;  // a write failed: read the header again before trusting count_
  const uint64_t* generation_;
  uint64_t seen_generation_ = 0;
};

}  // namespace storage
