/*
 * Takes entries through three stages: adding, finishing and reading back. Adding packs each entry
 * into words at the end of one buffer, and a full buffer is sorted and written out as a run.
 * Finishing either sorts the buffer where it is, when no run was written, or frees it and merges
 * runs until one last merge can hold them; that last merge is carried out step by step as entries
 * are read. A state value decides which calls are accepted, and a failure releases buffers, work
 * file and lock together and is then handed back by later calls.
 */
#include "storage/key_sort.h"

#include <algorithm>
#include <array>
#include <bit>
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
// Entries of up to this many words are sorted in place; longer ones through a table.
constexpr size_t kInPlaceWords = 4;
// The longest entry: a 255-byte key and the record number.
constexpr size_t kMaxEntryWords = (255 + 4 + 7) / 8;

// An empty directory or "." gives the bare name, so a work path may hold no slash at all;
// workFileFailure() allows for that.
std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Compares two entries of n words.
inline int compareWords(const uint64_t* a, const uint64_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// Entries fewer than this are sorted by comparing them; more, by their bytes (radixSort) when
// the room beside them is at hand.
constexpr size_t kRadixEntries = 2048;

// Sorts `entries` entries of N words at `words` by their bytes, the last byte first, each pass
// a stable move into `spare` (room for as many) and back: a byte that all entries share is
// passed over. The order is that of comparing the words, as std::sort gives it.
template <size_t N>
void radixSort(uint64_t* words, size_t entries, uint64_t* spare) {
  using Entry = std::array<uint64_t, N>;
  constexpr size_t kBytes = 8 * N;
  // One table of counts per byte position, all filled in a single sweep. They stay right through
  // the later passes because a pass only reorders entries and does not change how often a byte
  // value occurs.
  std::vector<std::array<uint32_t, 256>> counts(kBytes, std::array<uint32_t, 256>{});
  const auto* in = reinterpret_cast<const Entry*>(words);
  for (size_t e = 0; e < entries; ++e) {
    for (size_t w = 0; w < N; ++w) {
      const uint64_t word = in[e][w];
      for (size_t b = 0; b < 8; ++b) ++counts[w * 8 + b][(word >> (8 * b)) & 0xFF];
    }
  }
  auto* from = reinterpret_cast<Entry*>(words);
  auto* to = reinterpret_cast<Entry*>(spare);
  // Byte b of word w counts for (N - 1 - w) * 8 + b places from the end: the last word's lowest
  // byte first, the first word's highest byte last.
  for (size_t w = N; w-- > 0;) {
    for (size_t b = 0; b < 8; ++b) {
      std::array<uint32_t, 256>& count = counts[w * 8 + b];
      if (count[(from[0][w] >> (8 * b)) & 0xFF] == entries) continue;  // one value: no move
      // Turns counts into start positions: with two entries holding 5 and one holding 9, value 5
      // starts at 0 and value 9 at 2. The move below then advances each position as it places an
      // entry, which keeps equal bytes in their earlier order, as the following passes require.
      uint32_t at = 0;
      for (uint32_t& c : count) {
        const uint32_t n = c;
        c = at;
        at += n;
      }
      for (size_t e = 0; e < entries; ++e) to[count[(from[e][w] >> (8 * b)) & 0xFF]++] = from[e];
      std::swap(from, to);
    }
  }
  // After an odd number of moves the sorted entries lie in `spare`, and callers look for them in
  // `words`.
  auto* const sorted = reinterpret_cast<Entry*>(words);
  if (from != sorted) std::copy_n(from, entries, sorted);
}

template <size_t N>
void sortInPlace(uint64_t* words, size_t entries, std::vector<uint64_t>* spare) {
  using Entry = std::array<uint64_t, N>;
  // The word buffer is viewed as an array of entries, which works only if an entry has no padding.
  static_assert(sizeof(Entry) == N * sizeof(uint64_t));
  auto* first = reinterpret_cast<Entry*>(words);
  // Entries often come in order already (an index rebuilt over records written in key order).
  if (std::is_sorted(first, first + entries)) return;
  if (entries >= kRadixEntries && spare != nullptr) {
    spare->resize(entries * N);
    radixSort<N>(words, entries, spare->data());
    // The swap gives the memory back at once; clear() would keep the capacity.
    std::vector<uint64_t>().swap(*spare);
    return;
  }
  std::sort(first, first + entries);
}

}  // namespace

std::string keySortWorkName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "keywork.%03d", n);
  return name;
}

// Sizes build on one another in the order the members are declared, so that order must hold. With
// 12-byte keys an entry is 16 bytes, or 2 words: a 16 MiB budget holds 1,048,576 entries, and a 64
// KiB block 4096. With 40-byte keys it is 6 words, and each entry is also charged its Slot and its
// 4-byte place in order_, the tables sortMemory() needs.
KeySort::KeySort(std::string work_dir, uint32_t key_length, size_t budget)
    : work_dir_(std::move(work_dir)),
      key_length_(key_length),
      entry_size_(size_t{key_length} + 4),
      words_((entry_size_ + 7) / 8),
      budget_(std::max(budget, 2 * (words_ * 8 + sizeof(Slot) + 4))),
      capacity_(std::max<size_t>(
          2, budget_ / (words_ * 8 + (words_ > kInPlaceWords ? sizeof(Slot) + 4 : 0)))),
      block_entries_(std::max<size_t>(1, std::min(kBlockBytes, budget_ / 4) / (words_ * 8))),
      current_(words_),
      bytes_(words_ * 8) {
  if (key_length == 0 || key_length > 255) {
    // A constructor has no status to return, so the error is kept for the first call that can give
    // it. The failed state also stops addEntry() before an oversized key reaches its fixed buffer.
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

// Order matters: the file is closed, then removed, and the lock goes last. A second call finds
// work_path_ empty and removes nothing, so the destructor may follow a failure.
void KeySort::release() {
  std::vector<uint64_t>().swap(data_);
  std::vector<Slot>().swap(slots_);
  std::vector<uint32_t>().swap(order_);
  std::vector<uint64_t>().swap(merge_buffer_);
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

// Gives the place but does not count the entry; addEntry() does that once the words are filled in.
// The pointer holds until the next call, which may resize data_ or start the buffer over after a
// run.
Status KeySort::nextSlot(uint64_t** entry) {
  if (state_ == State::kFailed) return failure_;
  if (state_ != State::kAdding) return Status::Error("an entry added to a finished key sort");
  if (in_memory_ == capacity_) {
    if (Status s = writeRun(); !s) return s;
  }
  const size_t end = (in_memory_ + 1) * words_;
  if (data_.size() < end) {
    // Grows from 8192 words by doubling, but not past the full capacity, so a small sort does not
    // take the whole budget.
    data_.resize(std::min(capacity_ * words_,
                          std::max({end, kFirstBufferBytes / 8, 2 * data_.size()})));
  }
  *entry = data_.data() + in_memory_ * words_;
  return Status::Ok();
}

// Makes the first byte the highest of its word. With 4-byte keys, "A" and record 1 are the bytes
// 41 00 00 00 00 00 00 01 and become 0x4100000000000001, so comparing numbers compares bytes from
// the left.
void KeySort::encode(const uint8_t* bytes, uint64_t* words) const {
  // `bytes` holds words_ * 8 bytes, zero past the entry.
  for (size_t w = 0; w < words_; ++w) {
    uint64_t word;
    std::memcpy(&word, bytes + w * 8, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    words[w] = word;
  }
}

Status KeySort::add(std::string_view key, uint32_t record) {
  size_t n = 0;
  const size_t most = std::min<size_t>(key.size(), key_length_);
  while (n < most && key[n] != '\0') ++n;
  return addEntry(reinterpret_cast<const uint8_t*>(key.data()), n, record);
}

Status KeySort::addBytes(const uint8_t* key, uint32_t record) {
  return addEntry(key, key_length_, record);
}

Status KeySort::addEntry(const uint8_t* key, size_t length, uint32_t record) {
  uint64_t* entry = nullptr;
  if (Status s = nextSlot(&entry); !s) return s;
  uint8_t bytes[kMaxEntryWords * 8];
  // The zeros behind a short key put it before longer keys that begin with it, and those past the
  // record number keep stray bytes out of the comparison.
  std::memset(bytes, 0, words_ * 8);
  std::memcpy(bytes, key, length);
  uint8_t* number = bytes + key_length_;
  // High byte first, so that equal keys order by record number: 258 is stored as 0, 0, 1, 2.
  number[0] = static_cast<uint8_t>(record >> 24);
  number[1] = static_cast<uint8_t>(record >> 16);
  number[2] = static_cast<uint8_t>(record >> 8);
  number[3] = static_cast<uint8_t>(record);
  encode(bytes, entry);
  ++in_memory_;
  // Unlike in_memory_, this is not reset when a run is written: mergePass() takes it as the border
  // between the halves of the work file.
  ++count_;
  return Status::Ok();
}

void KeySort::sortMemory() {
  // The radix sort's room beside the entries: at most a quarter of the budget.
  std::vector<uint64_t> spare;
  // With a 16 MiB budget this allows up to 262,144 two-word entries. A full buffer is over the
  // limit and is sorted by comparison.
  std::vector<uint64_t>* const room = in_memory_ * words_ * 8 <= budget_ / 4 ? &spare : nullptr;
  switch (words_) {
    case 1: return sortInPlace<1>(data_.data(), in_memory_, room);
    case 2: return sortInPlace<2>(data_.data(), in_memory_, room);
    case 3: return sortInPlace<3>(data_.data(), in_memory_, room);
    case 4: return sortInPlace<4>(data_.data(), in_memory_, room);
    default: break;
  }
  // Long entries stay where they are and only their slots move. The first word kept in the slot
  // settles most comparisons of differing keys without a visit to the entry itself.
  slots_.resize(in_memory_);
  for (size_t i = 0; i < in_memory_; ++i) {
    slots_[i] = Slot{data_[i * words_], static_cast<uint32_t>(i)};
  }
  const uint64_t* data = data_.data();
  const size_t words = words_;
  std::sort(slots_.begin(), slots_.end(), [data, words](const Slot& a, const Slot& b) {
    if (a.first != b.first) return a.first < b.first;
    return compareWords(data + size_t{a.index} * words + 1, data + size_t{b.index} * words + 1,
                        words - 1) < 0;
  });
  order_.resize(in_memory_);
  for (size_t i = 0; i < in_memory_; ++i) order_[i] = slots_[i].index;
  std::vector<Slot>().swap(slots_);
}

// An empty order_ means data_ itself is in order, as for short entries and after finish().
const uint64_t* KeySort::sortedEntry(size_t i) const {
  return data_.data() + (order_.empty() ? i : size_t{order_[i]}) * words_;
}

void KeySort::reserve(uint64_t entries) {
  if (state_ != State::kAdding) return;
  // The limit is applied in 64 bits before narrowing, so a huge count cannot wrap. Only room is
  // made; in_memory_ stays as it is.
  const size_t words = static_cast<size_t>(std::min<uint64_t>(entries, capacity_)) * words_;
  if (data_.size() < words) data_.resize(words);
}

Status KeySort::openWorkFile() {
  Status status;
  for (int n = 1; n <= kKeySortWorkFiles; ++n) {
    const std::string path = join(work_dir_, keySortWorkName(n));
    lock_ = platform::lockFile(path, &status);
    if (!lock_) {
      // This number is locked by another sort, so the next is tried. Other errors end the search,
      // since they are not about the number being taken.
      if (status.code == EWOULDBLOCK) continue;
      return fail(Status::Error(keySortWorkName(n) + ": " + status.message, status.code));
    }
    // Set only once the lock is held, so release() cannot remove a file another sort is using, and
    // before the open, so that a failed open still has its file removed.
    work_path_ = path;
    work_ = platform::fileSystem().open(path, platform::OpenMode::kTruncate, &status);
    if (!work_) return fail(Status::Error(keySortWorkName(n) + ": " + status.message, status.code));
    return Status::Ok();
  }
  return fail(Status::Error("every key sort work file (keywork.001 to keywork.999) is in use",
                            EBUSY));
}

// The message must be built before fail() runs, because release() clears work_path_.
Status KeySort::workFileFailure(const Status& status) {
  const size_t slash = work_path_.rfind('/');
  return fail(Status::Error(
      work_path_.substr(slash == std::string::npos ? 0 : slash + 1) + ": " + status.message,
      status.code));
}

Status KeySort::writeEntries(uint64_t first_entry, const uint64_t* data, size_t entries) {
  const size_t bytes = words_ * 8;
  Status status = work_->writeAt(first_entry * bytes, data, entries * bytes);
  if (!status) return workFileFailure(status);
  return status;
}

Status KeySort::readEntries(uint64_t first_entry, uint64_t* into, size_t entries) {
  const size_t bytes = words_ * 8;
  size_t got = 0;
  Status status = work_->readAt(first_entry * bytes, into, entries * bytes, &got);
  // A short read can come with a good status. Left alone, the merge would take old buffer contents
  // for entries.
  if (status && got != entries * bytes) {
    status = Status::Error("a run cannot be read back whole", EIO);
  }
  if (!status) return workFileFailure(status);
  return status;
}

Status KeySort::writeRun() {
  if (!work_) {
    if (Status s = openWorkFile(); !s) return s;
  }
  sortMemory();
  // Runs lie back to back from 0, so together they fill entries [0, count_) once the last is
  // written.
  const uint64_t first = runs_.empty() ? 0 : runs_.back().first + runs_.back().count;
  if (words_ <= kInPlaceWords) {
    // Sorted in place: written as they lie, a block at a time.
    for (size_t i = 0; i < in_memory_; i += block_entries_) {
      const size_t n = std::min(block_entries_, in_memory_ - i);
      if (Status s = writeEntries(first + i, data_.data() + i * words_, n); !s) return s;
    }
  } else {
    std::vector<uint64_t> out;
    out.reserve(block_entries_ * words_);
    uint64_t at = first;
    for (size_t i = 0; i < in_memory_; ++i) {
      const uint64_t* entry = sortedEntry(i);
      out.insert(out.end(), entry, entry + words_);
      // The second condition writes the last, partly filled block.
      if (out.size() == block_entries_ * words_ || i + 1 == in_memory_) {
        const size_t n = out.size() / words_;
        if (Status s = writeEntries(at, out.data(), n); !s) return s;
        at += n;
        out.clear();
      }
    }
  }
  runs_.push_back(Run{first, in_memory_});
  ++runs_written_;
  // data_ keeps its size, so the next entries overwrite the old ones without growing it again.
  in_memory_ = 0;
  return Status::Ok();
}

Status KeySort::finish() {
  if (state_ == State::kFailed) return failure_;
  if (state_ != State::kAdding) return Status::Error("a key sort finished twice");
  if (runs_.empty()) {
    sortMemory();
    if (!order_.empty()) {
      // Long entries are put in their order once, in one sweep: next() then reads them one after
      // the other instead of all over the buffer.
      std::vector<uint64_t> sorted(in_memory_ * words_);
      for (size_t i = 0; i < in_memory_; ++i) {
        std::copy_n(sortedEntry(i), words_, sorted.data() + i * words_);
      }
      data_.swap(sorted);
      std::vector<uint32_t>().swap(order_);
    }
    state_ = State::kInMemory;
    position_ = 0;
    return Status::Ok();
  }
  if (in_memory_ > 0) {
    if (Status s = writeRun(); !s) return s;
  }
  // The entry buffer goes before the merge buffer is made; holding both would exceed the budget.
  std::vector<uint64_t>().swap(data_);
  std::vector<uint32_t>().swap(order_);
  // A merge holds a block of each run and one for its output within the budget.
  const size_t block_bytes = block_entries_ * words_ * 8;
  // 16 MiB over 64 KiB blocks is 256, less one for output: 255 runs at a time. 600 runs then need
  // one pass, which leaves 3 for the final merge.
  const size_t fan_in = std::max<size_t>(2, budget_ / block_bytes - 1);
  while (runs_.size() > fan_in) {
    if (Status s = mergePass(); !s) return s;
  }
  // Kept so that rewind() can start the final merge again without repeating the passes.
  final_runs_ = runs_;
  state_ = State::kMerging;
  return startMerge(final_runs_);
}

Status KeySort::mergePass() {
  const size_t block_words = block_entries_ * words_;
  const size_t fan_in = std::max<size_t>(2, budget_ / (block_words * 8) - 1);
  // The runs lie in one half of the work file; the merged ones go to the other.
  uint64_t at = runs_.front().first < count_ ? count_ : 0;
  std::vector<Run> merged;
  std::vector<uint64_t> out;
  out.reserve(block_words);
  // A last group of a single run is copied too, since the next pass expects all runs in the same
  // half. With 1000 entries, passes alternate between writing at 1000 and at 0.
  for (size_t group = 0; group < runs_.size(); group += fan_in) {
    std::vector<Run> runs(runs_.begin() + group,
                          runs_.begin() + std::min(runs_.size(), group + fan_in));
    if (Status s = startMerge(runs); !s) return s;
    Run run{at, 0};
    for (;;) {
      const uint64_t* entry = nullptr;
      if (Status s = pop(&entry); !s) return s;
      if (entry != nullptr) out.insert(out.end(), entry, entry + words_);
      // At the end of a group, `out` is empty if the entries filled whole blocks exactly, and
      // there is nothing left to write.
      if (!out.empty() && (out.size() == block_words || entry == nullptr)) {
        const size_t n = out.size() / words_;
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

// Resets readers and heap completely, so it may be called in the middle of an earlier merge, as
// rewind() does.
Status KeySort::startMerge(const std::vector<Run>& runs) {
  const size_t block_words = block_entries_ * words_;
  merge_buffer_.resize(runs.size() * block_words);
  readers_.assign(runs.size(), Reader{});
  heap_.clear();
  for (size_t i = 0; i < runs.size(); ++i) {
    Reader& reader = readers_[i];
    reader.run = runs[i];
    reader.block = i * block_words;
    if (Status s = refill(reader); !s) return s;
    if (reader.in_block > 0) heap_.push_back(i);
  }
  // Starts at the last parent and works back to the root, so both subtrees are heaps when a node
  // is sifted.
  for (size_t i = heap_.size() / 2; i-- > 0;) siftDown(i);
  return Status::Ok();
}

// A run of 10,000 entries in blocks of 4096 is read as 4096, 4096 and 1808; the next call leaves
// in_block at 0, which tells pop() the run is used up.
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

const uint64_t* KeySort::head(const Reader& reader) const {
  return merge_buffer_.data() + reader.block + reader.at * words_;
}

// Compares whole entries, record number included. A tie therefore means identical entries, and it
// does not matter which run gives its one first.
bool KeySort::less(size_t a, size_t b) const {
  return compareWords(head(readers_[a]), head(readers_[b]), words_) < 0;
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

Status KeySort::pop(const uint64_t** entry) {
  *entry = nullptr;
  if (heap_.empty()) return Status::Ok();
  Reader& reader = readers_[heap_[0]];
  // Copied out before the reader moves on, because refill() may overwrite the block it lies in.
  // The caller's pointer holds until the next pop().
  std::copy(head(reader), head(reader) + words_, current_.begin());
  *entry = current_.data();
  if (++reader.at == reader.in_block) {
    if (Status s = refill(reader); !s) {
      *entry = nullptr;
      return s;
    }
    if (reader.in_block == 0) {
      // The last reader takes the place of the finished one. The sift below then serves both
      // cases, a moved reader and a root with a new head.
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
  const uint64_t* at = nullptr;
  if (state_ == State::kInMemory) {
    // The position stays at the end, so further calls keep giving an invalid entry until rewind().
    if (position_ == in_memory_) return Status::Ok();
    at = sortedEntry(position_++);
  } else if (state_ == State::kMerging) {
    // Returns for a failure and for the end alike; at the end the status is Ok and the entry stays
    // invalid.
    if (Status s = pop(&at); !s || at == nullptr) return s;
  } else {
    return Status::Error("a key sort read before it was finished");
  }
  for (size_t w = 0; w < words_; ++w) {  // each word back to its eight bytes, first byte high
    uint64_t word = at[w];
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    std::memcpy(bytes_.data() + w * 8, &word, 8);
  }
  const char* key = bytes_.data();
  const auto* number = reinterpret_cast<const uint8_t*>(key + key_length_);
  entry->valid = true;
  // The bound is needed because a key of full length has no zero byte behind it, only the record
  // number. "AB" in a 4-byte key gives a `key` of 2 bytes and `bytes` of 4.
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
  // Reads the first block of each run again from the work file, which is why that file is kept
  // after the last entry has been given.
  if (state_ == State::kMerging) return startMerge(final_runs_);
  return Status::Error("a key sort rewound before it was finished");
}

}  // namespace storage
