/*
 * Walks a file's records through one block buffer. next() moves an index within the block and, at
 * its end, writes the changed stretch back before reading the following block over it. changed()
 * marks the current record for that write, and finish() writes what the last block still holds.
 * The first failure stays in status_ and ends the pass.
 */
#include "storage/record_pass.h"

#include <algorithm>

namespace storage {

using platform::Status;

RecordPass::RecordPass(platform::File& file, uint32_t record_length, uint64_t header_size)
    : file_(file),
      length_(std::max<uint32_t>(record_length, 1)),
      header_size_(header_size),
      per_block_(std::max<uint32_t>(static_cast<uint32_t>(kPassBlockBytes / length_), 1)) {}

Status RecordPass::readBlock() {
  block_.resize(static_cast<size_t>(per_block_) * length_);
  size_t got = 0;
  const uint64_t offset = header_size_ + uint64_t{first_ - 1} * length_;
  Status s = file_.readAt(offset, block_.data(), block_.size(), &got);
  if (!s) return s;
  count_ = static_cast<uint32_t>(got / length_);
  // A file ending exactly at a block's end is not noticed here; the next read then gives no
  // records, and next() returns false.
  if (count_ < per_block_) at_end_ = true;
  changed_.assign(count_, false);
  any_changed_ = false;
  index_ = 0;
  return Status::Ok();
}

Status RecordPass::writeBack() {
  if (!any_changed_) return Status::Ok();
  any_changed_ = false;
  uint32_t first = 0, end = count_;
  while (!changed_[first]) ++first;
  while (!changed_[end - 1]) --end;
  // first_ counts from 1, first from 0: with first_ 101 and first 4, the write starts at record
  // 105, after 104 records.
  const uint64_t offset = header_size_ + (uint64_t{first_} + first - 1) * length_;
  return file_.writeAt(offset, block_.data() + static_cast<size_t>(first) * length_,
                       static_cast<size_t>(end - first) * length_);
}

bool RecordPass::next() {
  if (!status_) return false;
  if (!started_) {
    started_ = true;
    status_ = readBlock();
    return status_ && count_ > 0;
  }
  if (index_ + 1 < count_) {
    ++index_;
    return true;
  }
  if (Status s = writeBack(); !s) {
    status_ = s;
    write_failed_ = true;
    return false;
  }
  if (at_end_ || count_ == 0) {
    // With no current record, a late changed() marks nothing.
    count_ = index_ = 0;
    return false;
  }
  first_ += count_;
  status_ = readBlock();
  return status_ && count_ > 0;
}

void RecordPass::changed() {
  if (index_ < count_) {
    changed_[index_] = true;
    any_changed_ = true;
  }
}

Status RecordPass::finish() {
  if (!status_) return status_;
  Status s = writeBack();
  if (!s) {
    status_ = s;
    write_failed_ = true;
  }
  block_.clear();
  block_.shrink_to_fit();
  return s;
}

}  // namespace storage
