// Builds an index file (btree_index.h) bottom-up from entries given in order: the way every
// index is made anew from its records (the repair program, an index remade at open).
//
// Inserting n sorted keys one by one reads and rewrites the last leaf and its parents for each
// key; here each page is filled in memory, written once when it is full (or at finish()), and
// the header page is written last. Leaves are filled whole, so the tree is as shallow as the
// page size allows; later inserts split them as any full page. Memory: one page per level of
// the tree, whatever the number of entries.
//
//   BtreeBuilder builder(*file, "datafile.ndx", 5);
//   for (...) status = builder.add(key, record);   // ascending (key, record), no pair twice
//   status = builder.finish();
//
// The file is written from offset 0 and must be empty (a file opened with kTruncate): whatever
// lies past the pages written is not cut off. After a failure the file holds no usable index;
// the caller (inside its unit of work) rolls back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "storage/btree_index.h"

namespace storage {

class BtreeBuilder {
 public:
  // REQUIRES: key_length and page_size as BtreeIndex::create takes them.
  BtreeBuilder(platform::File& file, std::string name, uint32_t key_length,
               uint32_t page_size = kIndexPageSize);

  // Adds the next entry. The key is taken up to key_length bytes and up to its first zero byte;
  // record must not be 0, and the pair must sort after the one added before it.
  platform::Status add(std::string_view key, uint32_t record);
  // Writes the pages still open and the header. Call once, after the last add.
  platform::Status finish();

  uint32_t pagesWritten() const { return pages_written_; }

 private:
  struct Level {
    std::vector<uint8_t> page;  // the page being filled
    uint32_t number = 0;        // its page number
    uint32_t count = 0;         // entries (leaf) or separators (internal) in it
    uint32_t first = 0;         // the first page of the level: child 0 of a new parent level
  };

  platform::Status startLeaf(const uint8_t* entry);
  // Hands the page `child`, whose smallest entry is `low`, to level `level`.
  platform::Status addChild(size_t level, const uint8_t* low, uint32_t child);
  void startInternal(size_t level, uint32_t child0);
  platform::Status writePage(const Level& level);
  platform::Status failed(platform::Status status);

  platform::File& file_;
  std::string name_;
  uint32_t key_length_;
  uint32_t page_size_;
  uint32_t entry_size_;
  uint32_t leaf_capacity_;
  uint32_t internal_capacity_;
  std::vector<Level> levels_;  // levels_[0] the leaves, the last one the root's level
  std::vector<uint8_t> entry_, last_;
  uint32_t page_count_ = 1;  // the header page
  uint32_t pages_written_ = 0;
  bool any_ = false;
  platform::Status status_;
};

}  // namespace storage
