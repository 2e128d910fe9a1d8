// A pass over the records of a record file in file order, in large blocks: the whole-file batch
// passes (period-end clearing, sales posting, the history extract, the status-code sort) read and
// rewrite records through it instead of one small read and one small write per record.
//
//   storage::RecordPass pass(*file, common::item_record::kSize);
//   while (pass.next()) {
//     uint8_t* record = pass.record();        // record pass.number(), counted from 1
//     if (storage::isDeletedRecord(record)) continue;
//     ...change the bytes...
//     pass.changed();
//   }
//   if (!pass.status()) ...pass.writeFailed() tells a failed write-back from a failed read...
//   status = pass.finish();
//
// Contract:
//   - `file` is any platform::File, normally one from DataDirectory::openFile. Record n lies at
//     header_size + (n - 1) x record_length. The pass ends at the end of the file: a torn last
//     record (the size not a whole number of records) is not given out, as a reader of one
//     record at a time would stop there too. The file's size never changes.
//   - record() points at the bytes of the current record, valid until the next call of next()
//     or finish(); the caller may change them in place and must then call changed() before the
//     next next().
//   - Changed records reach the file block by block, in one write from the first to the last
//     changed record of the block (records between them that were not changed are written back
//     with the very bytes read), when next() moves past their block, and at the latest in
//     finish(). Records before the first and after the last changed one are not written, so a
//     pass that changes nothing writes nothing. Call finish() once,
//     after the last next() (also when stopping early), before the unit is committed. Inside a
//     unit of work the writes join the unit: its memory budget bounds what stays in memory, and
//     a failed pass is undone by rolling the unit back.
//   - Memory: one block of kPassBlockBytes (rounded down to whole records, at least one record),
//     whatever the file's size.
//   - next() is false at the end and on a failure: status() tells which, writeFailed() whether
//     the failure was writing back a block (else reading one).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "storage/record_file.h"

namespace storage {

inline constexpr size_t kPassBlockBytes = 1 << 20;

class RecordPass {
 public:
  RecordPass(platform::File& file, uint32_t record_length,
             uint64_t header_size = kRecordHeaderSize);

  bool next();
  uint8_t* record() { return block_.data() + static_cast<size_t>(index_) * length_; }
  uint32_t number() const { return first_ + index_; }
  void changed();
  platform::Status finish();

  const platform::Status& status() const { return status_; }
  bool writeFailed() const { return write_failed_; }

 private:
  platform::Status writeBack();
  platform::Status readBlock();

  platform::File& file_;
  uint32_t length_;
  uint64_t header_size_;
  uint32_t per_block_;
  std::vector<uint8_t> block_;
  uint32_t first_ = 1;        // number of the block's first record
  uint32_t count_ = 0;        // whole records in the block
  uint32_t index_ = 0;        // current record within the block
  bool started_ = false;
  bool at_end_ = false;
  std::vector<bool> changed_;  // by index within the block
  bool any_changed_ = false;
  platform::Status status_;
  bool write_failed_ = false;
};

}  // namespace storage
