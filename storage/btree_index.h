// Index files: a B+tree on disk of (key, record number) pairs.
//
// Entries are kept in ascending key order, then ascending record number, so
// duplicate keys are legal (two items may share a stock number) and the pair
// (key, record number) is unique. Keys are fixed-length byte strings compared
// byte by byte up to their first zero byte: a key is stored with every byte
// after its first zero byte cleared, so "AB" and "AB\0garbage" are the same
// key. Record number 0 means "none" and is never stored.
//
// File layout (pages of `page size` bytes, 4096 unless created otherwise; little-endian):
//
// clang-format off
//   Header page (page 0)
//     offset  size  field
//          0     4  magic "CVIX"
//          4     2  format version, 1
//          6     2  key length (1 to 255)
//          8     2  page size (64 to 32768)
//         10     2  height: levels of the tree, 1 when the root is a leaf, 0 without a root
//         12     4  root page (0 while the tree has no page)
//         16     4  page count (pages in use, the header page included)
//         20     4  first free page (0 when none)
//         24     -  zero
//
//   Leaf page                          Internal page
//     0  1  type 'L'                     0  1  type 'I'
//     2  2  entry count n                2  2  separator count n
//     4  4  previous leaf (0 none)       4  4  child 0
//     8  4  next leaf (0 none)          16     n x (key, record number, child):
//    16     n x (key, record number)           child i + 1 holds the entries from
//                                              separator i up to, not including,
//                                              separator i + 1
//   Free page: 0 1 type 'F'; 4 4 next free page (0 none).
// clang-format on
//
// An empty file (size 0) is an empty index; the first insert writes the header.
// Opening reads the header page only; search, insert and remove touch O(height)
// pages. A leaf left empty by a remove is taken out of the tree (no merging of
// half-full pages: the repair program rebuilds an index from its records when
// it should be compact again).
//
// Every page read is checked (type, counts, page numbers inside the file,
// entries in order, depth bounded by the height): a damaged or foreign file
// gives an error, never a crash or a loop.
//
// Every change reaches the File before the call returns. Pages read are cached;
// the cache and the header are read again when the optional generation counter
// changes (the transaction layer rolled back the bytes underneath) or after a
// failed write. One BtreeIndex per file: two objects on the same file would not
// see each other's changes.
//
// The cursor: the first next after open gives the first entry; after a search,
// found or not, next and previous continue from the searched place (not found:
// next gives the first entry above the key, previous the last entry below it);
// next past the last entry gives 0 and a previous after that gives the last
// entry; previous before the first gives 0 and a next after that gives the
// first entry. Inserts and removes keep the cursor's place in key order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files.h"

namespace storage {

class GroupedReads;

inline constexpr uint32_t kMaxIndexKeyLength = 255;
inline constexpr uint32_t kIndexPageSize = 4096;
inline constexpr uint32_t kMinIndexPageSize = 64;
inline constexpr uint32_t kMaxIndexPageSize = 32768;

class BtreeIndex {
 public:
  // Opens an index file; an empty file is an empty index. key_length 0 takes
  // the header's (an empty file then fails). `name` is used in messages only.
  // `generation` may be null.
  static std::unique_ptr<BtreeIndex> open(std::unique_ptr<platform::File> file, std::string name,
                                          uint32_t key_length, const uint64_t* generation,
                                          platform::Status* status);
  // Empties `file` and writes the header of an empty index with the given page
  // size.
  static std::unique_ptr<BtreeIndex> create(std::unique_ptr<platform::File> file, std::string name,
                                            uint32_t key_length, const uint64_t* generation,
                                            platform::Status* status,
                                            uint32_t page_size = kIndexPageSize);
  ~BtreeIndex();

  uint32_t keyLength() const { return key_length_; }
  const std::string& name() const { return name_; }

  // Keys are taken up to keyLength bytes and up to their first zero byte. Where
  // `key` is not null it receives the entry's key up to its first zero byte.

  // The key as the index sees it: up to keyLength bytes, up to the first zero byte.
  std::string keyText(std::string_view key) const;
  // Looks for the first entry with this key. *record is its record number, or 0
  // when absent.
  platform::Status search(std::string_view key, bool* found, uint32_t* record);
  // Whether exactly this pair is present; the cursor does not move.
  platform::Status contains(std::string_view key, uint32_t record, bool* present);
  // Adds the pair; record must not be 0 and the pair must not be present
  // already. With `present`, a pair present already is no error: *present says whether it was,
  // and the index is left as it is (one descent where contains() and insert() make two).
  platform::Status insert(std::string_view key, uint32_t record, bool* present = nullptr);
  // Removes exactly this pair; an error when it is not there. With `present`, a pair not there
  // is no error: *present says whether it was.
  platform::Status remove(std::string_view key, uint32_t record, bool* present = nullptr);
  // The first entry in key order (*record 0 when empty); the cursor goes there.
  platform::Status first(uint32_t* record, std::string* key = nullptr);
  // Steps the cursor; *record is 0 past either end.
  platform::Status next(uint32_t* record, std::string* key = nullptr);
  platform::Status previous(uint32_t* record, std::string* key = nullptr);
  // Every entry in key order, as first and next give them (the same checks of the leaf chain,
  // the same errors), in one read scope and without a copy of any key: visit(record, key) with
  // the key up to its first zero byte, valid for the call; a false return stops the walk. Visit
  // must not change the index. The cursor is left past the last entry.
  platform::Status forEach(const std::function<bool(uint32_t record, std::string_view key)>& visit);

 private:
  struct Page;
  // An entry as stored: key_length key bytes, then the record number.
  using Entry = std::vector<uint8_t>;
  struct PathStep {
    uint32_t page;
    uint32_t child;  // index of the child taken (0 = child 0)
  };
  enum class CursorState { kBeforeFirst, kAfterLast, kAt };

  BtreeIndex(std::unique_ptr<platform::File> file, std::string name, uint32_t key_length,
             const uint64_t* generation);

  // Header, cache and consistency.
  platform::Status loadHeader(uint32_t wanted_key_length);
  platform::Status refresh();
  platform::Status writeHeader();
  platform::Status damaged(uint32_t page, const char* what) const;
  platform::Status ioError(const platform::Status& status);
  void dropCache();

  // Pages.
  platform::Status readPage(uint32_t number, uint8_t type, uint8_t** page);
  platform::Status checkPage(uint32_t number, uint8_t type, const uint8_t* page) const;
  platform::Status writePage(uint32_t number);
  platform::Status allocatePage(uint8_t type, uint32_t* number, uint8_t** page);
  platform::Status freePage(uint32_t number);
  uint8_t* cachedPage(uint32_t number);

  // Entries.
  Entry makeEntry(std::string_view key, uint32_t record) const;
  int compare(const uint8_t* a, const uint8_t* b) const;
  uint32_t entrySize() const { return key_length_ + 4; }
  uint32_t leafCapacity() const;
  uint32_t internalCapacity() const;
  uint8_t* leafEntry(uint8_t* page, uint32_t i) const;
  uint8_t* internalPair(uint8_t* page, uint32_t i) const;
  uint32_t childOf(uint8_t* page, uint32_t i) const;
  uint32_t lowerBound(uint8_t* leaf, const uint8_t* probe) const;
  uint32_t childFor(uint8_t* internal, const uint8_t* probe) const;

  // Tree walks.
  platform::Status descend(const uint8_t* probe, std::vector<PathStep>* path, uint32_t* leaf);
  platform::Status forward(uint32_t* leaf, uint32_t* slot);
  platform::Status backward(uint32_t* leaf, uint32_t* slot);
  platform::Status firstAbove(const uint8_t* probe, bool inclusive, uint32_t* leaf, uint32_t* slot);
  platform::Status lastBelow(const uint8_t* probe, uint32_t* leaf, uint32_t* slot);

  // Changes.
  platform::Status insertEntry(const Entry& entry, bool* present = nullptr);
  platform::Status insertIntoParent(std::vector<PathStep>& path, const Entry& separator,
                                    uint32_t right, bool append);
  platform::Status removeFromParent(std::vector<PathStep>& path);
  platform::Status unlinkLeaf(uint32_t leaf);

  // Cursor.
  platform::Status settle(uint32_t leaf, uint32_t slot, uint32_t* record, std::string* key);
  void setCursorAt(const uint8_t* entry, uint32_t leaf, uint32_t slot);
  std::string keyText(const uint8_t* entry) const;

  std::unique_ptr<platform::File> file_;
  GroupedReads* group_;  // of file_ (found once, not at every operation)
  std::string name_;
  uint32_t key_length_;
  const uint64_t* generation_;
  uint64_t seen_generation_ = 0;

  // Header fields.
  uint32_t page_size_ = kIndexPageSize;
  uint32_t height_ = 0;
  uint32_t root_ = 0;
  uint32_t page_count_ = 0;  // 0: the file is empty (no header yet)
  uint32_t free_head_ = 0;
  bool header_dirty_ = false;
  bool stale_ = false;  // a write failed: read everything again before the next operation

  std::unordered_map<uint32_t, std::unique_ptr<Page>> cache_;
  uint64_t version_ = 0;  // changes with every change of the tree or of the cache

  // Kept from lookup to lookup, so that a search allocates nothing: the path of a descent for a
  // lookup (not for a change) and the probe of a search.
  std::vector<PathStep> lookup_path_;
  Entry probe_;
  // The leaf the last lookup ended in, while the tree and the cache are as they were then
  // (finger_version_ == version_): a lookup whose probe lies inside it (above its first entry, at
  // most its last) needs no descent. Keys looked up in order mostly do.
  uint32_t finger_leaf_ = 0;
  uint64_t finger_version_ = 0;

  CursorState cursor_state_ = CursorState::kBeforeFirst;
  Entry cursor_entry_;         // kAt: the entry the cursor stands on, or the searched
                               // place
  bool cursor_exact_ = false;  // cursor_entry_ is stored at cursor_leaf_ / cursor_slot_
  uint32_t cursor_leaf_ = 0;
  uint32_t cursor_slot_ = 0;
  uint64_t cursor_version_ = 0;
};

}  // namespace storage
