#include "history/histxfer/extract.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/item_record.h"
#include "storage/btree_index.h"
#include "storage/key_sort.h"
#include "storage/little_endian.h"

namespace histxfer {

using platform::Status;

namespace {

namespace item = common::item_record;

// Records read at a time, in file order.
constexpr uint32_t kBlockRecords = (1u << 20) / item::kSize;
constexpr uint64_t kNoFailure = UINT64_MAX;

void putBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t getBig32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// An entry of the walk, sorted by record number: the record number (big-endian: the sort orders
// by it), then the entry's key, zero-padded; the sort's record field holds the entry's place in
// the walk.
constexpr uint32_t kWalkKeyLength = 4 + item::kStockKeyLength;

// What a live item brings to the history, sorted by its place in the walk (big-endian, first):
// the stock number field (its key in the history), the control number (its key in the control
// index), the description and vendor name as far as a new history record takes them, and the
// figures.
namespace moved {
inline constexpr size_t kPlace = 0, kStock = 4, kControl = 16, kDescription = 21, kVendor = 50,
                        kCost = 61, kRetail = 65, kSales = 69, kOnHand = 71, kReorderPoint = 73,
                        kStockLevel = 75, kOnOrder = 77, kSize = 79;
inline constexpr size_t kControlLength = item::kControlKeyLength;
inline constexpr size_t kDescriptionLength = 29;  // a history record keeps 29 characters
inline constexpr size_t kVendorLength = 11;       // and 11
}  // namespace moved
static_assert(moved::kDescription == moved::kControl + moved::kControlLength);
static_assert(moved::kVendor == moved::kDescription + moved::kDescriptionLength);
static_assert(moved::kCost == moved::kVendor + moved::kVendorLength);

// From the item master record's bytes as read.
void encodeMoved(const uint8_t* record, uint32_t place, const ItemFigures& figures,
                 uint8_t* out) {
  putBig32(out + moved::kPlace, place);
  std::memcpy(out + moved::kStock, record + item::kStock, item::kStockKeyLength);
  std::memcpy(out + moved::kControl, record + item::kControl, moved::kControlLength);
  std::memcpy(out + moved::kDescription, record + item::kDescription, moved::kDescriptionLength);
  std::memcpy(out + moved::kVendor, record + item::kVendor, moved::kVendorLength);
  storage::putI32(out + moved::kCost, figures.cost);
  storage::putI32(out + moved::kRetail, figures.retail_price);
  storage::putU16(out + moved::kSales, figures.sales);
  storage::putU16(out + moved::kOnHand, figures.on_hand);
  storage::putU16(out + moved::kReorderPoint, figures.reorder_point);
  storage::putU16(out + moved::kStockLevel, figures.stock_level);
  storage::putU16(out + moved::kOnOrder, figures.on_order);
}

// The item as far as the history needs it (the rest zero), and its figures.
void decodeMoved(const uint8_t* in, common::ItemRecord* to, ItemFigures* figures) {
  *to = common::ItemRecord();
  std::memcpy(to->stock_number.bytes.data(), in + moved::kStock, item::kStockKeyLength);
  std::memcpy(to->control_number.bytes.data(), in + moved::kControl, moved::kControlLength);
  std::memcpy(to->description.bytes.data(), in + moved::kDescription, moved::kDescriptionLength);
  std::memcpy(to->vendor_name.bytes.data(), in + moved::kVendor, moved::kVendorLength);
  figures->cost = storage::getI32(in + moved::kCost);
  figures->retail_price = storage::getI32(in + moved::kRetail);
  figures->sales = storage::getU16(in + moved::kSales);
  figures->on_hand = storage::getU16(in + moved::kOnHand);
  figures->reorder_point = storage::getU16(in + moved::kReorderPoint);
  figures->stock_level = storage::getU16(in + moved::kStockLevel);
  figures->on_order = storage::getU16(in + moved::kOnOrder);
}

// The control index's pairs go in sorted as (control number bytes as characters, history record
// number), each pair once; the sort orders bytes unsigned, so where characters are signed each is
// stored with its top bit flipped.
constexpr uint8_t kSignFlip = std::is_signed_v<char> ? 0x80 : 0;

// The walk's entries, added in walk order and given back by record number: put straight into a
// table by record number while the item master's records fit the budget (those outside the file
// or named twice kept aside), else sorted.
class ByRecord {
 public:
  ByRecord(std::string work_dir, size_t budget) : work_dir_(std::move(work_dir)), budget_(budget) {}

  // `records`: the item master's record count, or 0 when it is not known.
  void open(uint32_t records) {
    if (records > 0 && (uint64_t{records} + 1) * sizeof(Slot) <= budget_) {
      slots_.assign(size_t{records} + 1, Slot{kNoPlace, {}});
    } else {
      sort_ = std::make_unique<storage::KeySort>(work_dir_, kWalkKeyLength, budget_);
      if (records > 0) sort_->reserve(records);
    }
  }
  Status add(uint32_t n, std::string_view key, uint32_t place) {
    ++added_;
    Slot slot{place, {}};
    std::memcpy(slot.key, key.data(), std::min<size_t>(key.size(), item::kStockKeyLength));
    if (sort_) {
      uint8_t entry[kWalkKeyLength];
      putBig32(entry, n);
      std::memcpy(entry + 4, slot.key, item::kStockKeyLength);
      return sort_->addBytes(entry, place);
    }
    if (n != 0 && n < slots_.size() && slots_[n].place == kNoPlace) {
      slots_[n] = slot;
    } else {
      aside_.push_back(Aside{n, slot});
    }
    return Status::Ok();
  }
  Status finish() {
    if (sort_) return sort_->finish();
    std::stable_sort(aside_.begin(), aside_.end(),
                     [](const Aside& a, const Aside& b) { return a.n < b.n; });
    return Status::Ok();
  }
  uint64_t size() const { return added_; }
  // The next entry in record order: *n, its key (all its bytes, zero after the key) and its
  // place in the walk; *end after the last.
  Status next(uint32_t* n, std::string_view* key, uint32_t* place, bool* end) {
    *end = false;
    if (sort_) {
      storage::KeySort::Entry e;
      Status s = sort_->next(&e);
      if (!s || !e.valid) {
        *end = true;
        return s;
      }
      const auto* bytes = reinterpret_cast<const uint8_t*>(e.bytes.data());
      *n = getBig32(bytes);
      std::memcpy(current_, bytes + 4, item::kStockKeyLength);
      *place = e.record;
    } else {
      while (at_ < slots_.size() && slots_[at_].place == kNoPlace) ++at_;
      const bool from_table = at_ < slots_.size() && (aside_at_ == aside_.size() ||
                                                      at_ <= aside_[aside_at_].n);
      if (!from_table && aside_at_ == aside_.size()) {
        *end = true;
        return Status::Ok();
      }
      const Slot& slot = from_table ? slots_[at_] : aside_[aside_at_].slot;
      *n = from_table ? static_cast<uint32_t>(at_++) : aside_[aside_at_++].n;
      std::memcpy(current_, slot.key, item::kStockKeyLength);
      *place = slot.place;
    }
    *key = std::string_view(current_, item::kStockKeyLength);  // zero-padded
    return Status::Ok();
  }

 private:
  static constexpr uint32_t kNoPlace = UINT32_MAX;
  struct Slot {
    uint32_t place;
    char key[item::kStockKeyLength];
  };
  struct Aside {
    uint32_t n;
    Slot slot;
  };
  std::string work_dir_;
  size_t budget_;
  uint64_t added_ = 0;
  std::vector<Slot> slots_;  // by record number
  std::vector<Aside> aside_;
  size_t at_ = 0, aside_at_ = 0;
  std::unique_ptr<storage::KeySort> sort_;
  char current_[item::kStockKeyLength] = {};
};

// What the live items bring (moved::kSize bytes each, their place first), added in any order and
// given back in walk order: put straight into their places when all the places fit the budget,
// else sorted by place.
class ByPlace {
 public:
  ByPlace(std::string work_dir, size_t budget) : work_dir_(std::move(work_dir)), budget_(budget) {}

  // REQUIRES: places (the walk's entries) known, before the first add().
  void open(uint64_t places) {
    if (places * moved::kSize <= budget_) {
      placed_.resize(places * moved::kSize);
      present_.assign(places, false);
    } else {
      sort_ = std::make_unique<storage::KeySort>(work_dir_, moved::kSize, budget_);
      sort_->reserve(places);
    }
  }
  Status add(const uint8_t* bytes) {
    if (sort_) return sort_->addBytes(bytes, 0);
    const uint32_t place = getBig32(bytes + moved::kPlace);
    std::memcpy(placed_.data() + size_t{place} * moved::kSize, bytes, moved::kSize);
    present_[place] = true;
    return Status::Ok();
  }
  Status finish() { return sort_ ? sort_->finish() : Status::Ok(); }
  // The next item in walk order; *bytes null after the last.
  Status next(const uint8_t** bytes) {
    *bytes = nullptr;
    if (sort_) {
      storage::KeySort::Entry e;
      Status s = sort_->next(&e);
      if (s && e.valid) *bytes = reinterpret_cast<const uint8_t*>(e.bytes.data());
      return s;
    }
    while (at_ < present_.size() && !present_[at_]) ++at_;
    if (at_ < present_.size()) *bytes = placed_.data() + at_++ * moved::kSize;
    return Status::Ok();
  }

 private:
  std::string work_dir_;
  size_t budget_;
  std::vector<uint8_t> placed_;  // by place
  std::vector<bool> present_;
  size_t at_ = 0;
  std::unique_ptr<storage::KeySort> sort_;
};

// The control index's pairs from their sort, each pair once, the bytes as they were.
class ControlPairs : public storage::IndexedFile::EntrySource {
 public:
  explicit ControlPairs(storage::KeySort& sorted) : sorted_(sorted) {}

  Status next(std::string_view* key, uint32_t* record, bool* end) override {
    storage::KeySort::Entry e;
    do {
      if (Status s = sorted_.next(&e); !s) return fail(s);
    } while (e.valid && e.record == last_record_ && e.bytes == last_);
    *end = !e.valid;
    if (*end) return Status::Ok();
    last_.assign(e.bytes);
    last_record_ = e.record;
    for (size_t k = 0; k < moved::kControlLength; ++k) {
      key_[k] = static_cast<char>(static_cast<uint8_t>(e.bytes[k]) ^ kSignFlip);
    }
    *key = std::string_view(key_, sizeof key_);
    *record = e.record;
    return Status::Ok();
  }
  Status rewind() override {
    last_.clear();
    last_record_ = 0;
    Status s = sorted_.rewind();
    return s ? s : fail(s);
  }
  // True when the sort failed (its work file), not the index.
  bool failed() const { return failed_; }

 private:
  Status fail(const Status& s) {
    failed_ = true;
    return s;
  }
  storage::KeySort& sorted_;
  std::string last_;
  uint32_t last_record_ = 0;
  char key_[moved::kControlLength] = {};
  bool failed_ = false;
};

class Pass {
 public:
  Pass(storage::DataDirectory& dir, const TransferChoice& choice, const Extract::Memory& memory)
      : choice_(choice),
        walk_(std::make_unique<ByRecord>(dir.path(), memory.walk)),
        items_(dir.path(), memory.items),
        controls_(dir.path(), moved::kControlLength, memory.controls) {}

  Status run(std::unique_ptr<common::ItemMaster> master, common::HistoryFile& history,
             Extract::Failure* failure) {
    *failure = Extract::Failure::kWork;
    Status status = walk(*master);
    if (status) status = read(*master);
    master.reset();
    const uint64_t walked = walk_->size();
    walk_.reset();
    if (status) status = items_.finish();
    controls_.reserve(walked);
    if (!status) return status;
    if (status = transfer(history, failure); !status) return status;
    if (first_failure_ != kNoFailure) {
      *failure = Extract::Failure::kItemMaster;
      return master_failure_;
    }
    return indexControlNumbers(history, failure);
  }

 private:
  // The failure of the entry at `place` in the walk, when it comes before any other found.
  void failedAt(uint64_t place, const Status& status) {
    if (place < first_failure_) {
      first_failure_ = place;
      master_failure_ = status;
    }
  }

  // 1. The stock-number index walked, its entries sorted by record number. A failure of the
  // walk comes after every entry walked.
  Status walk(common::ItemMaster& master) {
    storage::BtreeIndex& by_stock = master.byStock();
    uint32_t n = 0;
    std::string key;
    uint32_t place = 0;
    uint32_t count = 0;
    walk_->open(master.file().recordCount(&count) ? count : 0);
    Status walked = by_stock.first(&n, &key);
    while (walked && n != 0) {
      if (Status s = walk_->add(n, key, place); !s) return s;
      ++place;
      walked = by_stock.next(&n, &key);
    }
    if (!walked) failedAt(place, walked);
    return walk_->finish();
  }

  // 2. The records the walk named, in file order, each checked as a lookup by the index
  // checks it; what the live ones bring sorted back into walk order.
  Status read(common::ItemMaster& master) {
    storage::IndexedFile& file = master.file();
    uint32_t count = 0;
    if (Status s = file.recordCount(&count); !s) {
      if (walk_->size() > 0) failedAt(0, s);  // as the first lookup would have told it
      return Status::Ok();
    }
    items_.open(walk_->size());
    Status status;
    uint32_t n = 0, place = 0;
    std::string_view key;
    for (bool end = false; (status = walk_->next(&n, &key, &place, &end)) && !end;) {
      if (place >= first_failure_) continue;  // an earlier failure is told in any case
      const uint8_t* record = nullptr;
      Status s = Status::Ok();
      if (n != 0 && n <= count) s = recordAt(file, n, count, &record);
      bool live = false;
      if (s) s = file.checkFound(common::ItemMaster::kStockIndex, key, n, count, record, &live);
      if (!s) {
        failedAt(place, s);
        continue;
      }
      if (!live) continue;
      uint8_t out[moved::kSize];
      encodeMoved(record, place, itemFigures(record, choice_.store), out);
      if (!(status = items_.add(out))) return status;
    }
    return status;
  }

  // Record n (1 to count) from the block read around it, a block read when it is not in the one
  // held. Where a block cannot be read, each record in it is read alone, and a failure is that
  // record's.
  Status recordAt(storage::IndexedFile& file, uint32_t n, uint32_t count, const uint8_t** record) {
    const uint32_t length = file.recordLength();
    if (n < block_first_ || n - block_first_ >= block_count_) {
      if (n < unread_first_ || n - unread_first_ >= unread_count_) {
        block_first_ = n;
        block_count_ = std::min(kBlockRecords, count - n + 1);
        block_.resize(size_t{block_count_} * length);
        if (file.records().readMany(n, block_count_, block_.data())) {
          *record = block_.data();
          return Status::Ok();
        }
        unread_first_ = n;
        unread_count_ = block_count_;
        block_count_ = 0;
      }
      one_.resize(length);
      *record = one_.data();
      return file.read(n, one_.data());
    }
    *record = block_.data() + size_t{n - block_first_} * length;
    return Status::Ok();
  }

  // 3. Each live item, in walk order up to the first failure, into its history record (found
  // by its stock number, or made and appended). Items whose records are found are gathered and
  // done a batch at a time: their records read together, changed and written back together.
  // A batch is done before any other item (one making a record, one whose record is in the
  // batch already, one whose search fails), so the history changes in the items' order.
  Status transfer(common::HistoryFile& history, Extract::Failure* failure) {
    storage::BtreeIndex& by_stock = *history.byStock();
    Status status;
    for (const uint8_t* bytes = nullptr; (status = items_.next(&bytes)) && bytes != nullptr;) {
      if (getBig32(bytes + moved::kPlace) >= first_failure_) break;
      common::ItemRecord from;
      ItemFigures figures;
      decodeMoved(bytes, &from, &figures);
      bool found = false;
      uint32_t n = 0;
      Status s = by_stock.search(from.stockKey(), &found, &n);
      if (s && found && n != 0 && n <= history.recordCount() && !batched(n)) {
        batch_.push_back(Batched{n, figures});
        if (in_batch_.size() <= n) in_batch_.resize(size_t{n} + 1);
        in_batch_[n] = true;
        if (batch_.size() == kBatch) s = doBatch(history);
      } else if (!s) {
        const Status done = doBatch(history);  // had it failed, that would have come first
        if (!done) s = done;
      } else if (s = doBatch(history); s) {
        s = transferOne(history, from, figures, found, &n);
      }
      if (!s) {
        *failure = Extract::Failure::kHistory;
        return s;
      }
      uint8_t control[moved::kControlLength];
      bool ended = false;  // a zero byte seen
      for (size_t k = 0; k < moved::kControlLength; ++k) {
        const uint8_t c = bytes[moved::kControl + k];
        if (c >= 0x80 || (ended && c != 0)) odd_controls_ = true;
        ended = ended || c == 0;
        control[k] = static_cast<uint8_t>(c ^ kSignFlip);
      }
      if (!(status = controls_.addBytes(control, n))) return status;
    }
    if (status) {
      if (Status s = doBatch(history); !s) {
        *failure = Extract::Failure::kHistory;
        return s;
      }
    }
    return status;
  }

  // One item on its own: its record read, changed and written, or made and appended (*n its
  // number).
  Status transferOne(common::HistoryFile& history, const common::ItemRecord& from,
                     const ItemFigures& figures, bool found, uint32_t* n) {
    common::HistoryRecord record;
    if (found) {
      Status s = history.read(*n, &record);
      if (!s) return s;
      applyFigures(figures, choice_, &record);
      return history.write(*n, record);
    }
    record = newHistoryRecord(from);
    applyFigures(figures, choice_, &record);
    return history.append(record, n);  // indexed by its stock number as it is added
  }

  bool batched(uint32_t n) const { return n < in_batch_.size() && in_batch_[n]; }

  // The batch's records read together, changed in the items' order and written back; where
  // they cannot be read together, each item is done on its own, in order, so that the failure
  // told is the one the first of them meets.
  Status doBatch(common::HistoryFile& history) {
    if (batch_.empty()) return Status::Ok();
    numbers_.clear();
    for (const Batched& b : batch_) numbers_.push_back(b.record);
    Status status = history.readMany(numbers_, &before_);
    if (status) {
      after_ = before_;
      for (size_t k = 0; k < batch_.size(); ++k) applyFigures(batch_[k].figures, choice_, &after_[k]);
      status = history.rewriteMany(numbers_, before_, after_);
    } else {
      status = Status::Ok();
      for (const Batched& b : batch_) {
        uint32_t n = b.record;
        if (!(status = transferOne(history, common::ItemRecord(), b.figures, true, &n))) break;
      }
    }
    for (const Batched& b : batch_) in_batch_[b.record] = false;
    batch_.clear();
    return status;
  }

  // 4. The control-number index, made at the end: it holds the same pairs whatever the order
  // they go in, and in key order they go in fastest. An item master holding the same control
  // and stock number twice gives one pair. The pairs go in sorted by the control number's bytes
  // as characters; where those are the index's own order (plain characters, nothing after a zero
  // byte) the index is built bottom-up, which gives the same file as inserting them in turn.
  Status indexControlNumbers(common::HistoryFile& history, Extract::Failure* failure) {
    Status status = controls_.finish();
    if (!status) return status;
    ControlPairs pairs(controls_);
    if (!odd_controls_) {
      status = history.buildControlIndex(pairs);
    } else if ((status = history.clearControlIndex())) {
      std::string_view key;
      uint32_t record = 0;
      for (bool end = false; (status = pairs.next(&key, &record, &end)) && !end;) {
        if (!(status = history.byControl().insert(key, record))) break;
      }
    }
    if (!status) {
      if (!pairs.failed()) *failure = Extract::Failure::kHistory;
      return status;
    }
    *failure = Extract::Failure::kNone;
    return status;
  }

  const TransferChoice& choice_;
  std::unique_ptr<ByRecord> walk_;  // released once the records are read
  ByPlace items_;
  storage::KeySort controls_;
  // Items whose records are found, waiting to be done together.
  struct Batched {
    uint32_t record;  // the history record
    ItemFigures figures;
  };
  static constexpr size_t kBatch = 2048;
  std::vector<Batched> batch_;
  std::vector<bool> in_batch_;  // by history record number
  std::vector<uint32_t> numbers_;
  std::vector<common::HistoryRecord> before_, after_;
  // A control number with a byte above 127, or something after its zero byte: its pairs are
  // inserted one by one, in the order they always went in.
  bool odd_controls_ = false;
  uint64_t first_failure_ = kNoFailure;  // the place in the walk of the first entry that failed
  Status master_failure_;
  std::vector<uint8_t> block_;
  uint32_t block_first_ = 0, block_count_ = 0;
  uint32_t unread_first_ = 0, unread_count_ = 0;  // a block that could not be read
  std::vector<uint8_t> one_;
};

}  // namespace

Status Extract::run(std::unique_ptr<common::ItemMaster> master, common::HistoryFile& history,
                    Failure* failure) {
  return Pass(dir_, choice_, memory_).run(std::move(master), history, failure);
}

}  // namespace histxfer
