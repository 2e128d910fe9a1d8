/*
 * Stores a B+ tree of fixed-length keys paired with record numbers in a paged file, with the
 * header in page 0 and leaves linked in both directions. Lookups, steps and changes begin with
 * HeldReads and refresh, then go down from the root or reuse a remembered leaf. Changes edit the
 * cached page, write it, and leave the header to the end if its fields moved. version_ ties the
 * cursor and the finger leaf to one state of the cache and tree; stale_ makes the next operation
 * reload after a failed change.
 */
#include "storage/btree_index.h"

#include <algorithm>
#include <cstring>

#include "storage/grouped_reads.h"
#include "storage/damaged_file.h"
#include "storage/little_endian.h"

namespace storage {

namespace {

constexpr uint8_t kMagic[4] = {'C', 'V', 'I', 'X'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeaderFieldsSize = 24;
constexpr uint32_t kMaxHeight = 32;
constexpr uint32_t kNodeHeaderSize = 16;
// A limit of 32 MiB that refresh applies between operations. Within one operation the cache may
// grow past it, because raw pointers into cached pages are in use.
constexpr uint32_t kCacheBytes = 32u << 20;

// Header page offsets.
constexpr uint32_t kHMagic = 0, kHVersion = 4, kHKeyLength = 6, kHPageSize = 8, kHHeight = 10,
                   kHRoot = 12, kHPageCount = 16, kHFreeHead = 20;
// Ties the size loadHeader reads to the last field: 20 + 4 = 24. A field added behind kHFreeHead
// must raise kHeaderFieldsSize as well.
static_assert(kHFreeHead + 4 == kHeaderFieldsSize);

// Node page offsets.
constexpr uint8_t kLeaf = 'L', kInternal = 'I', kFree = 'F';
// Offset 4 has three meanings, chosen by the type byte: previous leaf, child 0 of an internal
// page, or next free page. Code must know the page type before it reads that word. In the links, 0
// means none, since page 0 is the header.
constexpr uint32_t kNType = 0, kNCount = 2, kNPrev = 4, kNNext = 8, kNChild0 = 4, kNFreeNext = 4;

uint32_t countOf(const uint8_t* page) { return getU16(page + kNCount); }
void setCount(uint8_t* page, uint32_t n) { putU16(page + kNCount, static_cast<uint16_t>(n)); }

}  // namespace

// Each page is a separate heap object, so pointers to its bytes stay good while other pages enter
// cache_. The split code relies on this when it allocates a page while holding pointers to others.
struct BtreeIndex::Page {
  explicit Page(uint32_t size) : bytes(size, 0) {}
  std::vector<uint8_t> bytes;
};

// groupOf reads *file_, so the class must declare file_ before group_: members are initialised in
// declaration order. generation may be null; otherwise the counter it points to must outlive the
// index, as refresh reads through it.
BtreeIndex::BtreeIndex(std::unique_ptr<platform::File> file, std::string name, uint32_t key_length,
                       const uint64_t* generation)
    : file_(std::move(file)),
      group_(HeldReads::groupOf(*file_)),
      name_(std::move(name)),
      key_length_(key_length),
      generation_(generation),
      seen_generation_(generation ? *generation : 0) {}

// Defined here, where Page is a complete type, because destroying the cache destroys its pages.
BtreeIndex::~BtreeIndex() = default;

// A key_length of 0 takes whatever length the file states, but then an empty file is refused. On
// failure the result is null, *status holds the reason, and the file handle goes away with the
// index object.
std::unique_ptr<BtreeIndex> BtreeIndex::open(std::unique_ptr<platform::File> file, std::string name,
                                             uint32_t key_length, const uint64_t* generation,
                                             platform::Status* status) {
  std::unique_ptr<BtreeIndex> index(
      new BtreeIndex(std::move(file), std::move(name), key_length, generation));
  HeldReads held(index->group_);
  *status = held.status() ? index->loadHeader(key_length) : held.status();
  if (!*status) return nullptr;
  return index;
}

std::unique_ptr<BtreeIndex> BtreeIndex::create(std::unique_ptr<platform::File> file,
                                               std::string name, uint32_t key_length,
                                               const uint64_t* generation, platform::Status* status,
                                               uint32_t page_size) {
  std::unique_ptr<BtreeIndex> index(
      new BtreeIndex(std::move(file), std::move(name), key_length, generation));
  index->page_size_ = page_size;
  // The range tests come before internalCapacity, which subtracts and divides using these values.
  // With at least 3 separators per page, an even split handles 4 pairs: 2 stay, 1 moves up and 1
  // goes right, so neither half is left without a separator.
  if (key_length == 0 || key_length > kMaxIndexKeyLength || page_size < kMinIndexPageSize ||
      page_size > kMaxIndexPageSize || index->internalCapacity() < 3) {
    *status = platform::Status::Error(index->name_ + ": key length " + std::to_string(key_length) +
                                      " with pages of " + std::to_string(page_size) +
                                      " bytes is not possible");
    return nullptr;
  }
  *status = index->file_->truncate(0);
  if (*status) {
    // The header page counts as a page. No root is made here; the first insert allocates it.
    index->page_count_ = 1;
    *status = index->writeHeader();
  }
  if (!*status) return nullptr;
  return index;
}

// ---- Header, cache and consistency ----

platform::Status BtreeIndex::damaged(uint32_t page, const char* what) const {
  // Page 0 stands for the file as a whole and is left out of the text. For page 7 the message has
  // the form "(page 7 is not of the expected kind)".
  std::string text = "the index file is damaged (";
  if (page != 0) text += "page " + std::to_string(page) + " ";
  return damagedFile(name_, text + what + ")");
}

platform::Status BtreeIndex::ioError(const platform::Status& status) {
  return platform::Status::Error(name_ + ": " + status.message, status.code);
}

// Frees every cached page, so pointers from cachedPage or readPage must not be used afterwards.
// Raising version_ makes the cursor and the finger search again instead of using their old leaf
// and slot.
void BtreeIndex::dropCache() {
  cache_.clear();
  ++version_;
}

// Resets the in-memory state before reading, so nothing cached under an earlier header is mixed
// with the new one. A wanted length of 0 accepts the length in the file.
platform::Status BtreeIndex::loadHeader(uint32_t wanted_key_length) {
  dropCache();
  stale_ = false;
  header_dirty_ = false;
  if (generation_) seen_generation_ = *generation_;
  uint64_t size = 0;
  platform::Status status = file_->size(&size);
  if (!status) return ioError(status);
  // An empty file is a valid index without pages. It is the one state accepted here with
  // page_count_ 0; insertEntry raises that to 1 to make room for the header.
  if (size == 0) {
    if (wanted_key_length == 0 || wanted_key_length > kMaxIndexKeyLength) {
      return platform::Status::Error(name_ + ": an empty index needs a key length");
    }
    key_length_ = wanted_key_length;
    page_size_ = kIndexPageSize;
    height_ = root_ = page_count_ = free_head_ = 0;
    return platform::Status::Ok();
  }
  uint8_t h[kHeaderFieldsSize] = {};
  size_t got = 0;
  status = file_->readAt(0, h, sizeof h, &got);
  if (!status) return ioError(status);
  if (got < sizeof h || std::memcmp(h + kHMagic, kMagic, sizeof kMagic) != 0) {
    return damagedFile(name_, "not an index file of this system");
  }
  if (getU16(h + kHVersion) != kVersion) return damaged(0, "unknown format version");
  const uint32_t key_length = getU16(h + kHKeyLength);
  if (wanted_key_length != 0 && key_length != wanted_key_length) {
    return platform::Status::Error(name_ + ": key length " + std::to_string(key_length) +
                                   " where " + std::to_string(wanted_key_length) + " was expected");
  }
  key_length_ = key_length;
  page_size_ = getU16(h + kHPageSize);
  height_ = getU16(h + kHHeight);
  root_ = getU32(h + kHRoot);
  page_count_ = getU32(h + kHPageCount);
  free_head_ = getU32(h + kHFreeHead);
  if (key_length_ == 0 || key_length_ > kMaxIndexKeyLength || page_size_ < kMinIndexPageSize ||
      page_size_ > kMaxIndexPageSize || internalCapacity() < 3) {
    return damaged(0, "impossible key length or page size");
  }
  // Root and height must be zero together, since descend uses the height to decide where the leaf
  // level is. Page numbers run from 1 to page_count_ - 1; a zero root means an empty tree and a
  // zero free head an empty free list.
  if (page_count_ == 0 || root_ >= page_count_ || free_head_ >= page_count_ ||
      height_ > kMaxHeight || (root_ == 0) != (height_ == 0)) {
    return damaged(0, "header fields out of range");
  }
  // The cast keeps the product in 64 bits: 1048576 pages of 4096 bytes would wrap to 0 in 32. A
  // longer file is accepted.
  if (size < static_cast<uint64_t>(page_count_) * page_size_) {
    return damaged(0, "the file is shorter than its pages");
  }
  return platform::Status::Ok();
}

platform::Status BtreeIndex::refresh() {
  // Reloads after a failed change, or when the shared counter differs from the value last seen.
  // Passing key_length_ makes a file whose key length has since changed an error.
  if (stale_ || (generation_ && *generation_ != seen_generation_)) {
    return loadHeader(key_length_);
  }
  // Runs before an operation has taken any page pointers, which is what allows the cache to be
  // dropped. With 4096-byte pages the limit is passed at the 8193rd page.
  if (cache_.size() * page_size_ > kCacheBytes) dropCache();
  return platform::Status::Ok();
}

platform::Status BtreeIndex::writeHeader() {
  // Writes a whole page, not just the 24 bytes of fields, so that a file holding only the header
  // still passes the length check in loadHeader.
  std::vector<uint8_t> h(page_size_, 0);
  std::memcpy(h.data() + kHMagic, kMagic, sizeof kMagic);
  putU16(h.data() + kHVersion, kVersion);
  putU16(h.data() + kHKeyLength, static_cast<uint16_t>(key_length_));
  putU16(h.data() + kHPageSize, static_cast<uint16_t>(page_size_));
  putU16(h.data() + kHHeight, static_cast<uint16_t>(height_));
  putU32(h.data() + kHRoot, root_);
  putU32(h.data() + kHPageCount, page_count_);
  putU32(h.data() + kHFreeHead, free_head_);
  platform::Status status = file_->writeAt(0, h.data(), h.size());
  if (!status) return ioError(status);
  header_dirty_ = false;
  return status;
}

// ---- Pages ----

uint8_t* BtreeIndex::cachedPage(uint32_t number) {
  auto it = cache_.find(number);
  return it == cache_.end() ? nullptr : it->second->bytes.data();
}

// Runs once, when a page comes in from the file. The binary searches and link walks rely on the
// order and ranges established here.
platform::Status BtreeIndex::checkPage(uint32_t number, uint8_t type, const uint8_t* page) const {
  if (page[kNType] != type) return damaged(number, "is not of the expected kind");
  // Zero passes this test, which suits neighbour and free links, where it means none. Children are
  // tested for zero separately.
  auto inside = [&](uint32_t other) { return other < page_count_ && other != number; };
  const uint32_t n = countOf(page);
  // leafEntry, internalPair and childOf take a mutable pointer; nothing is written through it
  // here.
  auto* bytes = const_cast<uint8_t*>(page);
  if (type == kFree) {
    if (!inside(getU32(page + kNFreeNext))) return damaged(number, "free list out of range");
  } else if (type == kLeaf) {
    if (n > leafCapacity()) return damaged(number, "entry count out of range");
    if (!inside(getU32(page + kNPrev)) || !inside(getU32(page + kNNext))) {
      return damaged(number, "neighbour out of range");
    }
    // Equal neighbours are refused too: entries are strictly ascending, so a key may repeat only
    // with different record numbers.
    for (uint32_t i = 1; i < n; ++i) {
      if (compare(leafEntry(bytes, i - 1), leafEntry(bytes, i)) >= 0) {
        return damaged(number, "entries out of order");
      }
    }
  } else {
    if (n > internalCapacity()) return damaged(number, "separator count out of range");
    // A page with n separators has n + 1 children, hence the inclusive bound. Zero separators with
    // one child is a legal page.
    for (uint32_t i = 0; i <= n; ++i) {
      const uint32_t child = childOf(bytes, i);
      if (child == 0 || !inside(child)) return damaged(number, "child page out of range");
    }
    for (uint32_t i = 1; i < n; ++i) {
      if (compare(internalPair(bytes, i - 1), internalPair(bytes, i)) >= 0) {
        return damaged(number, "separators out of order");
      }
    }
  }
  return platform::Status::Ok();
}

platform::Status BtreeIndex::readPage(uint32_t number, uint8_t type, uint8_t** page) {
  *page = nullptr;
  if (number == 0 || number >= page_count_) return damaged(number, "page number out of range");
  // A cached page has been checked or built in memory already, so only its kind is compared with
  // what the caller expects.
  if (uint8_t* cached = cachedPage(number)) {
    if (cached[kNType] != type) return damaged(number, "is not of the expected kind");
    *page = cached;
    return platform::Status::Ok();
  }
  auto fresh = std::make_unique<Page>(page_size_);
  size_t got = 0;
  platform::Status status = file_->readAt(static_cast<uint64_t>(number) * page_size_,
                                          fresh->bytes.data(), page_size_, &got);
  if (!status) return ioError(status);
  if (got != page_size_) return damaged(number, "lies past the end of the file");
  // The check comes before the page enters the cache, so a rejected page is read and checked again
  // next time.
  status = checkPage(number, type, fresh->bytes.data());
  if (!status) return status;
  *page = fresh->bytes.data();
  // Moves ownership only; the bytes stay where they are and *page remains valid.
  cache_[number] = std::move(fresh);
  return status;
}

// The page must be cached, as its bytes are taken from there. Changes therefore edit the cached
// copy first and then call this.
platform::Status BtreeIndex::writePage(uint32_t number) {
  platform::Status status =
      file_->writeAt(static_cast<uint64_t>(number) * page_size_, cachedPage(number), page_size_);
  return status ? status : ioError(status);
}

// Reuses the head of the free list before growing the file. The page is zeroed and typed in memory
// only; the caller must fill and write it, and the header must follow because the free list or
// page count has moved.
platform::Status BtreeIndex::allocatePage(uint8_t type, uint32_t* number, uint8_t** page) {
  if (free_head_ != 0) {
    platform::Status status = readPage(free_head_, kFree, page);
    if (!status) return status;
    *number = free_head_;
    // The link has to be read before the memset below wipes it.
    free_head_ = getU32(*page + kNFreeNext);
  } else {
    if (page_count_ == UINT32_MAX) return platform::Status::Error(name_ + ": the index is full");
    *number = page_count_++;
    auto fresh = std::make_unique<Page>(page_size_);
    *page = fresh->bytes.data();
    cache_[*number] = std::move(fresh);
  }
  header_dirty_ = true;
  std::memset(*page, 0, page_size_);
  (*page)[kNType] = type;
  return platform::Status::Ok();
}

// Pushes the page onto the front of the free list: with head 9, freeing page 5 makes 5 point to 9
// and become the head. The old contents are erased, so the caller must have read any links or
// children it still needs.
platform::Status BtreeIndex::freePage(uint32_t number) {
  uint8_t* page = cachedPage(number);
  std::memset(page, 0, page_size_);
  page[kNType] = kFree;
  putU32(page + kNFreeNext, free_head_);
  free_head_ = number;
  header_dirty_ = true;
  return writePage(number);
}

// ---- Entries ----

BtreeIndex::Entry BtreeIndex::makeEntry(std::string_view key, uint32_t record) const {
  // The key is cut at key_length_ or at its first NUL and padded with zeros. With length 4, "ab"
  // becomes 61 62 00 00 and "abcdef" is stored as "abcd"; the record number follows. Keys that
  // differ only beyond the cut are the same key.
  Entry entry(entrySize(), 0);
  const size_t n = std::min<size_t>(key.size(), key_length_);
  for (size_t i = 0; i < n && key[i] != '\0'; ++i) entry[i] = static_cast<uint8_t>(key[i]);
  putU32(entry.data() + key_length_, record);
  return entry;
}

// Orders by key bytes, unsigned, then by record number. The number is decoded first because its
// little-endian bytes do not sort by value: 256 is stored as 00 01 00 00 and would come before 1,
// stored as 01 00 00 00.
int BtreeIndex::compare(const uint8_t* a, const uint8_t* b) const {
  const int by_key = std::memcmp(a, b, key_length_);
  if (by_key != 0) return by_key;
  const uint32_t ra = getU32(a + key_length_), rb = getU32(b + key_length_);
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

uint32_t BtreeIndex::leafCapacity() const { return (page_size_ - kNodeHeaderSize) / entrySize(); }

// A pair is a separator entry plus a four-byte child number; child 0 sits in the node header
// instead. With 14-byte entries and 512-byte pages, 496 / 18 gives 27 pairs and so 28 children,
// while a leaf holds 496 / 14 = 35 entries.
uint32_t BtreeIndex::internalCapacity() const {
  return (page_size_ - kNodeHeaderSize) / (entrySize() + 4);
}

uint8_t* BtreeIndex::leafEntry(uint8_t* page, uint32_t i) const {
  return page + kNodeHeaderSize + i * entrySize();
}

uint8_t* BtreeIndex::internalPair(uint8_t* page, uint32_t i) const {
  return page + kNodeHeaderSize + i * (entrySize() + 4);
}

// Child i > 0 is stored behind separator i - 1, so child 3 is in pair 2.
uint32_t BtreeIndex::childOf(uint8_t* page, uint32_t i) const {
  return i == 0 ? getU32(page + kNChild0) : getU32(internalPair(page, i - 1) + entrySize());
}

// First slot whose entry is not below `probe` (null probe: above everything).
uint32_t BtreeIndex::lowerBound(uint8_t* leaf, const uint8_t* probe) const {
  // For entries 10, 20, 30 and probe 20, the range shrinks from [0, 3) to [0, 1) and then to slot
  // 1. A probe above everything gives the count, which is a valid insert position but not an
  // entry.
  uint32_t lo = 0, hi = countOf(leaf);
  if (probe == nullptr) return hi;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (compare(leafEntry(leaf, mid), probe) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The child whose range holds `probe`: the number of separators not above it.
uint32_t BtreeIndex::childFor(uint8_t* internal, const uint8_t* probe) const {
  // A probe equal to a separator goes right, because a leaf split uses the first entry of the
  // right page as separator. With separators 20 and 40, probe 20 gives child 1 and probe 19 gives
  // child 0.
  uint32_t lo = 0, hi = countOf(internal);
  if (probe == nullptr) return hi;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (compare(internalPair(internal, mid), probe) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::string BtreeIndex::keyText(std::string_view key) const {
  const std::string_view field = key.substr(0, key_length_);
  return std::string(field.substr(0, field.find('\0')));
}

// ---- Tree walks ----

platform::Status BtreeIndex::descend(const uint8_t* probe, std::vector<PathStep>* path,
                                     uint32_t* leaf) {
  // The path lists the internal pages from the root down, with the child taken in each; the leaf
  // is not in it, so an empty path means the leaf is the root. An empty tree gives Ok with *leaf
  // 0.
  path->clear();
  *leaf = 0;
  if (root_ == 0) return platform::Status::Ok();
  uint32_t number = root_;
  uint8_t* page = nullptr;
  // Height counts the leaf level: at height 3 this passes two internal pages. The kind check in
  // readPage reports a tree whose real depth differs.
  for (uint32_t level = height_; level > 1; --level) {
    platform::Status status = readPage(number, kInternal, &page);
    if (!status) return status;
    const uint32_t child = childFor(page, probe);
    path->push_back({number, child});
    number = childOf(page, child);
  }
  platform::Status status = readPage(number, kLeaf, &page);
  if (status) *leaf = number;
  return status;
}

// From slot `*slot` of leaf `*leaf` onwards, the first entry there is; *leaf 0
// when none.
platform::Status BtreeIndex::forward(uint32_t* leaf, uint32_t* slot) {
  // The leaf must be cached, and *slot may equal its count, which means to go on in the next leaf.
  // Empty leaves are passed over.
  uint8_t* page = cachedPage(*leaf);
  const uint8_t* last = countOf(page) ? leafEntry(page, countOf(page) - 1) : nullptr;
  for (uint32_t steps = 0; *slot >= countOf(page); ++steps) {
    const uint32_t next = getU32(page + kNNext);
    if (next == 0) {
      *leaf = 0;
      return platform::Status::Ok();
    }
    // A chain cannot have more links than the file has pages, so this ends a walk round a loop,
    // including one of empty leaves that the order check cannot notice.
    if (steps >= page_count_) return damaged(*leaf, "leaf chain loops");
    platform::Status status = readPage(next, kLeaf, &page);
    if (!status) return status;
    // Each leaf must go on above the one before: a chain that turns back is damaged.
    if (countOf(page) && last && compare(leafEntry(page, 0), last) <= 0) {
      return damaged(next, "leaf chain out of order");
    }
    if (countOf(page)) last = leafEntry(page, countOf(page) - 1);
    *leaf = next;
    *slot = 0;
  }
  return platform::Status::Ok();
}

// The last entry before slot `*slot` of leaf `*leaf`; *leaf 0 when none.
platform::Status BtreeIndex::backward(uint32_t* leaf, uint32_t* slot) {
  uint8_t* page = cachedPage(*leaf);
  const uint8_t* first = countOf(page) ? leafEntry(page, 0) : nullptr;
  // *slot is exclusive here. On entering an earlier leaf it becomes that leaf's count, so with 5
  // entries the final decrement gives slot 4; an empty leaf leaves it 0 and the walk goes on.
  for (uint32_t steps = 0; *slot == 0; ++steps) {
    const uint32_t prev = getU32(page + kNPrev);
    if (prev == 0) {
      *leaf = 0;
      return platform::Status::Ok();
    }
    if (steps >= page_count_) return damaged(*leaf, "leaf chain loops");
    platform::Status status = readPage(prev, kLeaf, &page);
    if (!status) return status;
    if (countOf(page) && first && compare(leafEntry(page, countOf(page) - 1), first) >= 0) {
      return damaged(prev, "leaf chain out of order");
    }
    if (countOf(page)) first = leafEntry(page, 0);
    *leaf = prev;
    *slot = countOf(page);
  }
  --*slot;
  return platform::Status::Ok();
}

// The probe must not be null, as it is compared with entries directly. On success *leaf is 0 if
// nothing lies above; otherwise the leaf is cached and *slot names an entry in it.
platform::Status BtreeIndex::firstAbove(const uint8_t* probe, bool inclusive, uint32_t* leaf,
                                        uint32_t* slot) {
  uint8_t* page = nullptr;
  if (finger_leaf_ != 0 && finger_version_ == version_) {
    // Entries are distinct and in order across the leaves: a probe above this leaf's first entry
    // and at most its last has its first entry at or above it here, where a descent would end.
    uint8_t* finger = cachedPage(finger_leaf_);
    const uint32_t n = finger ? countOf(finger) : 0;
    if (n > 0 && compare(leafEntry(finger, 0), probe) < 0 &&
        compare(probe, leafEntry(finger, n - 1)) <= 0) {
      page = finger;
      *leaf = finger_leaf_;
    }
  }
  if (page == nullptr) {
    platform::Status status = descend(probe, &lookup_path_, leaf);
    if (!status || *leaf == 0) return status;
    page = cachedPage(*leaf);
    // Remembers the leaf where the descent ended, not the one forward may move on to. Lookups of
    // nearby keys can then skip the descent.
    finger_leaf_ = *leaf;
    finger_version_ = version_;
  }
  *slot = lowerBound(page, probe);
  // An exclusive search steps past the equal entry. If that was the last in the leaf, the slot now
  // equals the count and forward moves to the next leaf.
  if (!inclusive && *slot < countOf(page) && compare(leafEntry(page, *slot), probe) == 0) {
    ++*slot;
  }
  return forward(leaf, slot);
}

// Finds the last entry strictly below the probe. A null probe follows the rightmost children and
// gets the full count as slot, so the result is the last entry of the tree.
platform::Status BtreeIndex::lastBelow(const uint8_t* probe, uint32_t* leaf, uint32_t* slot) {
  std::vector<PathStep> path;
  platform::Status status = descend(probe, &path, leaf);
  if (!status || *leaf == 0) return status;
  *slot = lowerBound(cachedPage(*leaf), probe);
  return backward(leaf, slot);
}

// ---- Changes ----

platform::Status BtreeIndex::insert(std::string_view key, uint32_t record, bool* present) {
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (!status) return status;
  // Record 0 is kept free: lookups return it for "nothing found", and search uses it in a probe
  // that must sort before the real entries of a key.
  if (record == 0) return platform::Status::Error(name_ + ": record number 0 cannot be indexed");
  status = insertEntry(makeEntry(key, record), present);
  // The header goes out last, once the pages it refers to are written, and only if a change moved
  // the root, height, page count or free list.
  if (status && header_dirty_) status = writeHeader();
  // The cached pages may now differ from the file, so the next refresh discards them and reloads.
  // A duplicate reported as an error also leads here; passing present avoids that reload.
  if (!status) stale_ = true;
  return status;
}

platform::Status BtreeIndex::insertEntry(const Entry& entry, bool* present) {
  if (present) *present = false;
  uint8_t* page = nullptr;
  if (page_count_ == 0) page_count_ = 1;  // the header page, written at the end
  // The first leaf is not written at this point. It is empty, so the normal path below adds the
  // entry and writes it.
  if (root_ == 0) {
    platform::Status status = allocatePage(kLeaf, &root_, &page);
    if (!status) return status;
    height_ = 1;
  }
  std::vector<PathStep> path;
  uint32_t leaf = 0;
  platform::Status status = descend(entry.data(), &path, &leaf);
  if (!status) return status;
  page = cachedPage(leaf);
  const uint32_t n = countOf(page);
  const uint32_t pos = lowerBound(page, entry.data());
  const uint32_t size = entrySize();
  if (pos < n && compare(leafEntry(page, pos), entry.data()) == 0) {
    if (present) {
      *present = true;
      return platform::Status::Ok();
    }
    return platform::Status::Error(name_ + ": the entry is in the index already");
  }
  // Raised after the duplicate test, so a refused entry leaves the cursor and finger usable, and
  // before any slot shifts.
  ++version_;
  if (n < leafCapacity()) {
    std::memmove(leafEntry(page, pos + 1), leafEntry(page, pos), (n - pos) * size);
    std::memcpy(leafEntry(page, pos), entry.data(), size);
    setCount(page, n + 1);
    return writePage(leaf);
  }
  // Split. Appending at the far right end (keys added in order) leaves the left
  // page full.
  const bool append = pos == n && std::all_of(path.begin(), path.end(), [this](const PathStep& s) {
                        return s.child == countOf(cachedPage(s.page));
                      });
  // Lays out all n + 1 entries in order first, so the split need not care which half the new entry
  // falls into.
  std::vector<uint8_t> all((n + 1) * size);
  std::memcpy(all.data(), leafEntry(page, 0), pos * size);
  std::memcpy(all.data() + pos * size, entry.data(), size);
  std::memcpy(all.data() + (pos + 1) * size, leafEntry(page, pos), (n - pos) * size);
  const uint32_t keep = append ? n : (n + 1) / 2;

  uint32_t right = 0;
  uint8_t* right_page = nullptr;
  status = allocatePage(kLeaf, &right, &right_page);
  if (!status) return status;
  // The old right neighbour must point back to the new page, or walking backwards would skip the
  // entries moved there. With 35 entries an even split puts 18 in each leaf; an append leaves 35
  // and starts the new leaf with one.
  const uint32_t after = getU32(page + kNNext);
  if (after != 0) {
    uint8_t* after_page = nullptr;
    status = readPage(after, kLeaf, &after_page);
    if (!status) return status;
    putU32(after_page + kNPrev, right);
    status = writePage(after);
    if (!status) return status;
  }
  std::memcpy(leafEntry(right_page, 0), all.data() + keep * size, (n + 1 - keep) * size);
  setCount(right_page, n + 1 - keep);
  putU32(right_page + kNPrev, leaf);
  putU32(right_page + kNNext, after);
  std::memcpy(leafEntry(page, 0), all.data(), keep * size);
  setCount(page, keep);
  putU32(page + kNNext, right);
  // The right page is written before the left one gives up its entries. In the other order, a
  // failure between the two writes would leave the moved entries in neither page of the file.
  status = writePage(right);
  if (status) status = writePage(leaf);
  if (!status) return status;
  const Entry separator(right_page + kNodeHeaderSize, right_page + kNodeHeaderSize + size);
  return insertIntoParent(path, separator, right, append);
}

// Puts (separator, right) into the parent of the page just split, splitting
// upwards as needed.
platform::Status BtreeIndex::insertIntoParent(std::vector<PathStep>& path, const Entry& separator,
                                              uint32_t right, bool append) {
  const uint32_t size = entrySize();
  const uint32_t pair_size = size + 4;
  uint8_t* page = nullptr;
  // The root itself was split, so the tree grows by a level at the top and all leaves stay at the
  // same depth. root_ still names the left half and has to be stored as child 0 before it is
  // replaced.
  if (path.empty()) {
    uint32_t new_root = 0;
    platform::Status status = allocatePage(kInternal, &new_root, &page);
    if (!status) return status;
    putU32(page + kNChild0, root_);
    std::memcpy(internalPair(page, 0), separator.data(), size);
    putU32(internalPair(page, 0) + size, right);
    setCount(page, 1);
    root_ = new_root;
    ++height_;
    if (height_ > kMaxHeight) return platform::Status::Error(name_ + ": the index is too deep");
    return writePage(new_root);
  }
  const PathStep step = path.back();
  path.pop_back();
  page = cachedPage(step.page);
  const uint32_t n = countOf(page);
  const uint32_t pos = step.child;  // the new pair becomes child pos + 1
  if (n < internalCapacity()) {
    // If child 2 was split, its new right half goes in as pair 2, which is child 3, and later
    // pairs move up by one. The split child keeps its own place.
    std::memmove(internalPair(page, pos + 1), internalPair(page, pos), (n - pos) * pair_size);
    std::memcpy(internalPair(page, pos), separator.data(), size);
    putU32(internalPair(page, pos) + size, right);
    setCount(page, n + 1);
    return writePage(step.page);
  }
  std::vector<uint8_t> all((n + 1) * pair_size);
  std::memcpy(all.data(), internalPair(page, 0), pos * pair_size);
  std::memcpy(all.data() + pos * pair_size, separator.data(), size);
  putU32(all.data() + pos * pair_size + size, right);
  std::memcpy(all.data() + (pos + 1) * pair_size, internalPair(page, pos), (n - pos) * pair_size);
  // Pairs [0, keep) stay, pair keep goes up, its child and the pairs after it
  // go right.
  const uint32_t keep = append ? n : (n + 1) / 2;
  uint32_t sibling = 0;
  uint8_t* sibling_page = nullptr;
  platform::Status status = allocatePage(kInternal, &sibling, &sibling_page);
  if (!status) return status;
  // With n = 27 there are 28 pairs: 0 to 13 stay, 14 goes up and 15 to 27 go right. For an append,
  // pair 27 goes up and the sibling starts with one child and no separators.
  const uint8_t* middle = all.data() + keep * pair_size;
  // The separator that goes up is not kept in the sibling, unlike in a leaf split; just its child
  // stays, as the sibling's child 0.
  putU32(sibling_page + kNChild0, getU32(middle + size));
  std::memcpy(internalPair(sibling_page, 0), middle + pair_size, (n - keep) * pair_size);
  setCount(sibling_page, n - keep);
  std::memcpy(internalPair(page, 0), all.data(), keep * pair_size);
  setCount(page, keep);
  status = writePage(sibling);
  if (status) status = writePage(step.page);
  if (!status) return status;
  return insertIntoParent(path, Entry(middle, middle + size), sibling, append);
}

platform::Status BtreeIndex::remove(std::string_view key, uint32_t record, bool* present) {
  if (present) *present = false;
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (!status) return status;
  const Entry entry = makeEntry(key, record);
  std::vector<PathStep> path;
  uint32_t leaf = 0;
  status = descend(entry.data(), &path, &leaf);
  if (!status) return status;
  uint8_t* page = leaf ? cachedPage(leaf) : nullptr;
  const uint32_t pos = page ? lowerBound(page, entry.data()) : 0;
  // A missing entry is an ordinary result with *present false if the caller passed present, and an
  // error otherwise. Neither case touches a page or version_.
  if (!page || pos >= countOf(page) || compare(leafEntry(page, pos), entry.data()) != 0) {
    if (present) return platform::Status::Ok();
    return platform::Status::Error(name_ + ": the entry is not in the index");
  }
  if (present) *present = true;
  ++version_;
  const uint32_t n = countOf(page);
  std::memmove(leafEntry(page, pos), leafEntry(page, pos + 1), (n - pos - 1) * entrySize());
  setCount(page, n - 1);
  // Leaves are not merged when they run low; one is given up when its last entry goes. A root leaf
  // is kept even when empty.
  if (n > 1 || path.empty()) {
    status = writePage(leaf);
  } else {
    // The neighbours are relinked first because freePage erases the leaf's links. The parent is
    // corrected last, using the path from the descent.
    status = unlinkLeaf(leaf);
    if (status) status = freePage(leaf);
    if (status) status = removeFromParent(path);
  }
  if (status && header_dirty_) status = writeHeader();
  if (!status) stale_ = true;
  return status;
}

// With neighbours 5 and 9, page 5 gets 9 as next and page 9 gets 5 as previous. A zero on either
// side is passed on, marking the new end of the chain.
platform::Status BtreeIndex::unlinkLeaf(uint32_t leaf) {
  uint8_t* page = cachedPage(leaf);
  const uint32_t prev = getU32(page + kNPrev), next = getU32(page + kNNext);
  uint8_t* other = nullptr;
  if (prev != 0) {
    platform::Status status = readPage(prev, kLeaf, &other);
    if (!status) return status;
    putU32(other + kNNext, next);
    status = writePage(prev);
    if (!status) return status;
  }
  if (next != 0) {
    platform::Status status = readPage(next, kLeaf, &other);
    if (!status) return status;
    putU32(other + kNPrev, prev);
    return writePage(next);
  }
  return platform::Status::Ok();
}

// Takes the child just emptied out of its parent, freeing parents that end up
// without children and letting the root shrink while it has a single child.
platform::Status BtreeIndex::removeFromParent(std::vector<PathStep>& path) {
  // The path must not be empty; its last step names the parent and the child to take out.
  const PathStep step = path.back();
  path.pop_back();
  uint8_t* page = cachedPage(step.page);
  const uint32_t n = countOf(page);
  const uint32_t pair_size = entrySize() + 4;
  // No separators means the lost child was the only one. A parent below the root is freed and its
  // own parent treated the same way.
  if (n == 0) {
    if (!path.empty()) {
      platform::Status status = freePage(step.page);
      return status ? removeFromParent(path) : status;
    }
    // The root lost its only child: the tree is empty again.
    std::memset(page, 0, page_size_);
    // The root page is reused as an empty leaf, so root_ stays as it is and just the height
    // changes.
    page[kNType] = kLeaf;
    height_ = 1;
    header_dirty_ = true;
    return writePage(step.page);
  }
  // Losing child 0 moves child 1 into its place and drops pair 0; otherwise the pair holding the
  // child goes. With separators 20, 40 and children 5, 6, 7, removing child 0 leaves 40 with 6, 7;
  // removing child 2 leaves 20 with 5, 6. Child 1 must be copied before the memmove overwrites
  // pair 0.
  if (step.child == 0) putU32(page + kNChild0, childOf(page, 1));
  const uint32_t gone = step.child == 0 ? 0 : step.child - 1;
  std::memmove(internalPair(page, gone), internalPair(page, gone + 1), (n - gone - 1) * pair_size);
  setCount(page, n - 1);
  platform::Status status = writePage(step.page);
  // An empty path means the page just changed is the root. This loops because the only child may
  // itself have a single child, and it stops at the leaf level.
  while (status && path.empty() && height_ > 1) {
    uint8_t* root = nullptr;
    status = readPage(root_, kInternal, &root);
    if (!status || countOf(root) != 0) break;
    const uint32_t old_root = root_;
    // The child is read before freePage clears the old root. freePage also marks the header dirty,
    // which gets the new root and height written.
    root_ = childOf(root, 0);
    --height_;
    status = freePage(old_root);
  }
  return status;
}

// ---- Cursor ----

void BtreeIndex::setCursorAt(const uint8_t* entry, uint32_t leaf, uint32_t slot) {
  // The entry is copied so that the position can be found again after the tree changes. A leaf of
  // 0 means the cursor lies between entries, at the place where the given entry would be.
  cursor_state_ = CursorState::kAt;
  cursor_entry_.assign(entry, entry + entrySize());
  cursor_exact_ = leaf != 0;
  cursor_leaf_ = leaf;
  cursor_slot_ = slot;
  cursor_version_ = version_;
}

platform::Status BtreeIndex::settle(uint32_t leaf, uint32_t slot, uint32_t* record,
                                    std::string* key) {
  const uint8_t* entry = leafEntry(cachedPage(leaf), slot);
  setCursorAt(entry, leaf, slot);
  *record = getU32(entry + key_length_);
  if (key) *key = keyText(std::string_view(reinterpret_cast<const char*>(entry), key_length_));
  return platform::Status::Ok();
}

platform::Status BtreeIndex::search(std::string_view key, bool* found, uint32_t* record) {
  *found = false;
  *record = 0;
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (!status) return status;
  // The probe in a buffer kept from search to search: a search costs no allocation.
  Entry& probe = probe_;
  // The record part stays 0, so the probe sorts before the key's entries: for a key with records 3
  // and 8, the search lands on 3.
  probe.assign(entrySize(), 0);
  const size_t n = std::min<size_t>(key.size(), key_length_);
  for (size_t i = 0; i < n && key[i] != '\0'; ++i) probe[i] = static_cast<uint8_t>(key[i]);
  uint32_t leaf = 0, slot = 0;
  status = firstAbove(probe.data(), true, &leaf, &slot);
  if (!status) return status;
  if (leaf != 0 && std::memcmp(leafEntry(cachedPage(leaf), slot), probe.data(), key_length_) == 0) {
    *found = true;
    return settle(leaf, slot, record, nullptr);
  }
  // After a miss the cursor rests where the key would be, so next gives the first entry above it
  // and previous the last one below.
  setCursorAt(probe.data(), 0, 0);
  return status;
}

platform::Status BtreeIndex::contains(std::string_view key, uint32_t record, bool* present) {
  *present = false;
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (!status) return status;
  // Compares key and record together and leaves the cursor alone, though it may move the finger.
  const Entry entry = makeEntry(key, record);
  uint32_t leaf = 0, slot = 0;
  status = firstAbove(entry.data(), true, &leaf, &slot);
  *present = status && leaf != 0 && compare(leafEntry(cachedPage(leaf), slot), entry.data()) == 0;
  return status;
}

platform::Status BtreeIndex::first(uint32_t* record, std::string* key) {
  cursor_state_ = CursorState::kBeforeFirst;
  return next(record, key);
}

platform::Status BtreeIndex::next(uint32_t* record, std::string* key) {
  *record = 0;
  if (key) key->clear();
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (!status || cursor_state_ == CursorState::kAfterLast) return status;
  uint32_t leaf = 0, slot = 0;
  if (cursor_state_ == CursorState::kBeforeFirst) {
    // The temporary entry lives until the end of the full expression, so its bytes are valid
    // throughout the call.
    status = firstAbove(makeEntry("", 0).data(), true, &leaf, &slot);
  } else if (cursor_exact_ && cursor_version_ == version_) {
    // The tree is unchanged since the cursor was set, so its slot still holds the same entry. One
    // past it may be the leaf's count, which forward accepts.
    leaf = cursor_leaf_;
    slot = cursor_slot_ + 1;
    status = forward(&leaf, &slot);
  } else {
    // Searches for the first entry above the remembered one, which works even if that one was
    // removed: from record 3 of a key, the step leads to record 8.
    status = firstAbove(cursor_entry_.data(), false, &leaf, &slot);
  }
  if (!status) return status;
  if (leaf == 0) {
    // Further calls to next return Ok with record 0, while previous starts again from the last
    // entry.
    cursor_state_ = CursorState::kAfterLast;
    return status;
  }
  return settle(leaf, slot, record, key);
}

platform::Status BtreeIndex::forEach(
    const std::function<bool(uint32_t record, std::string_view key)>& visit) {
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (!status) return status;
  // The cursor ends up after the last entry even if the visitor stops early; stopping returns Ok.
  cursor_state_ = CursorState::kAfterLast;
  uint32_t leaf = 0, slot = 0;
  status = firstAbove(makeEntry("", 0).data(), true, &leaf, &slot);
  while (status && leaf != 0) {
    uint8_t* page = cachedPage(leaf);
    // page and the key view point into the cache, so visit must not call operations on this index
    // that could drop or change pages, and must copy a key it wants to keep. strnlen is bounded
    // because a key of full length has no NUL after it.
    for (const uint32_t count = countOf(page); slot < count; ++slot) {
      const uint8_t* entry = leafEntry(page, slot);
      const auto* key = reinterpret_cast<const char*>(entry);
      if (!visit(getU32(entry + key_length_), std::string_view(key, strnlen(key, key_length_)))) {
        return status;
      }
    }
    status = forward(&leaf, &slot);
  }
  return status;
}

platform::Status BtreeIndex::previous(uint32_t* record, std::string* key) {
  *record = 0;
  if (key) key->clear();
  HeldReads held(group_);
  platform::Status status = held.status() ? refresh() : held.status();
  if (!status || cursor_state_ == CursorState::kBeforeFirst) return status;
  uint32_t leaf = 0, slot = 0;
  if (cursor_state_ == CursorState::kAfterLast) {
    status = lastBelow(nullptr, &leaf, &slot);
  } else if (cursor_exact_ && cursor_version_ == version_) {
    leaf = cursor_leaf_;
    slot = cursor_slot_;
    // backward takes an exclusive slot, so the cursor's own slot is passed as it is, where next
    // has to add one.
    status = backward(&leaf, &slot);
  } else {
    status = lastBelow(cursor_entry_.data(), &leaf, &slot);
  }
  if (!status) return status;
  if (leaf == 0) {
    cursor_state_ = CursorState::kBeforeFirst;
    return status;
  }
  return settle(leaf, slot, record, key);
}

}  // namespace storage
