#include "storage/external_sort.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "storage/little_endian.h"

namespace storage {

namespace {

// The size the search for a buffer starts from: it is lowered by one step before each attempt.
constexpr size_t kSortStartSize = kSortFirstBufferSize + kSortBufferStep;
// An attempt that fails at this size or below ends the search.
constexpr size_t kSortGiveUpSize = 10240;
static_assert(kSortGiveUpSize - kSortBufferStep < kSortSmallestBufferSize &&
              kSortSmallestBufferSize <= kSortGiveUpSize);
constexpr size_t kPointerBytes = 2;
constexpr size_t kRunDescriptorBytes = 6;  // window pointer, records in memory, records on file
constexpr uint8_t kSentinel = 0x7F;

std::unique_ptr<uint8_t[]> plainAllocate(size_t bytes) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]);
}

SortStatus sortFailure(SortFault fault, std::string message) {
  return SortStatus{fault, std::move(message)};
}

std::string join(const std::string& dir, const char* name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool descending(char order) { return order == 'Z' || order == 'z'; }

}  // namespace

namespace {

// The signed difference of the first byte in a[i..end) that differs from b's, 0 when none does.
inline int firstDifference(const uint8_t* a, const uint8_t* b, size_t i, size_t end) {
  // Eight bytes at a time up to the first byte that differs, which then decides below.
  for (; end - i >= 8; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x == y) continue;
    const uint64_t differ = x ^ y;
    i += static_cast<size_t>(std::endian::native == std::endian::little
                                 ? std::countr_zero(differ)
                                 : std::countl_zero(differ)) / 8;
    break;
  }
  for (; i < end; ++i) {
    const int difference = static_cast<int8_t>(a[i]) - static_cast<int8_t>(b[i]);
    if (difference != 0) return difference;
  }
  return 0;
}

}  // namespace

int compareSortRecords(const SortDescription& description, const uint8_t* a, const uint8_t* b) {
  if (a[0] == kSentinel || b[0] == kSentinel) {
    return static_cast<int8_t>(a[0]) - static_cast<int8_t>(b[0]);
  }
  for (const SortKey& key : description.keys) {
    if (key.length == 0) continue;  // takes no part (its position may be 0)
    const size_t from = key.position - size_t{1};
    const int difference = firstDifference(a, b, from, from + key.length);
    if (difference != 0) return descending(key.order) ? -difference : difference;
  }
  return 0;
}

int ExternalSort::compare(const uint8_t* a, const uint8_t* b) const {
  if (a[0] == kSentinel || b[0] == kSentinel) {
    return static_cast<int8_t>(a[0]) - static_cast<int8_t>(b[0]);
  }
  for (int k = 0; k < key_count_; ++k) {
    const Key& key = keys_[k];
    const int difference = firstDifference(a, b, key.from, key.end);
    if (difference != 0) return key.descending ? -difference : difference;
  }
  return 0;
}

ExternalSort::ExternalSort(const SortDescription& description, std::string work_dir)
    : description_(description),
      length_(description.record_length),
      work_dir_(std::move(work_dir)) {
  work_[0].path = join(work_dir_, kSortWorkFile1);
  work_[1].path = join(work_dir_, kSortWorkFile2);
  for (const SortKey& key : description.keys) {
    if (key.length == 0) continue;
    const size_t from = key.position - size_t{1};
    keys_[key_count_++] = {from, from + key.length, descending(key.order)};
  }
}

std::unique_ptr<ExternalSort> ExternalSort::start(const SortDescription& description,
                                                  std::string work_dir, SortStatus* status,
                                                  Allocator allocator) {
  const size_t length = description.record_length;
  bool keys_inside = length > 0;
  for (const SortKey& key : description.keys) {
    if (key.length == 0) continue;
    keys_inside =
        keys_inside && key.position >= 1 && size_t{key.position} - 1 + key.length <= length;
  }
  if (!keys_inside) {
    *status = sortFailure(SortFault::kBadDescription,
                          "sort keys outside records of " + std::to_string(length) + " bytes");
    return nullptr;
  }
  if (!allocator) allocator = plainAllocate;
  std::unique_ptr<uint8_t[]> buffer;
  size_t size = kSortStartSize;
  for (;;) {
    size -= kSortBufferStep;
    buffer = allocator(size);
    if (buffer) break;
    if (size <= kSortGiveUpSize) {
      *status = sortFailure(SortFault::kNoBuffer, "not enough memory for the sort buffer");
      return nullptr;
    }
  }
  // The merge needs two records of a run in memory.
  if (size / (length + kPointerBytes) < 2) {
    *status = sortFailure(SortFault::kBadDescription,
                          "records of " + std::to_string(length) + " bytes are too long to sort");
    return nullptr;
  }
  std::unique_ptr<ExternalSort> sort(new ExternalSort(description, std::move(work_dir)));
  sort->buffer_ = std::move(buffer);
  sort->size_ = size;
  sort->per_buffer_ = static_cast<int>(size / (length + kPointerBytes));
  *status = SortStatus{};
  return sort;
}

ExternalSort::~ExternalSort() { release(); }

uint8_t* ExternalSort::slot(int i) {
  return buffer_.get() + kPointerBytes * per_buffer_ + length_ * static_cast<size_t>(i);
}

uint16_t ExternalSort::pointer(int i) const { return getU16(buffer_.get() + kPointerBytes * i); }

void ExternalSort::setPointer(int i, uint16_t offset) {
  putU16(buffer_.get() + kPointerBytes * i, offset);
}

// Quicksort of pointer table entries first..first+count-1: the middle entry is the pivot. The
// smaller part is sorted by recursion and the larger one by the loop, so the stack stays shallow.
void ExternalSort::sortTable(int first, int count) {
  while (count >= 2) {
    const auto at = [&](int i) { return buffer_.get() + pointer(first + i); };
    const auto swap = [&](int i, int j) {
      const uint16_t p = pointer(first + i);
      setPointer(first + i, pointer(first + j));
      setPointer(first + j, p);
    };
    swap(0, count / 2);
    const uint8_t* pivot = at(0);
    int i = 1;
    int j = count - 1;
    for (;;) {
      while (i < count - 1 && compare(at(i), pivot) < 0) ++i;
      while (compare(at(j), pivot) > 0) --j;
      if (i >= j) break;
      swap(i, j);
      ++i;
      --j;
    }
    swap(0, j);
    const int before = j;
    const int after = count - j - 1;
    if (before < after) {
      sortTable(first, before);
      first += j + 1;
      count = after;
    } else {
      sortTable(first + j + 1, after);
      count = before;
    }
  }
}

SortStatus ExternalSort::add(const uint8_t* record) {
  if (state_ == State::kFailed) return failure_;
  if (total_ == kMaxSortRecords) {
    return fail(sortFailure(SortFault::kTooManyRecords,
                            "more than 32,767 records to sort: the sort takes at most 32,767"));
  }
  if (in_table_ == per_buffer_) {
    sortTable(0, in_table_);
    if (SortStatus status = writeRun(); !status) return fail(status);
    in_table_ = 0;
    ++runs_;
  }
  uint8_t* into = slot(in_table_);
  std::memcpy(into, record, length_);
  setPointer(in_table_, static_cast<uint16_t>(into - buffer_.get()));
  ++in_table_;
  ++total_;
  return SortStatus{};
}

SortStatus ExternalSort::finish() {
  if (state_ == State::kFailed) return failure_;
  if (in_table_ > 0) {
    sortTable(0, in_table_);
    if (runs_ > 0) {
      if (SortStatus status = writeRun(); !status) return fail(status);
    }
    ++runs_;
  }
  if (runs_ < 2) {
    state_ = State::kInMemory;
    return SortStatus{};
  }
  if (SortStatus status = prepareMerge(); !status) return fail(status);
  state_ = State::kMerging;
  return SortStatus{};
}

SortStatus ExternalSort::openWorkFile(int which) {
  WorkFile& work = work_[which];
  const char* name = which == 0 ? kSortWorkFile1 : kSortWorkFile2;
  platform::Status status;
  if (which == 0) {
    lock_ = platform::lockFile(work.path, &status);
    if (!lock_ && status.code == EWOULDBLOCK) {
      return sortFailure(SortFault::kWorkFilesBusy,
                         std::string("another program is sorting here: ") + name + " is in use");
    }
    work.made = lock_ != nullptr;  // the name is ours now, and the lock made the file if need be
  }
  // Emptied only when there is something in it (a stale file): ext4 writes out a file that was
  // truncated as soon as it is closed, so a work file emptied for nothing would go to the disk
  // before it is removed, where an untruncated one is dropped from memory unwritten.
  if (status) {
    work.file = platform::fileSystem().open(work.path, platform::OpenMode::kCreate, &status);
  }
  uint64_t stale = 0;
  if (status && work.file) status = work.file->size(&stale);
  if (status && stale > 0) status = work.file->truncate(0);
  if (!status || !work.file) {
    work.file.reset();
    return sortFailure(SortFault::kWorkFile,
                       std::string("can't make sort work file ") + name + ": " + status.message);
  }
  work.made = true;
  return SortStatus{};
}

// Records written one after another to a work file, gathered in a staging area on the stack so
// that a run goes out in one or two writes (64 KB; a run of the 50,000-byte buffer is smaller)
// instead of one a record: each write of a file costs its times updated as well.
class ExternalSort::Appender {
 public:
  Appender(ExternalSort& sort, WorkFile& work, uint64_t first_record)
      : sort_(sort), work_(work), next_(first_record) {}

  SortStatus add(const uint8_t* record) {
    const size_t length = sort_.length_;
    if (used_ + length > sizeof staging_) {
      if (SortStatus status = flush(); !status) return status;
    }
    if (length > sizeof staging_) return write(record, 1);
    std::memcpy(staging_ + used_, record, length);
    used_ += length;
    return SortStatus{};
  }

  // Writes what is gathered.
  SortStatus flush() {
    const int count = static_cast<int>(used_ / sort_.length_);
    used_ = 0;
    return count == 0 ? SortStatus{} : write(staging_, count);
  }

 private:
  SortStatus write(const uint8_t* from, int count) {
    SortStatus status = sort_.writeRecords(work_, next_, count, from);
    next_ += static_cast<uint64_t>(count);
    return status;
  }

  ExternalSort& sort_;
  WorkFile& work_;
  uint64_t next_;
  uint8_t staging_[65536];
  size_t used_ = 0;
};

SortStatus ExternalSort::writeRun() {
  if (!work_[0].file) {
    if (SortStatus status = openWorkFile(0); !status) return status;
  }
  Appender run(*this, work_[0], static_cast<uint64_t>(runs_) * per_buffer_);
  for (int i = 0; i < in_table_; ++i) {
    if (SortStatus status = run.add(buffer_.get() + pointer(i)); !status) return status;
  }
  return run.flush();
}

int ExternalSort::runSize(int run) const {
  return run < runs_ - 1 ? run_length_ : total_ - (runs_ - 1) * run_length_;
}

SortStatus ExternalSort::readRecords(WorkFile& work, uint64_t record, int count, uint8_t* into) {
  const size_t bytes = length_ * static_cast<size_t>(count);
  size_t got = 0;
  platform::Status status = work.file->readAt(record * length_, into, bytes, &got);
  if (!status) {
    return sortFailure(SortFault::kWorkFile,
                       "can't read sort work file " + work.path + ": " + status.message);
  }
  if (got != bytes) {
    return sortFailure(SortFault::kWorkFile, "sort work file " + work.path + " is cut short");
  }
  return SortStatus{};
}

SortStatus ExternalSort::writeRecords(WorkFile& work, uint64_t record, int count,
                                      const uint8_t* from) {
  platform::Status status =
      work.file->writeAt(record * length_, from, length_ * static_cast<size_t>(count));
  if (!status) {
    return sortFailure(SortFault::kWorkFile,
                       "can't write sort work file " + work.path + ": " + status.message);
  }
  return SortStatus{};
}

SortStatus ExternalSort::prepareMerge() {
  run_length_ = per_buffer_;
  const auto window = [&] {
    return static_cast<int>(((size_ - kRunDescriptorBytes * runs_) / runs_) / length_);
  };
  window_ = window();
  while (window_ < 2) {
    if (SortStatus status = twoWayPass(); !status) return status;
    std::swap(work_[0], work_[1]);
    run_length_ *= 2;
    runs_ = (runs_ + 1) / 2;
    ++passes_;
    window_ = window();
  }
  merge_.assign(runs_, Run{});
  const size_t windows = kRunDescriptorBytes * runs_;
  for (int i = 0; i < runs_; ++i) {
    Run& run = merge_[i];
    run.window = windows + static_cast<size_t>(i) * window_ * length_;
    run.head = run.window;
    const int size = runSize(i);
    run.in_memory = std::min(window_, size);
    run.on_file = size - run.in_memory;
    if (SortStatus status = readRecords(work_[0], static_cast<uint64_t>(i) * run_length_,
                                        run.in_memory, buffer_.get() + run.window);
        !status) {
      return status;
    }
  }
  heap_.clear();
  for (int i = 0; i < runs_; ++i) {
    if (merge_[i].in_memory > 0) heap_.push_back(i);
  }
  std::make_heap(heap_.begin(), heap_.end(), [this](int a, int b) { return before(b, a); });
  return SortStatus{};
}

// Merges runs 2k and 2k + 1 of work file 1 into work file 2 from its start, reading a record at a
// time; a last run without a partner is copied alone.
SortStatus ExternalSort::twoWayPass() {
  if (!work_[1].file) {
    if (SortStatus status = openWorkFile(1); !status) return status;
  }
  uint8_t* heads[2] = {buffer_.get(), buffer_.get() + length_};
  Appender out(*this, work_[1], 0);
  for (int first = 0; first < runs_; first += 2) {
    const int run[2] = {first, first + 1};
    int taken[2] = {0, 0};
    const int size[2] = {runSize(first), first + 1 < runs_ ? runSize(first + 1) : 0};
    const auto readHead = [&](int side) {
      return readRecords(work_[0], static_cast<uint64_t>(run[side]) * run_length_ + taken[side], 1,
                         heads[side]);
    };
    for (int side = 0; side < 2; ++side) {
      if (size[side] == 0) continue;
      if (SortStatus status = readHead(side); !status) return status;
    }
    while (taken[0] < size[0] || taken[1] < size[1]) {
      const int side =
          taken[0] == size[0] ||
                  (taken[1] < size[1] && compare(heads[0], heads[1]) >= 0)
              ? 1
              : 0;
      if (SortStatus status = out.add(heads[side]); !status) return status;
      if (++taken[side] < size[side]) {
        if (SortStatus status = readHead(side); !status) return status;
      }
    }
  }
  return out.flush();
}

SortStatus ExternalSort::next(const uint8_t** record) {
  *record = nullptr;
  if (state_ == State::kFailed) return failure_;
  if (state_ == State::kInMemory) {
    if (taken_ < in_table_) {
      *record = buffer_.get() + pointer(taken_++);
      return SortStatus{};
    }
    release();
    state_ = State::kDone;
    return SortStatus{};
  }
  if (state_ != State::kMerging) return SortStatus{};
  // The smallest head; among equal heads the last run (the top of the heap). An exhausted run
  // holds no head.
  if (heap_.empty()) {
    release();
    state_ = State::kDone;
    return SortStatus{};
  }
  const auto after = [this](int a, int b) { return before(b, a); };
  std::pop_heap(heap_.begin(), heap_.end(), after);
  const int chosen = heap_.back();
  Run& run = merge_[chosen];
  uint8_t* result = buffer_.get() + run.head;
  --run.in_memory;
  run.head += length_;
  if (run.in_memory == 0 && run.on_file > 0) {
    // The taken record moves to the first slot, so the window can be refilled behind it.
    uint8_t* window = buffer_.get() + run.window;
    std::memmove(window, result, length_);
    result = window;
    run.head = run.window + length_;
    const int count = std::min(run.on_file, window_ - 1);
    const uint64_t from = static_cast<uint64_t>(chosen) * run_length_ + runSize(chosen) -
                          static_cast<uint64_t>(run.on_file);
    if (SortStatus status = readRecords(work_[0], from, count, window + length_); !status) {
      return fail(status);
    }
    run.in_memory = count;
    run.on_file -= count;
  }
  // Back into the heap with its next head, unless it has given its last record.
  if (run.in_memory > 0) {
    std::push_heap(heap_.begin(), heap_.end(), after);
  } else {
    heap_.pop_back();
  }
  *record = result;
  return SortStatus{};
}

bool ExternalSort::before(int a, int b) const {
  const int difference = compare(buffer_.get() + merge_[a].head,
                                            buffer_.get() + merge_[b].head);
  return difference < 0 || (difference == 0 && a > b);
}

SortStatus ExternalSort::fail(SortStatus status) {
  failure_ = status;
  state_ = State::kFailed;
  release();
  return status;
}

void ExternalSort::release() {
  buffer_.reset();
  merge_.clear();
  heap_.clear();
  for (WorkFile& work : work_) {
    work.file.reset();
    // Removed while the lock is still held, so no other program's fresh work file goes instead.
    if (work.made) {
      platform::ignoreStatus(platform::fileSystem().remove(work.path),
                             "a work file left behind is emptied by the next sort that takes it");
    }
    work.made = false;
  }
  lock_.reset();
}

}  // namespace storage
