/*
 * Reads, overwrites and appends fixed-length records behind a count field, keeping the count in
 * memory. Work on records begins with refresh, which calls load again when the generation has
 * moved or an earlier operation failed; the record number is then checked against the count. A
 * failed read or write of the file marks the object stale, so the count in memory is not relied on
 * until load has compared it with the file again. inspect and writeCount work on a bare file and
 * need no object.
 */
#include "storage/counted_file.h"

#include <cstdint>

#include "storage/damaged_file.h"
#include "storage/little_endian.h"

namespace storage {

using platform::Status;

CountedFile::CountedFile(std::unique_ptr<platform::File> file, std::string name, uint32_t length,
                         const uint64_t* generation)
    : file_(std::move(file)),
      name_(std::move(name)),
      length_(length),
      generation_(generation),
      seen_generation_(generation ? *generation : 0) {}

// Only gathers facts and judges nothing: a size that does not fit still gives an Ok status, and
// load decides what counts as damage. record_length must not be 0, as it divides the body. With
// 100-byte records a file of 254 bytes has a body of 250, so records_by_size is 2 and size_fits is
// false.
Status CountedFile::inspect(platform::File& file, uint32_t record_length, CountedFileFacts* facts) {
  *facts = CountedFileFacts{};
  Status status = file.size(&facts->size);
  if (!status) return status;
  // A file of 0 to 3 bytes passes as fitting with count 0, so load accepts it as empty.
  if (facts->size < kCountFieldSize) {
    facts->size_fits = true;
    return status;
  }
  uint8_t bytes[kCountFieldSize] = {};
  size_t got = 0;
  status = file.readAt(0, bytes, sizeof bytes, &got);
  if (!status) return status;
  if (got != sizeof bytes) return Status::Error("the record count cannot be read");
  facts->has_count = true;
  facts->count = getI32(bytes);
  const uint64_t body = facts->size - kCountFieldSize;
  facts->size_fits = body % record_length == 0;
  facts->records_by_size = body / record_length;
  return status;
}

Status CountedFile::writeCount(platform::File& file, uint32_t count) {
  uint8_t bytes[kCountFieldSize];
  putU32(bytes, count);
  return file.writeAt(0, bytes, sizeof bytes);
}

std::unique_ptr<CountedFile> CountedFile::open(std::unique_ptr<platform::File> file,
                                               std::string name, uint32_t record_length,
                                               const uint64_t* generation, Status* status) {
  std::unique_ptr<CountedFile> counted(
      new CountedFile(std::move(file), std::move(name), record_length, generation));
  *status = counted->load();
  if (!*status) return nullptr;
  return counted;
}

std::unique_ptr<CountedFile> CountedFile::create(std::unique_ptr<platform::File> file,
                                                 std::string name, uint32_t record_length,
                                                 const uint64_t* generation, Status* status) {
  *status = file->truncate(0);
  if (*status) *status = writeCount(*file, 0);
  if (!*status) return nullptr;
  return open(std::move(file), std::move(name), record_length, generation, status);
}

Status CountedFile::load() {
  CountedFileFacts facts;
  Status status = inspect(*file_, length_, &facts);
  if (!status) return Status::Error(name_ + ": " + status.message, status.code);
  if (!facts.size_fits) {
    return damagedFile(name_, "its size does not fit whole records of " +
                                  std::to_string(length_) + " bytes (its last record is cut short)");
  }
  // Checked before the comparison and the cast below: the count field is signed 32-bit, so a
  // larger number of records could never match it.
  if (facts.records_by_size > INT32_MAX) return damagedFile(name_, "it holds too many records");
  if (facts.count < 0 || static_cast<uint64_t>(facts.count) != facts.records_by_size) {
    return damagedFile(name_, "its record count " + std::to_string(facts.count) +
                                  " does not fit its size (" +
                                  std::to_string(facts.records_by_size) + " records)");
  }
  // Reached only when all checks passed. After a failure stale_ and seen_generation_ keep their
  // old values, so a refresh that called load calls it again at the next operation.
  count_ = static_cast<uint32_t>(facts.records_by_size);
  stale_ = false;
  if (generation_) seen_generation_ = *generation_;
  return status;
}

Status CountedFile::refresh() {
  if (stale_ || (generation_ && *generation_ != seen_generation_)) return load();
  return Status::Ok();
}

// Refusing 0 also protects offsetOf, where n - 1 would wrap. With 100-byte records, record 3
// starts at 4 + 2 x 100 = 204.
Status CountedFile::checkNumber(uint32_t n) const {
  if (n == 0 || n > count_) return Status::Error(name_ + ": there is no record " + std::to_string(n));
  return Status::Ok();
}

Status CountedFile::recordCount(uint32_t* count) {
  Status status = refresh();
  *count = status ? count_ : 0;
  return status;
}

Status CountedFile::read(uint32_t n, void* buffer) {
  Status status = refresh();
  if (status) status = checkNumber(n);
  if (!status) return status;
  size_t got = 0;
  status = file_->readAt(offsetOf(n), buffer, length_, &got);
  if (!status) {
    stale_ = true;
    return Status::Error(name_ + ": " + status.message, status.code);
  }
  // The count said this record exists, so a short read means the file no longer matches it; stale_
  // makes the next operation load the count again.
  if (got != length_) {
    stale_ = true;
    return damagedFile(name_, "record " + std::to_string(n) + " is cut short");
  }
  return status;
}

Status CountedFile::readMany(uint32_t first, uint32_t count, void* buffer) {
  // Leaves before the last record's number is worked out, since first + 0 - 1 would name the
  // record before first.
  if (count == 0) return Status::Ok();
  Status status = refresh();
  if (status) status = checkNumber(first);
  if (status) status = checkNumber(first + count - 1);
  if (!status) return status;
  size_t got = 0;
  const size_t wanted = size_t{count} * length_;
  status = file_->readAt(offsetOf(first), buffer, wanted, &got);
  if (!status) {
    stale_ = true;
    return Status::Error(name_ + ": " + status.message, status.code);
  }
  if (got != wanted) {
    stale_ = true;
    return damagedFile(name_, "record " + std::to_string(first + count - 1) + " is cut short");
  }
  return status;
}

Status CountedFile::write(uint32_t n, const void* buffer) {
  Status status = refresh();
  if (status) status = checkNumber(n);
  if (status) status = file_->writeAt(offsetOf(n), buffer, length_);
  // A refused record number sets this too, which costs no more than another reading of the count.
  if (!status) stale_ = true;
  return status;
}

Status CountedFile::writeMany(uint32_t first, uint32_t count, const void* buffer) {
  if (count == 0) return Status::Ok();
  Status status = refresh();
  if (status) status = checkNumber(first);
  if (status) status = checkNumber(first + count - 1);
  if (status) status = file_->writeAt(offsetOf(first), buffer, size_t{count} * length_);
  if (!status) stale_ = true;
  return status;
}

Status CountedFile::add(const void* buffer, uint32_t* n) {
  *n = 0;
  Status status = refresh();
  if (!status) return status;
  // Keeps count_ + 1 within the signed count field; one more would be stored as a negative count,
  // which load takes for damage.
  if (count_ >= static_cast<uint32_t>(INT32_MAX)) {
    return Status::Error(name_ + ": holds as many records as its count can count");
  }
  // The record goes in before the count, so the count on disk never covers a record that has not
  // been written. count_ and *n move only after both writes succeed; on failure *n stays 0.
  status = file_->writeAt(offsetOf(count_ + 1), buffer, length_);
  if (status) status = writeCount(*file_, count_ + 1);
  if (!status) {
    stale_ = true;
    return status;
  }
  *n = ++count_;
  return status;
}

Status CountedFile::remove(uint32_t n) {
  return Status::Error(name_ + ": record " + std::to_string(n) + " cannot be deleted");
}

}  // namespace storage
