// The external sort engine: fixed-length records in, the same records out in key order.
//
// The caller describes the records (their length and up to five keys), hands them in one at a
// time with add(), ends the input with finish() and takes them back with next(). Records that fit
// into one memory buffer are sorted there; otherwise sorted runs go to the work file sortwork.001
// and are merged, through two-way passes into sortwork.002 first when the runs would leave fewer
// than two records of each in memory.
//
// Buffer: the first attempt asks for 50,000 bytes, each further one for 1,024 bytes less; when
// even 10,064 bytes cannot be had, start() fails with kNoBuffer. Records per buffer
// n = size / (record length + 2): the first 2n bytes hold a table of 16-bit record offsets, the
// records follow. Only the offsets move in the in-memory sort (quicksort). With 83-byte records,
// 588 records sort in memory and the 589th starts a work file.
//
// Merge: with r runs of L records (the last one shorter), each run gets a window of
// w = ((buffer size - 6 r) / r) / record length records; while w < 2 a two-way pass merges pairs
// of runs into the other work file (runs halve, L doubles). The final merge takes the smallest
// head of the runs; among equal heads the last run wins; in a two-way pass equal heads take the
// later run's first. Equal keys come out in no other defined order.
//
// Work files: sortwork.001 and sortwork.002 in the directory given to start(). A stale one left by
// an earlier run is emptied and reused. While a work file is in use its name is locked, so a second
// program sorting in the same directory gets kWorkFilesBusy instead of mixing its runs with ours.
// Both files are removed once the last record has been taken, on every failure, and when the
// engine is destroyed early (the user pressed Escape). Every read and write of them is checked.
//
// The work files are scratch, not data of the directory: they are written through
// platform::fileSystem() directly, outside the transaction layer (a unit would hold them in memory
// and journal every write). Nothing in them outlives the sort; a sort that is killed leaves a
// stale sortwork.001, which the next sort empties.
//
// Limits: the record count is 16-bit signed, so one sort takes at most 32,767 records; the
// 32,768th add() fails with kTooManyRecords. One sort per engine.
//
// Failures leave the engine failed: its work files are gone and every later call returns the same
// failure.
//
//   SortDescription d{.record_length = 83, .keys = {{{9, 12, 'A'}}}};
//   SortStatus status;
//   std::unique_ptr<ExternalSort> sort = ExternalSort::start(d, ".", &status);
//   for (...) status = sort->add(line);          // stop at the first failure
//   status = sort->finish();
//   for (const uint8_t* r; (status = sort->next(&r)) && r != nullptr;) print(r);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"

namespace storage {

inline constexpr int kSortKeyCount = 5;
inline constexpr int kMaxSortRecords = 32767;
inline constexpr size_t kSortFirstBufferSize = 50000;
inline constexpr size_t kSortBufferStep = 1024;
inline constexpr size_t kSortSmallestBufferSize = 10064;
inline constexpr const char* kSortWorkFile1 = "sortwork.001";
inline constexpr const char* kSortWorkFile2 = "sortwork.002";

struct SortKey {
  uint16_t position = 0;  // 1-based byte position of the key in the record
  uint16_t length = 0;    // bytes; 0: the key takes no part
  char order = 'A';       // 'Z' or 'z': descending; anything else: ascending
};

struct SortDescription {
  uint16_t record_length = 0;
  std::array<SortKey, kSortKeyCount> keys{};
};

enum class SortFault {
  kNone,
  kBadDescription,  // a key outside the record, or records too long for two in a buffer
  kNoBuffer,        // not even 10,064 bytes of memory
  kTooManyRecords,  // a 32,768th record
  kWorkFilesBusy,   // another program is sorting with the work files of this directory
  kWorkFile,        // a work file could not be made, read, written or sized
};

struct SortStatus {
  SortFault fault = SortFault::kNone;
  std::string message;  // empty when ok
  explicit operator bool() const { return fault == SortFault::kNone; }
};

// Compares records a and b of `description`: when the first byte of either is 7Fh, the difference
// of the two first bytes; otherwise key by key, byte by byte as signed 8-bit values, the first
// difference decides (negated for a descending key); 0 when all keys are equal.
int compareSortRecords(const SortDescription& description, const uint8_t* a, const uint8_t* b);

class ExternalSort {
 public:
  // Gives a buffer of the size asked for, or nullptr when there is no such memory. Tests pass one
  // that refuses large buffers, to sort with small ones.
  using Allocator = std::function<std::unique_ptr<uint8_t[]>(size_t bytes)>;

  // Starts a sort whose work files go to `work_dir` (usually "." - the vendor directory, the
  // current one). Returns nullptr with the failure in *status (kBadDescription, kNoBuffer).
  static std::unique_ptr<ExternalSort> start(const SortDescription& description,
                                             std::string work_dir, SortStatus* status,
                                             Allocator allocator = {});

  // Closes and removes the work files that are still there.
  ~ExternalSort();
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;

  // Copies in one record of record_length bytes.
  // REQUIRES: finish() has not been called.
  SortStatus add(const uint8_t* record);
  // Ends the input.
  // REQUIRES: finish() has not been called.
  SortStatus finish();
  // The next record in key order in *record, valid until the following call; nullptr after the
  // last, when the work files are gone and the buffer is freed.
  // REQUIRES: finish() has been called.
  SortStatus next(const uint8_t** record);

  // What the sort is doing, for tests and benchmarks.
  size_t bufferSize() const { return size_; }
  int recordsPerBuffer() const { return per_buffer_; }
  int runs() const { return runs_; }           // runs of the final merge (1: sorted in memory)
  int mergePasses() const { return passes_; }  // two-way passes before it

 private:
  // A run in the final merge.
  struct Run {
    size_t window = 0;  // byte offset of its window in the buffer
    size_t head = 0;    // byte offset of its head record
    int in_memory = 0;  // records of the run in its window, the head included
    int on_file = 0;    // records of the run not read yet
  };
  struct WorkFile {
    std::string path;
    std::unique_ptr<platform::File> file;
    bool made = false;  // opened (so made or emptied) by this sort: removed at the end
  };
  enum class State { kAdding, kInMemory, kMerging, kDone, kFailed };
  class Appender;

  ExternalSort(const SortDescription& description, std::string work_dir);

  uint8_t* slot(int i);  // record area slot i of the pointer table phase
  uint16_t pointer(int i) const;
  void setPointer(int i, uint16_t offset);
  void sortTable(int first, int count);
  SortStatus writeRun();
  SortStatus openWorkFile(int which);
  SortStatus prepareMerge();
  SortStatus twoWayPass();
  int runSize(int run) const;
  SortStatus readRecords(WorkFile& work, uint64_t record, int count, uint8_t* into);
  SortStatus writeRecords(WorkFile& work, uint64_t record, int count, const uint8_t* from);
  SortStatus fail(SortStatus status);
  void release();
  // True when run a's head comes out before run b's in the final merge.
  bool before(int a, int b) const;
  // compareSortRecords over the keys that take part, found once.
  int compare(const uint8_t* a, const uint8_t* b) const;

  struct Key {
    size_t from = 0, end = 0;  // the key's bytes: [from, end)
    bool descending = false;
  };

  SortDescription description_;
  std::array<Key, kSortKeyCount> keys_{};  // those of length > 0, in the description's order
  int key_count_ = 0;
  size_t length_;  // record length
  std::string work_dir_;
  State state_ = State::kAdding;
  SortStatus failure_;

  std::unique_ptr<uint8_t[]> buffer_;
  size_t size_ = 0;
  int per_buffer_ = 0;  // n
  int in_table_ = 0;    // records in the pointer table
  int total_ = 0;       // records received
  int runs_ = 0;
  int passes_ = 0;
  int run_length_ = 0;  // L
  int window_ = 0;      // w
  int taken_ = 0;       // records given back from the table (in-memory sort)

  // work_[0] is the file the runs are read from (sortwork.001 until a two-way pass swaps them).
  std::array<WorkFile, 2> work_;
  std::unique_ptr<platform::FileLock> lock_;  // on sortwork.001 while the work files are ours
  std::vector<Run> merge_;
  // The runs that still hold records, as a heap whose top is the run next() takes from.
  std::vector<int> heap_;
};

}  // namespace storage
