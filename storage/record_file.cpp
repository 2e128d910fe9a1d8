/*
 * Keeps fixed-length records, numbered from 1, behind a short header that stores the record length
 * and the count plus one. A handle comes from open or create, and both go through load, which
 * compares header and file size and settles length_ and count_. Later operations hold the reads of
 * their group, call refresh to reload those two when they may be out of date, check the record
 * numbers and then touch the file. An I/O failure sets stale_, which makes the next operation load
 * again before it relies on count_.
 */
#include "storage/record_file.h"

#include <algorithm>
#include <cstring>

#include "platform/large_memory.h"
#include "storage/damaged_file.h"
#include "storage/grouped_reads.h"
#include "storage/little_endian.h"
#include "storage/page_images.h"

namespace storage {

namespace {

constexpr uint8_t kMagic[2] = {'C', 'R'};
constexpr uint64_t kMaxRecords = 0xFFFFFFFEu;  // bytes 4-7 must still hold one above the last
// Pages read at a time by changeNumbered (about 1 MiB).
constexpr uint64_t kUpdateRunPages = (1 << 20) / kPageSize;

// A short read is not an error here: the status stays ok and *whole turns false, so callers can
// tell a file that ends early from a read that failed.
platform::Status readExactly(platform::File& file, uint64_t offset, void* buffer, size_t n,
                             bool* whole) {
  size_t got = 0;
  platform::Status status = file.readAt(offset, buffer, n, &got);
  *whole = status.ok && got == n;
  return status;
}

}  // namespace

// Matches the two bytes remove writes. The rest of a removed record is still as it was, so only
// the start is looked at.
bool isDeletedRecord(const void* record) {
  const auto* p = static_cast<const uint8_t*>(record);
  return p[0] == 0xFF && p[1] == 0xFF;
}

// Gathers facts without judging them, which is left to load. A file shorter than the header is no
// failure: only its size is filled in and the other facts keep their defaults.
platform::Status RecordFile::inspect(platform::File& file, uint32_t record_length,
                                     RecordFileFacts* facts) {
  *facts = RecordFileFacts{};
  platform::Status status = file.size(&facts->size);
  if (!status) return status;
  uint8_t header[kRecordHeaderSize] = {};
  if (facts->size >= kRecordHeaderSize) {
    bool whole = false;
    status = readExactly(file, 0, header, sizeof header, &whole);
    if (!status) return status;
    if (!whole) return platform::Status::Error("the header cannot be read");
    facts->ours = std::memcmp(header + kRecordMagicOffset, kMagic, sizeof kMagic) == 0;
    if (facts->ours) facts->header_length = getU16(header + kRecordLengthOffset);
    // The field holds the number the next record will get: 6 means 5 records. Zero is caught
    // first, because subtracting one from it would wrap to 0xFFFFFFFF.
    const uint32_t next = getU32(header + kRecordNextOffset);
    facts->header_records = next == 0 ? 0 : next - 1;
    facts->header_zero = std::all_of(header, header + sizeof header, [](uint8_t b) { return b == 0; });
  }
  // A length given by the caller wins over the header's, so the size facts may rest on a length
  // the header contradicts. load therefore compares the two lengths before it uses size_fits or
  // records_by_size.
  const uint32_t length = record_length != 0 ? record_length : facts->header_length;
  if (length >= kMinRecordLength && facts->size >= kRecordHeaderSize) {
    const uint64_t body = facts->size - kRecordHeaderSize;
    facts->size_fits = body % length == 0;
    facts->records_by_size = body / length;
  }
  return platform::Status::Ok();
}

platform::Status RecordFile::writeHeader(platform::File& file, uint32_t record_length,
                                         uint32_t records) {
  uint8_t header[kRecordHeaderSize] = {};
  std::memcpy(header + kRecordMagicOffset, kMagic, sizeof kMagic);
  putU16(header + kRecordLengthOffset, static_cast<uint16_t>(record_length));
  // An empty file gets 1 here, not 0. The largest count, 0xFFFFFFFE, becomes 0xFFFFFFFF and still
  // fits the field.
  putU32(header + kRecordNextOffset, records + 1);
  return file.writeAt(0, header, sizeof header);
}

// group_ is made from *file_, so file_ has to be declared before it in the class. The generation
// counter is not copied but read again by refresh, so it must outlive this object; null means
// there is no counter to watch.
RecordFile::RecordFile(std::unique_ptr<platform::File> file, std::string name, uint32_t length,
                       const uint64_t* generation)
    : file_(std::move(file)),
      group_(HeldReads::groupOf(*file_)),
      name_(std::move(name)),
      length_(length),
      generation_(generation),
      seen_generation_(generation ? *generation : 0) {}

std::unique_ptr<RecordFile> RecordFile::open(std::unique_ptr<platform::File> file, std::string name,
                                             uint32_t record_length, const uint64_t* generation,
                                             platform::Status* status) {
  std::unique_ptr<RecordFile> records(
      new RecordFile(std::move(file), std::move(name), record_length, generation));
  // Declared after records, so it is destroyed first when a failed load returns and takes the file
  // down with it.
  HeldReads held(records->group_);
  *status = held.status() ? records->load(record_length) : held.status();
  if (!*status) return nullptr;
  return records;
}

std::unique_ptr<RecordFile> RecordFile::create(std::unique_ptr<platform::File> file,
                                               std::string name, uint32_t record_length,
                                               const uint64_t* generation,
                                               platform::Status* status) {
  // Checked before the truncate, so an impossible length leaves the existing contents alone.
  if (record_length < kMinRecordLength || record_length > kMaxRecordLength) {
    *status = platform::Status::Error(name + ": record length " + std::to_string(record_length) +
                                      " is not possible");
    return nullptr;
  }
  *status = file->truncate(0);
  if (*status) *status = writeHeader(*file, record_length, 0);
  if (!*status) return nullptr;
  return open(std::move(file), std::move(name), record_length, generation, status);
}

// Reads the header and size and decides the record length and count, or says
// why the file cannot be used as a record file of `wanted_length` (0: any
// length a header of ours gives).
platform::Status RecordFile::load(uint32_t wanted_length, bool after_failed_write) {
  // Members are assigned only after the last check. A failed load leaves stale_ and
  // seen_generation_ as they were, so the next refresh tries again.
  RecordFileFacts facts;
  platform::Status status = inspect(*file_, wanted_length, &facts);
  if (!status) return platform::Status::Error(name_ + ": " + status.message, status.code);
  auto error = [this](const std::string& what) { return damagedFile(name_, what); };
  if (facts.size < kRecordHeaderSize) return error("the file is too short to be a record file");
  if (facts.ours && wanted_length != 0 && facts.header_length != wanted_length) {
    return error("record length " + std::to_string(facts.header_length) + " where " +
                 std::to_string(wanted_length) + " was expected");
  }
  if (!facts.ours && wanted_length == 0) {
    return platform::Status::Error(name_ +
                                   ": the record length is unknown (the header was not written by "
                                   "this system)");
  }
  const uint32_t length = facts.ours ? facts.header_length : wanted_length;
  if (length < kMinRecordLength || length > kMaxRecordLength) {
    return error("record length " + std::to_string(length) + " is not possible");
  }
  if (!facts.size_fits) {
    return error("the file size does not fit records of " + std::to_string(length) +
                 " bytes (its last record is cut short)");
  }
  // This limit lets the count be narrowed to 32 bits below, and keeps the count plus one within
  // the header field.
  if (facts.records_by_size > kMaxRecords) return error("the file holds too many records");
  // An all-zero header has no magic, so with a wanted length it would otherwise pass as one from
  // another system and the size would decide. With no records after it, the file is accepted as
  // empty.
  if (facts.header_zero && facts.records_by_size > 0) {
    return error("its header is all zeros but " + std::to_string(facts.records_by_size) +
                 " records follow it");
  }
  // After this handle's own failed append the record may have landed without its header: the
  // header is right then, the bytes past it are overwritten by the next add.
  const bool own_append = after_failed_write && facts.header_records < facts.records_by_size;
  // A header from another system may disagree with the size: the size decides then.
  if (facts.ours && facts.header_records != facts.records_by_size && !own_append) {
    return error("the header counts " + std::to_string(facts.header_records) +
                 " records but the file holds " + std::to_string(facts.records_by_size));
  }
  length_ = length;
  // With a header count of 5 and room for 6 records after a failed append, count_ becomes 5 and
  // the next add writes record 6 over the leftover.
  count_ = facts.ours && own_append ? facts.header_records
                                    : static_cast<uint32_t>(facts.records_by_size);
  stale_ = false;
  if (generation_) seen_generation_ = *generation_;
  return platform::Status::Ok();
}

// Costs one comparison when nothing has changed. Passing length_ as the wanted length means a file
// that now has another record length is refused, not silently adopted.
platform::Status RecordFile::refresh() {
  if (stale_ || (generation_ && *generation_ != seen_generation_)) return load(length_, stale_);
  return platform::Status::Ok();
}

// Called only with a failed status; adds the file name and keeps the error code.
platform::Status RecordFile::failed(platform::Status status) {
  stale_ = true;
  return platform::Status::Error(name_ + ": " + status.message, status.code);
}

// Compares with count_, so refresh has to come first. An empty file has no valid number.
platform::Status RecordFile::checkNumber(uint32_t n) const {
  if (n == 0 || n > count_) {
    return platform::Status::Error(name_ + ": there is no record " + std::to_string(n));
  }
  return platform::Status::Ok();
}

uint64_t RecordFile::offsetOf(uint32_t n) const {
  // n must be at least 1, or n - 1 wraps. The cast comes before the multiplication because the
  // product can pass 32 bits: record 50,000,001 of 100 bytes starts 5,000,000,000 bytes after the
  // header.
  return kRecordHeaderSize + static_cast<uint64_t>(n - 1) * length_;
}

platform::Status RecordFile::recordCount(uint32_t* count) {
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  *count = status ? count_ : 0;
  return status;
}

platform::Status RecordFile::read(uint32_t n, void* buffer) { return readMany(n, 1, buffer); }

platform::Status RecordFile::readMany(uint32_t first, uint32_t count, void* buffer) {
  if (count == 0) return platform::Status::Ok();
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (status) status = checkNumber(first);
  if (status) status = checkNumber(first + count - 1);
  if (!status) return status;
  bool whole = false;
  status = readExactly(*file_, offsetOf(first), buffer, size_t{count} * length_, &whole);
  if (!status) return failed(status);
  if (!whole) {
    // The file is shorter than count_ promised, so the count is not relied on again until a
    // reload.
    stale_ = true;
    return damagedFile(name_, "record " + std::to_string(first + count - 1) +
                                  " lies past the end of the file");
  }
  return status;
}

platform::Status RecordFile::write(uint32_t n, const void* buffer) {
  return writeMany(n, 1, buffer);
}

platform::Status RecordFile::writeMany(uint32_t first, uint32_t count, const void* buffer) {
  if (count == 0) return platform::Status::Ok();
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (status) status = checkNumber(first);
  if (status) status = checkNumber(first + count - 1);
  if (!status) return status;
  // Existing records are overwritten in place, so the count and the header stay as they are.
  status = file_->writeAt(offsetOf(first), buffer, size_t{count} * length_);
  return status ? status : failed(status);
}

platform::Status RecordFile::add(const void* buffer, uint32_t* n) {
  *n = 0;
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (!status) return status;
  if (count_ >= kMaxRecords) return platform::Status::Error(name_ + ": the file is full");
  const uint32_t number = count_ + 1;
  // The record goes first and the header second. If the header write fails, the header counts too
  // few, which load accepts on this handle; the other order could leave it counting a record that
  // is not there, which load rejects. count_ moves only after both succeed.
  status = file_->writeAt(offsetOf(number), buffer, length_);
  if (status) status = writeHeader(*file_, length_, number);
  if (!status) return failed(status);
  count_ = number;
  *n = number;
  return status;
}

platform::Status RecordFile::addMany(const void* buffer, uint32_t count, uint32_t* first) {
  *first = 0;
  if (count == 0) return platform::Status::Ok();
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (!status) return status;
  // Written as a subtraction because count_ + count could wrap: with count_ at 0xFFFFFFFC there is
  // room for 2, so 5 is refused, while the sum would come out as 1.
  if (count > kMaxRecords - count_) return platform::Status::Error(name_ + ": the file is full");
  const uint32_t number = count_ + 1;
  status = file_->writeAt(offsetOf(number), buffer, size_t{count} * length_);
  if (status) status = writeHeader(*file_, length_, count_ + count);
  if (!status) return failed(status);
  count_ += count;
  *first = number;
  return status;
}

// The record keeps its place and number, and the count does not drop. Reading it still succeeds,
// so callers use isDeletedRecord to recognise it.
platform::Status RecordFile::remove(uint32_t n) {
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (status) status = checkNumber(n);
  if (!status) return status;
  const uint8_t mark[2] = {0xFF, 0xFF};
  status = file_->writeAt(offsetOf(n), mark, sizeof mark);
  return status ? status : failed(status);
}

platform::Status RecordFile::changeNumbered(const std::vector<uint32_t>& numbers,
                                            const RecordChange& change) {
  if (numbers.empty()) return platform::Status::Ok();
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  // Strictly ascending, so a duplicate is refused too. The order also makes checking the first and
  // last number enough for the whole list, and a bad list is turned down before anything is
  // written.
  for (size_t k = 1; status && k < numbers.size(); ++k) {
    if (numbers[k] <= numbers[k - 1]) {
      status = platform::Status::Error(
          name_ + ": the records to change are not in ascending order (record " +
              std::to_string(numbers[k]) + " after " + std::to_string(numbers[k - 1]) + ")",
          EINVAL);
    }
  }
  if (status) status = checkNumber(numbers.front());
  if (status) status = checkNumber(numbers.back());
  if (!status) return status;
  const uint64_t file_end = offsetOf(count_) + length_;
  auto firstPage = [&](uint32_t n) { return offsetOf(n) / kPageSize; };
  auto lastPage = [&](uint32_t n) { return (offsetOf(n) + length_ - 1) / kPageSize; };
  platform::LargeBytes run;
  std::vector<bool> touched;
  for (size_t a = 0; a < numbers.size();) {
    // A run of pages, up to about a megabyte: records one page apart share it (the page between
    // is read, never written).
    const uint64_t first = firstPage(numbers[a]);
    uint64_t last = lastPage(numbers[a]);
    size_t b = a + 1;
    for (; b < numbers.size(); ++b) {
      const uint64_t to = lastPage(numbers[b]);
      // With last at page 4, a record starting on page 6 joins the run and one starting on page 7
      // begins a new run. The first record is taken untested, so the outer loop always advances.
      if (firstPage(numbers[b]) > last + 2 || to - first >= kUpdateRunPages) break;
      last = to;
    }
    // Page 0 also holds the file header, which is read along and written back unchanged.
    const uint64_t start = first * kPageSize;
    const uint64_t end = std::min((last + 1) * kPageSize, file_end);
    run.resize(static_cast<size_t>(end - start));
    bool whole = false;
    status = readExactly(*file_, start, run.data(), run.size(), &whole);
    if (!status) return failed(status);
    if (!whole) {
      stale_ = true;
      return damagedFile(
          name_, "record " + std::to_string(numbers[b - 1]) + " lies past the end of the file");
    }
    touched.assign(static_cast<size_t>(last - first + 1), false);
    for (size_t k = a; k < b; ++k) {
      const uint32_t n = numbers[k];
      // The pointer is good only during the call, since run is reused. If change fails, nothing of
      // this run is written, but earlier runs stay written; stale_ is not set because the file
      // itself did not fail.
      if (status = change(n, run.data() + (offsetOf(n) - start)); !status) return status;
      for (uint64_t p = firstPage(n); p <= lastPage(n); ++p) touched[p - first] = true;
    }
    // Each stretch of pages holding the records in one write, whole pages (the end of the file
    // aside).
    for (size_t p = 0; p < touched.size();) {
      if (!touched[p]) {
        ++p;
        continue;
      }
      size_t q = p;
      while (q < touched.size() && touched[q]) ++q;
      const uint64_t from = start + p * kPageSize;
      // Pages marked yes, no, yes give two writes. The minimum matters for the last page, which
      // may be partial: a full one would lengthen the file.
      const uint64_t to = std::min<uint64_t>(start + q * kPageSize, end);
      status = file_->writeAt(from, run.data() + (from - start), static_cast<size_t>(to - from));
      if (!status) return failed(status);
      p = q;
    }
    // This run is already written, so if the next record begins on the page where it ended, that
    // page is read again with these changes in it.
    a = b;
  }
  return status;
}

}  // namespace storage
