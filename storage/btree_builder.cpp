/*
 * Packs sorted entries into leaves and grows the internal levels above them in the same pass.
 * add() checks an entry and puts it in the open leaf; when that leaf is full, startLeaf() writes
 * it and hands the new leaf to addChild(), which may fill a parent and carry on one level up.
 * Pages are numbered when they are started, so links can name a page not yet written. The first
 * failure stays in status_, and add() and finish() then return it without writing.
 */
#include "storage/btree_builder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "storage/little_endian.h"

namespace storage {

namespace {

// The page layout of btree_index.h.
constexpr uint8_t kMagic[4] = {'C', 'V', 'I', 'X'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHMagic = 0, kHVersion = 4, kHKeyLength = 6, kHPageSize = 8, kHHeight = 10,
                   kHRoot = 12, kHPageCount = 16;
constexpr uint8_t kLeaf = 'L', kInternal = 'I';
// An internal page keeps child 0 where a leaf keeps its previous link.
constexpr uint32_t kNType = 0, kNCount = 2, kNPrev = 4, kNNext = 8, kNChild0 = 4;
constexpr uint32_t kNodeHeaderSize = 16;

}  // namespace

// An internal pair is an entry plus a 4-byte child number. With 5-byte keys and 1024-byte pages, a
// leaf would hold 1008 / 9 = 112 entries and an internal page 1008 / 13 = 77 separators.
// Impossible sizes are only recorded here; the first add() or finish() reports them.
BtreeBuilder::BtreeBuilder(platform::File& file, std::string name, uint32_t key_length,
                           uint32_t page_size)
    : file_(file),
      name_(std::move(name)),
      key_length_(key_length),
      page_size_(page_size),
      entry_size_(key_length + 4),
      leaf_capacity_((page_size - kNodeHeaderSize) / entry_size_),
      internal_capacity_((page_size - kNodeHeaderSize) / (entry_size_ + 4)),
      entry_(entry_size_, 0),
      last_(entry_size_, 0) {
  if (key_length == 0 || key_length > kMaxIndexKeyLength || page_size < kMinIndexPageSize ||
      page_size > kMaxIndexPageSize || internal_capacity_ < 3) {
    status_ = platform::Status::Error(name_ + ": key length " + std::to_string(key_length) +
                                      " with pages of " + std::to_string(page_size) +
                                      " bytes is not possible");
  }
}

platform::Status BtreeBuilder::failed(platform::Status status) {
  status_ = platform::Status::Error(name_ + ": " + status.message, status.code);
  return status_;
}

platform::Status BtreeBuilder::writePage(const Level& level) {
  platform::Status status = file_.writeAt(uint64_t{level.number} * page_size_, level.page.data(),
                                          page_size_);
  if (!status) return failed(status);
  ++pages_written_;
  return status;
}

void BtreeBuilder::startInternal(size_t level, uint32_t child0) {
  Level& l = levels_[level];
  std::fill(l.page.begin(), l.page.end(), 0);
  l.page[kNType] = kInternal;
  l.number = page_count_++;
  l.count = 0;
  putU32(l.page.data() + kNChild0, child0);
}

platform::Status BtreeBuilder::addChild(size_t level, const uint8_t* low, uint32_t child) {
  if (levels_.size() == level) {
    // The level below has just got its second page: a parent level over both.
    levels_.push_back(Level{std::vector<uint8_t>(page_size_, 0), 0, 0, 0});
    // Child 0 is the lower level's first page, which had no parent until now. If leaf 2 follows
    // leaf 1, the new parent is page 3 with child 0 = 1, and leaf 2 becomes its first pair below.
    startInternal(level, levels_[level - 1].first);
    levels_[level].first = levels_[level].number;
  }
  Level& l = levels_[level];
  if (l.count == internal_capacity_) {
    // Full: this page is done; the child starts the next page of the level, as its child 0,
    // and its smallest entry is the separator for that page one level up.
    if (platform::Status s = writePage(l); !s) return s;
    startInternal(level, child);
    // l.number is already the new page's number. It is passed by value because the call may grow
    // levels_ and invalidate l.
    return addChild(level + 1, low, l.number);
  }
  uint8_t* pair = l.page.data() + kNodeHeaderSize + l.count * (entry_size_ + 4);
  std::memcpy(pair, low, entry_size_);
  putU32(pair + entry_size_, child);
  ++l.count;
  putU16(l.page.data() + kNCount, static_cast<uint16_t>(l.count));
  return platform::Status::Ok();
}

platform::Status BtreeBuilder::startLeaf(const uint8_t* entry) {
  Level& leaves = levels_[0];
  const uint32_t number = page_count_++;
  // Page 0 is the header, so number 0 means that no leaf has been started.
  const bool first_leaf = leaves.number == 0;
  if (!first_leaf) {
    // A full leaf is written only now because its next link needs the new leaf's number; the last
    // leaf keeps 0 there.
    putU32(leaves.page.data() + kNNext, number);
    if (platform::Status s = writePage(leaves); !s) return s;
  }
  const uint32_t previous = leaves.number;
  std::fill(leaves.page.begin(), leaves.page.end(), 0);
  leaves.page[kNType] = kLeaf;
  putU32(leaves.page.data() + kNPrev, previous);
  leaves.number = number;
  leaves.count = 0;
  if (first_leaf) {
    leaves.first = number;
    return platform::Status::Ok();
  }
  return addChild(1, entry, number);
}

platform::Status BtreeBuilder::add(std::string_view key, uint32_t record) {
  if (!status_) return status_;
  // The swap at the end of add() leaves an older entry in this buffer; clearing it also pads short
  // keys with zeros.
  std::fill(entry_.begin(), entry_.end(), 0);
  const size_t n = std::min<size_t>(key.size(), key_length_);
  for (size_t i = 0; i < n && key[i] != '\0'; ++i) entry_[i] = static_cast<uint8_t>(key[i]);
  putU32(entry_.data() + key_length_, record);
  if (record == 0) return failed(platform::Status::Error("record number 0 in an index"));
  if (any_) {
    // Record numbers are compared as integers, not with memcmp: in little-endian bytes 256 would
    // sort before 1.
    int order = std::memcmp(last_.data(), entry_.data(), key_length_);
    if (order == 0) {
      const uint32_t last = getU32(last_.data() + key_length_);
      order = last < record ? -1 : (last > record ? 1 : 0);
    }
    if (order >= 0) return failed(platform::Status::Error("index entries out of order"));
  }
  if (levels_.empty()) levels_.push_back(Level{std::vector<uint8_t>(page_size_, 0), 0, 0, 0});
  if (!any_ || levels_[0].count == leaf_capacity_) {
    if (platform::Status s = startLeaf(entry_.data()); !s) return s;
  }
  // Looked up afresh, since startLeaf() may have added a level and moved the others.
  Level& leaves = levels_[0];
  std::memcpy(leaves.page.data() + kNodeHeaderSize + leaves.count * entry_size_, entry_.data(),
              entry_size_);
  ++leaves.count;
  putU16(leaves.page.data() + kNCount, static_cast<uint16_t>(leaves.count));
  last_.swap(entry_);
  any_ = true;
  return platform::Status::Ok();
}

platform::Status BtreeBuilder::finish() {
  if (!status_) return status_;
  // The open page of every level, bottom up; the top level's only page is the root.
  for (const Level& level : levels_) {
    // No parent needs updating here: each page after the first of its level was handed up when it
    // was started.
    if (platform::Status s = writePage(level); !s) return s;
  }
  std::vector<uint8_t> header(page_size_, 0);
  std::memcpy(header.data() + kHMagic, kMagic, sizeof kMagic);
  putU16(header.data() + kHVersion, kVersion);
  putU16(header.data() + kHKeyLength, static_cast<uint16_t>(key_length_));
  putU16(header.data() + kHPageSize, static_cast<uint16_t>(page_size_));
  putU16(header.data() + kHHeight, static_cast<uint16_t>(levels_.size()));
  // Without entries there are no levels, so height and root are both 0 and only the header is
  // written.
  putU32(header.data() + kHRoot, levels_.empty() ? 0 : levels_.back().number);
  putU32(header.data() + kHPageCount, page_count_);
  platform::Status status = file_.writeAt(0, header.data(), header.size());
  if (!status) return failed(status);
  ++pages_written_;
  return status;
}

}  // namespace storage
