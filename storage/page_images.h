// Page images: the view one unit of work has of one file of the vendor directory. What the unit
// writes and truncates is held in memory in 4096-byte pages over the file on disk; every handle
// on the file reads through the view; a spill or the commit writes the images out in place.
// DataDirectory (transaction.h) keeps one FileState per file it has looked up; the journal
// (journal.h) records the original bytes a write-out is about to overwrite.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/large_memory.h"
#include "storage/transaction.h"

namespace storage {

inline constexpr uint64_t kPageSize = 4096;
// Neighbouring images are written out, and original bytes copied into the journal and read back,
// in pieces of at most this size.
inline constexpr size_t kCopyChunk = 1 << 20;
// A read of a disk file inside a unit of at least kRecentRead bytes and at most kRecentReadMost
// (a pass's block) is kept as the recent read.
inline constexpr size_t kRecentRead = 64 << 10;
inline constexpr size_t kRecentReadMost = 2 << 20;
// A file at least this large that a unit replaces whole, or that a pass rewrites most of, is
// staged rather than journaled.
inline constexpr uint64_t kStageFrom = 1 << 20;

// The memory of page images: blocks of pages, allocated as a unit first needs them and kept to
// its end. The first block is small, for the few pages of a unit that changes a record or two;
// the others are 2 MB each, huge-page memory (platform/large_memory.h), for the budget of a pass.
// A page given back (written out at a spill, truncated away, dropped by a rollback) is the next
// one taken, so a unit that spills makes no allocation and touches no fresh memory after its
// first spill: the pages of its budget are reused, in place.
class PagePool {
 public:
  PagePool() = default;
  ~PagePool();
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // A page of kPageSize bytes, its contents undefined.
  uint8_t* take();
  void give(uint8_t* page) { free_.push_back(page); }
  // At the end of a unit, when every page is back: the blocks beyond the first go (a program
  // keeps no more than one block between its units), and the recent read.
  void trim();

  // The last large read of a disk file inside the unit (a pass's block): bytes [recent_from,
  // recent_from + recent.size()) of the file `recent_file` as they were on disk. One for the
  // directory: a pass writes a block back before it reads the next.
  const void* recent_file = nullptr;
  uint64_t recent_from = 0;
  platform::LargeBytes recent;

 private:
  static constexpr size_t kFirstBlockPages = 32;
  static constexpr size_t kPoolBlockPages = 512;
  static size_t blockBytes(size_t i) {
    return (i == 0 ? kFirstBlockPages : kPoolBlockPages) * kPageSize;
  }
  std::vector<uint8_t*> blocks_;
  std::vector<uint8_t*> free_;
  size_t carved_ = 0;  // pages of the last block handed out so far
};

// Sets of page numbers as runs [first, end).
class PageRuns {
 public:
  bool contains(uint64_t page) const {
    auto it = runs_.upper_bound(page);
    return it != runs_.begin() && std::prev(it)->second > page;
  }
  void add(uint64_t first, uint64_t end) {
    auto it = runs_.upper_bound(first);
    if (it != runs_.begin() && std::prev(it)->second >= first) {
      --it;
      first = it->first;
      end = std::max(end, it->second);
      it = runs_.erase(it);
    }
    while (it != runs_.end() && it->first <= end) {
      end = std::max(end, it->second);
      it = runs_.erase(it);
    }
    runs_.emplace(first, end);
  }
  void clear() { runs_.clear(); }

 private:
  std::map<uint64_t, uint64_t> runs_;
};

// One file as the current unit sees it.
struct DataDirectory::FileState {
  std::string name;  // relative to the directory, as spelled on disk (or as created)
  // The file on disk, opened on first need; null when it does not exist there.
  std::unique_ptr<platform::File> disk;
  bool disk_writable = false;

  // The unit's view, valid while `touched`:
  bool touched = false;
  bool existed = false;     // on disk when the unit first touched it
  uint64_t start_size = 0;  // its size then
  bool exists = false;
  uint64_t size = 0;
  // Bytes [0, base_limit) of the disk file show through; above it, what is not in a page image
  // reads as zeros (the unit truncated or removed the file). base_limit <= size, and the disk
  // file is never shorter than base_limit.
  uint64_t base_limit = 0;
  // Page images, by page number, each kPageSize bytes of `pool`. Bytes of a page above `size`
  // are zero.
  std::map<uint64_t, uint8_t*> pages;
  PagePool* pool = nullptr;
  // Spills: the file's start record is in the journal (its disk file may have changed), the
  // disk file's size now, and the pages whose original bytes are in the journal.
  bool started = false;
  uint64_t disk_size = 0;
  PageRuns journaled;
  // A file the unit replaces whole (nothing of it shows through any more), or a large one a pass
  // rewrites most of, is not rewritten in place: from its first spill its disk side is this
  // staged file beside it (a name relative to the directory), renamed over it after the commit
  // point. Empty for a file written in place. `copy_to_staged`: the staged file is still to be
  // made from the pages of the file the images leave as they are (a pass's).
  std::string staged;
  bool copy_to_staged = false;
  DataDirectory* owner = nullptr;

  // Hands the original bytes [offset, offset + n) of one page, as on disk when the unit began,
  // to the unit's journal (transaction.cpp).
  void keepOriginal(uint64_t offset, const uint8_t* bytes, size_t n);
  // The recent read (PagePool): the images made over its bytes take them from it, and their
  // original bytes go to the journal from it, so that neither reads the file again.
  // Keeps bytes just read from this disk file at `offset` as the recent read, when a pass's
  // block.
  void keepRecent(uint64_t offset, const uint8_t* bytes, size_t n) {
    if (n < kRecentRead || n > kRecentReadMost) return;
    pool->recent.assign(bytes, bytes + n);
    pool->recent_from = offset;
    pool->recent_file = this;
  }
  // The recent read's copy of bytes [from, to) of this file, or null when it does not hold them.
  const uint8_t* recentBytes(uint64_t from, uint64_t to) const {
    const PagePool& p = *pool;
    if (p.recent_file != this || from < p.recent_from || to > p.recent_from + p.recent.size()) {
      return nullptr;
    }
    return p.recent.data() + (from - p.recent_from);
  }
  bool hasRecent() const { return pool->recent_file == this; }
  // A large file a pass is reading in blocks, not yet written out by the unit: the original
  // bytes of its pages wait for its first spill, which may stage the file instead of journaling
  // them (transaction.cpp), and then reads them back from the file, unchanged until then.
  bool defersOriginals() const {
    return existed && !started && staged.empty() && start_size >= kStageFrom && hasRecent();
  }
  // This disk file changes (or the unit ends): its recent read no longer holds its bytes.
  void forgetRecent() {
    if (pool->recent_file == this) pool->recent_file = nullptr;
  }

  bool changed() const {
    if (!touched) return false;
    if (started || existed != exists) return true;
    return exists && (!pages.empty() || size != start_size || base_limit < start_size);
  }
};

using FileState = DataDirectory::FileState;

// Opens the disk side of a file state when that has not been done; a missing file leaves it
// null (and is looked for again next time: another program may have made it since).
platform::Status openDisk(FileState& s, const std::string& full);
// Reads disk bytes [from, to) of the base into out, zeros where the disk file is shorter.
platform::Status readBase(FileState& s, uint64_t from, uint64_t to, uint8_t* out);
// Reads [offset, offset + n) of the unit's view; the range lies within the view's size.
platform::Status readView(FileState& s, uint64_t offset, uint8_t* out, size_t n);
// Writes into the view's page images, growing the view's size as needed.
platform::Status writeView(FileState& s, uint64_t offset, const uint8_t* data, size_t n);
// Cuts the view to `bytes` (or grows it with zeros).
void truncateView(FileState& s, uint64_t bytes);
// Writes the view's page images of an existing (or created) file in place and cuts what the
// unit truncated away; at commit (`final`) also sets the size. The journal covers all of it.
// Afterwards the disk file holds the view below base_limit and no image is left.
platform::Status writeOut(FileState& s, const std::string& full, bool final);
// Gives the images of pages `first_page` and above back to the pool.
void dropPages(FileState& s, uint64_t first_page = 0);
// Forgets the unit's view (after commit or rollback). A file the unit removed is looked up on
// disk again.
void resetView(FileState& s);

}  // namespace storage
