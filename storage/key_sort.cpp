#include "storage/key_sort.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace storage {

using platform::Status;

namespace {

// The largest read block of one run in a merge, and of the writes of runs.
constexpr size_t kBlockBytes = 64 * 1024;
// The first in-memory buffer (grown as entries come, up to the budget).
constexpr size_t kFirstBufferBytes = 64 * 1024;

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

uint64_t prefixOf(const uint8_t* entry, size_t size) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) prefix = prefix << 8 | (i < size ? entry[i] : 0);
  return prefix;
}

}  // namespace

std::string keySortWorkName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "keywork.%03d", n);
  return name;
}

KeySort::KeySort(std::string work_dir, uint32_t key_length, size_t budget)
    : work_dir_(std::move(work_dir)),
      key_length_(key_length),
      entry_size_(size_t{key_length} + 4),
      budget_(std::max(budget, 2 * (entry_size_ + sizeof(Slot)))),
      capacity_(std::max<size_t>(2, budget_ / (entry_size_ + sizeof(Slot)))),
      block_entries_(std::max<size_t>(1, std::min(kBlockBytes, budget_ / 4) / entry_size_)),
      current_(entry_size_) {
  if (key_length == 0 || key_length > 255) {
    static_cast<void>(
        fail(Status::Error("a key sort of " + std::to_string(key_length) + "-byte keys", EINVAL)));
  }
}

KeySort::~KeySort() { release(); }

Status KeySort::fail(Status status) {
  release();
  state_ = State::kFailed;
  failure_ = status;
  return status;
}

void KeySort::release() {
  std::vector<uint8_t>().swap(data_);
  std::vector<Slot>().swap(slots_);
  std::vector<uint8_t>().swap(merge_buffer_);
  readers_.clear();
  heap_.clear();
  work_.reset();
  if (!work_path_.empty()) {
    // Removed while still locked: no other sort takes the number before the file is gone.
    static_cast<void>(platform::fileSystem().remove(work_path_));
    work_path_.clear();
  }
  lock_.reset();
}

Status KeySort::nextSlot(uint8_t** entry) {
  if (state_ == State::kFailed) return failure_;
  if (state_ != State::kAdding) return Status::Error("an entry added to a finished key sort");
  if (in_memory_ == capacity_) {
    if (Status s = writeRun(); !s) return s;
  }
  const size_t end = (in_memory_ + 1) * entry_size_;
  if (data_.size() < end) {
    data_.resize(std::min(capacity_ * entry_size_,
                          std::max({end, kFirstBufferBytes, 2 * data_.size()})));
  }
  *entry = data_.data() + in_memory_ * entry_size_;
  return Status::Ok();
}

namespace {

void putNumber(uint8_t* at, uint32_t record) {
  at[0] = static_cast<uint8_t>(record >> 24);
  at[1] = static_cast<uint8_t>(record >> 16);
  at[2] = static_cast<uint8_t>(record >> 8);
  at[3] = static_cast<uint8_t>(record);
}

}  // namespace

Status KeySort::add(std::string_view key, uint32_t record) {
  uint8_t* entry = nullptr;
  if (Status s = nextSlot(&entry); !s) return s;
  size_t n = 0;
  const size_t most = std::min<size_t>(key.size(), key_length_);
  while (n < most && key[n] != '\0') ++n;
  std::memcpy(entry, key.data(), n);
  std::memset(entry + n, 0, key_length_ - n);
  putNumber(entry + key_length_, record);
  ++in_memory_;
  ++count_;
  return Status::Ok();
}

Status KeySort::addBytes(const uint8_t* key, uint32_t record) {
  uint8_t* entry = nullptr;
  if (Status s = nextSlot(&entry); !s) return s;
  std::memcpy(entry, key, key_length_);
  putNumber(entry + key_length_, record);
  ++in_memory_;
  ++count_;
  return Status::Ok();
}

void KeySort::sortMemory() {
  slots_.resize(in_memory_);
  for (size_t i = 0; i < in_memory_; ++i) {
    slots_[i] = Slot{prefixOf(data_.data() + i * entry_size_, entry_size_),
                     static_cast<uint32_t>(i)};
  }
  const uint8_t* data = data_.data();
  const size_t size = entry_size_;
  std::sort(slots_.begin(), slots_.end(), [data, size](const Slot& a, const Slot& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (size <= 8) return false;
    return std::memcmp(data + a.index * size + 8, data + b.index * size + 8, size - 8) < 0;
  });
}

Status KeySort::openWorkFile() {
  Status status;
  for (int n = 1; n <= kKeySortWorkFiles; ++n) {
    const std::string path = join(work_dir_, keySortWorkName(n));
    lock_ = platform::lockFile(path, &status);
    if (!lock_) {
      if (status.code == EWOULDBLOCK) continue;
      return fail(Status::Error(keySortWorkName(n) + ": " + status.message, status.code));
    }
    work_path_ = path;
    work_ = platform::fileSystem().open(path, platform::OpenMode::kTruncate, &status);
    if (!work_) return fail(Status::Error(keySortWorkName(n) + ": " + status.message, status.code));
    return Status::Ok();
  }
  return fail(Status::Error("every key sort work file (keywork.001 to keywork.999) is in use",
                            EBUSY));
}

Status KeySort::writeEntries(uint64_t first_entry, const uint8_t* data, size_t entries) {
  Status status = work_->writeAt(first_entry * entry_size_, data, entries * entry_size_);
  if (!status) {
    const size_t slash = work_path_.rfind('/');
    return fail(Status::Error(work_path_.substr(slash == std::string::npos ? 0 : slash + 1) +
                                  ": " + status.message,
                              status.code));
  }
  return status;
}

Status KeySort::readEntries(uint64_t first_entry, uint8_t* into, size_t entries) {
  size_t got = 0;
  Status status = work_->readAt(first_entry * entry_size_, into, entries * entry_size_, &got);
  if (status && got != entries * entry_size_) {
    status = Status::Error("a run cannot be read back whole", EIO);
  }
  if (!status) {
    const size_t slash = work_path_.rfind('/');
    return fail(Status::Error(work_path_.substr(slash == std::string::npos ? 0 : slash + 1) +
                                  ": " + status.message,
                              status.code));
  }
  return status;
}

Status KeySort::writeRun() {
  if (!work_) {
    if (Status s = openWorkFile(); !s) return s;
  }
  sortMemory();
  const uint64_t first = runs_.empty() ? 0 : runs_.back().first + runs_.back().count;
  std::vector<uint8_t> out;
  out.reserve(block_entries_ * entry_size_);
  uint64_t at = first;
  for (size_t i = 0; i < in_memory_; ++i) {
    const uint8_t* entry = data_.data() + size_t{slots_[i].index} * entry_size_;
    out.insert(out.end(), entry, entry + entry_size_);
    if (out.size() == block_entries_ * entry_size_ || i + 1 == in_memory_) {
      const size_t n = out.size() / entry_size_;
      if (Status s = writeEntries(at, out.data(), n); !s) return s;
      at += n;
      out.clear();
    }
  }
  runs_.push_back(Run{first, in_memory_});
  ++runs_written_;
  in_memory_ = 0;
  return Status::Ok();
}

Status KeySort::finish() {
  if (state_ == State::kFailed) return failure_;
  if (state_ != State::kAdding) return Status::Error("a key sort finished twice");
  if (runs_.empty()) {
    sortMemory();
    state_ = State::kInMemory;
    position_ = 0;
    return Status::Ok();
  }
  if (in_memory_ > 0) {
    if (Status s = writeRun(); !s) return s;
  }
  std::vector<uint8_t>().swap(data_);
  std::vector<Slot>().swap(slots_);
  // A merge holds a block of each run and one for its output within the budget.
  const size_t block_bytes = block_entries_ * entry_size_;
  const size_t fan_in = std::max<size_t>(2, budget_ / block_bytes - 1);
  while (runs_.size() > fan_in) {
    if (Status s = mergePass(); !s) return s;
  }
  final_runs_ = runs_;
  state_ = State::kMerging;
  return startMerge(final_runs_);
}

Status KeySort::mergePass() {
  const size_t block_bytes = block_entries_ * entry_size_;
  const size_t fan_in = std::max<size_t>(2, budget_ / block_bytes - 1);
  // The runs lie in one half of the work file; the merged ones go to the other.
  uint64_t at = runs_.front().first < count_ ? count_ : 0;
  std::vector<Run> merged;
  std::vector<uint8_t> out;
  out.reserve(block_bytes);
  for (size_t group = 0; group < runs_.size(); group += fan_in) {
    std::vector<Run> runs(runs_.begin() + group,
                          runs_.begin() + std::min(runs_.size(), group + fan_in));
    if (Status s = startMerge(runs); !s) return s;
    Run run{at, 0};
    for (;;) {
      const uint8_t* entry = nullptr;
      if (Status s = pop(&entry); !s) return s;
      if (entry != nullptr) out.insert(out.end(), entry, entry + entry_size_);
      if (!out.empty() && (out.size() == block_bytes || entry == nullptr)) {
        const size_t n = out.size() / entry_size_;
        if (Status s = writeEntries(at, out.data(), n); !s) return s;
        at += n;
        run.count += n;
        out.clear();
      }
      if (entry == nullptr) break;
    }
    merged.push_back(run);
  }
  runs_ = std::move(merged);
  ++passes_;
  return Status::Ok();
}

Status KeySort::startMerge(const std::vector<Run>& runs) {
  const size_t block_bytes = block_entries_ * entry_size_;
  merge_buffer_.resize(runs.size() * block_bytes);
  readers_.assign(runs.size(), Reader{});
  heap_.clear();
  for (size_t i = 0; i < runs.size(); ++i) {
    Reader& reader = readers_[i];
    reader.run = runs[i];
    reader.block = i * block_bytes;
    if (Status s = refill(reader); !s) return s;
    if (reader.in_block > 0) heap_.push_back(i);
  }
  for (size_t i = heap_.size() / 2; i-- > 0;) siftDown(i);
  return Status::Ok();
}

Status KeySort::refill(Reader& reader) {
  const size_t n = static_cast<size_t>(
      std::min<uint64_t>(block_entries_, reader.run.count - reader.taken));
  reader.in_block = n;
  reader.at = 0;
  if (n == 0) return Status::Ok();
  Status status = readEntries(reader.run.first + reader.taken,
                              merge_buffer_.data() + reader.block, n);
  reader.taken += n;
  return status;
}

const uint8_t* KeySort::head(const Reader& reader) const {
  return merge_buffer_.data() + reader.block + reader.at * entry_size_;
}

bool KeySort::less(size_t a, size_t b) const {
  return std::memcmp(head(readers_[a]), head(readers_[b]), entry_size_) < 0;
}

void KeySort::siftDown(size_t i) {
  const size_t n = heap_.size();
  for (;;) {
    size_t smallest = i;
    const size_t left = 2 * i + 1, right = left + 1;
    if (left < n && less(heap_[left], heap_[smallest])) smallest = left;
    if (right < n && less(heap_[right], heap_[smallest])) smallest = right;
    if (smallest == i) return;
    std::swap(heap_[i], heap_[smallest]);
    i = smallest;
  }
}

Status KeySort::pop(const uint8_t** entry) {
  *entry = nullptr;
  if (heap_.empty()) return Status::Ok();
  Reader& reader = readers_[heap_[0]];
  std::memcpy(current_.data(), head(reader), entry_size_);
  *entry = current_.data();
  if (++reader.at == reader.in_block) {
    if (Status s = refill(reader); !s) {
      *entry = nullptr;
      return s;
    }
    if (reader.in_block == 0) {
      heap_[0] = heap_.back();
      heap_.pop_back();
    }
  }
  if (!heap_.empty()) siftDown(0);
  return Status::Ok();
}

Status KeySort::next(Entry* entry) {
  *entry = Entry{};
  if (state_ == State::kFailed) return failure_;
  const uint8_t* at = nullptr;
  if (state_ == State::kInMemory) {
    if (position_ == in_memory_) return Status::Ok();
    at = data_.data() + size_t{slots_[position_++].index} * entry_size_;
  } else if (state_ == State::kMerging) {
    if (Status s = pop(&at); !s || at == nullptr) return s;
  } else {
    return Status::Error("a key sort read before it was finished");
  }
  const char* key = reinterpret_cast<const char*>(at);
  const uint8_t* number = at + key_length_;
  entry->valid = true;
  entry->key = std::string_view(key, strnlen(key, key_length_));
  entry->bytes = std::string_view(key, key_length_);
  entry->record = uint32_t{number[0]} << 24 | uint32_t{number[1]} << 16 |
                  uint32_t{number[2]} << 8 | number[3];
  return Status::Ok();
}

Status KeySort::rewind() {
  if (state_ == State::kFailed) return failure_;
  if (state_ == State::kInMemory) {
    position_ = 0;
    return Status::Ok();
  }
  if (state_ == State::kMerging) return startMerge(final_runs_);
  return Status::Error("a key sort rewound before it was finished");
}

}  // namespace storage
