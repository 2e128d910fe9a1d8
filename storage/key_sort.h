// The sort of index entries: (fixed-length key, record number) pairs in, the same pairs out in
// index order (key byte by byte as unsigned values up to its first zero byte, then record number),
// in bounded memory. Every index rebuild sorts its entries here before it builds the tree
// bottom-up.
//
// Entries are compact: key_length bytes (the key, zero after its first zero byte) and the record
// number, held as 64-bit words that order as the bytes do (16 bytes an entry for keys up to 12
// bytes). Up to `budget` bytes of entries are sorted in memory; past that each full buffer is sorted and
// written to a work file as a run, and the runs are merged: in one pass while each can have a read
// block of its own within the budget, otherwise in passes that merge groups of runs into the
// other half of the work file first. Entries in order already are left as they are; a buffer of
// at most a quarter of the budget is sorted by its bytes (a pass a byte in which the entries
// differ, through room as large beside it), a larger one by comparing them.
//
// The work file is keywork.NNN (001 to 999) in the directory given, made only once a run is
// written. While a sort uses it, the file is locked (platform::lockFile): another program sorting
// at the same time takes the next free number, and a file no sort holds is a stale one (killed
// mid-sort) that the next sort taking its number empties and the repair program removes. The work
// file is scratch, not data of the directory: written through platform::fileSystem() directly,
// outside the transaction layer. It is removed when the sort is destroyed and at every failure.
// Every read and write of it is checked; a failure leaves the sort failed (every later call gives
// the same status).
//
//   KeySort sort(dir.path(), 12);
//   for (...) status = sort.add(key, record);
//   status = sort.finish();
//   for (KeySort::Entry e; (status = sort.next(&e)) && e.valid;) use(e.key, e.record);
//   status = sort.rewind();   // the same entries once more
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"

namespace storage {

inline constexpr size_t kKeySortBudget = 16u << 20;
inline constexpr const char* kKeySortWorkPattern = "keywork.???";
inline constexpr int kKeySortWorkFiles = 999;

// The name of work file n (1 to kKeySortWorkFiles): "keywork.007".
std::string keySortWorkName(int n);

class KeySort {
 public:
  struct Entry {
    bool valid = false;    // false after the last entry
    std::string_view key;  // up to its first zero byte; valid until the next call
    std::string_view bytes;  // all key_length bytes, as long as key
    uint32_t record = 0;
  };

  // REQUIRES: key_length 1 to 255. The budget is raised to what two entries need.
  KeySort(std::string work_dir, uint32_t key_length, size_t budget = kKeySortBudget);
  // Closes and removes the work file when there is one.
  ~KeySort();
  KeySort(const KeySort&) = delete;
  KeySort& operator=(const KeySort&) = delete;

  // Adds an entry: the key taken up to key_length bytes and up to its first zero byte.
  // REQUIRES: finish() not called yet.
  platform::Status add(std::string_view key, uint32_t record);
  // Adds an entry whose key is the key_length bytes at `key` as they are (a zero byte does not
  // end it): for keys made of several fields.
  platform::Status addBytes(const uint8_t* key, uint32_t record);
  // Makes room at once for this many entries (as many as the budget holds), for a caller that
  // knows how many will come; more may still be added.
  void reserve(uint64_t entries);
  // Ends the input (writes the last run and merges down to the runs of one pass).
  platform::Status finish();
  // The next entry in order in *entry (entry->valid false after the last).
  // REQUIRES: finish() has been called.
  platform::Status next(Entry* entry);
  // Back to the first entry.
  platform::Status rewind();

  uint64_t size() const { return count_; }
  uint32_t keyLength() const { return key_length_; }
  // For tests: runs written (0: sorted in memory alone), merge passes before the last one, and
  // the work file's name while there is one.
  int runsWritten() const { return runs_written_; }
  int mergePasses() const { return passes_; }
  const std::string& workFile() const { return work_path_; }

 private:
  struct Run {
    uint64_t first = 0;  // entry offset of its first entry in the work file
    uint64_t count = 0;
  };
  // A run being read by a merge.
  struct Reader {
    Run run;
    uint64_t taken = 0;     // entries of the run read from the file so far
    size_t block = 0;       // word offset of its block in the merge buffer
    size_t in_block = 0;    // entries in the block
    size_t at = 0;          // the head's index in the block
  };
  enum class State { kAdding, kInMemory, kMerging, kFailed };

  // The place of the next entry added (a run written first when the buffer is full).
  platform::Status nextSlot(uint64_t** entry);
  // Adds the entry whose key is the `length` bytes at `key` (zero-padded to key_length).
  platform::Status addEntry(const uint8_t* key, size_t length, uint32_t record);
  // The entry (its bytes: key_length, then the record number big-endian) as words.
  void encode(const uint8_t* bytes, uint64_t* words) const;
  const uint64_t* sortedEntry(size_t i) const;  // i-th in order, after sortMemory()
  platform::Status fail(platform::Status status);
  // A failure reading or writing the work file: fail() with the work file's name before it.
  platform::Status workFileFailure(const platform::Status& status);
  void release();
  void sortMemory();
  platform::Status openWorkFile();
  platform::Status writeRun();
  platform::Status writeEntries(uint64_t first_entry, const uint64_t* data, size_t entries);
  platform::Status readEntries(uint64_t first_entry, uint64_t* into, size_t entries);
  // Readies a merge of `runs`: a block of each read, the heap of their heads built.
  platform::Status startMerge(const std::vector<Run>& runs);
  platform::Status refill(Reader& reader);
  const uint64_t* head(const Reader& reader) const;
  platform::Status pop(const uint64_t** entry);  // the smallest head; nullptr at the end
  void siftDown(size_t i);
  bool less(size_t a, size_t b) const;  // readers' heads
  platform::Status mergePass();

  std::string work_dir_;
  uint32_t key_length_;
  size_t entry_size_;     // bytes of an entry: the key, then the record number
  size_t words_;          // 64-bit words an entry is held in (see encode())
  size_t budget_;
  size_t capacity_;       // entries held in memory before a run is written
  size_t block_entries_;  // entries of one read block of a merge
  State state_ = State::kAdding;
  platform::Status failure_;
  uint64_t count_ = 0;

  // In memory: entries back to back, `words_` words each, every word eight bytes of the entry
  // read big-endian (zeros past its end), so that comparing the words in turn as numbers orders
  // the entries as their bytes would. Long entries (more than four words) are sorted through a
  // table of (first word, entry index).
  std::vector<uint64_t> data_;
  size_t in_memory_ = 0;
  struct Slot {
    uint64_t first;
    uint32_t index;
  };
  std::vector<Slot> slots_;
  // Entry indexes in sorted order, for long entries written as a run (empty once data_ holds the
  // entries in order).
  std::vector<uint32_t> order_;
  size_t position_ = 0;          // the next entry given back by next() (sorted in memory)

  // On file: the runs, in one of two halves of the work file (entries [0, count) and
  // [count, 2 count) once every run is written).
  std::string work_path_;
  std::unique_ptr<platform::FileLock> lock_;
  std::unique_ptr<platform::File> work_;
  std::vector<Run> runs_;
  int runs_written_ = 0;
  int passes_ = 0;
  std::vector<uint64_t> merge_buffer_;
  std::vector<Reader> readers_;
  std::vector<size_t> heap_;  // reader indexes, smallest head first
  std::vector<Run> final_runs_;
  std::vector<uint64_t> current_;  // the entry next() gave last, as words
  std::vector<char> bytes_;        // and as bytes
};

}  // namespace storage
