/*
 * Checks or repairs one vendor directory in a single pass: each record file's header is compared
 * with the file's size, its index keys go into sorts, and the indexes are compared with those
 * sorts or built from them. The item master must come before the histories, because the sorted
 * pairs it leaves in items_ are what their control index is made from. Both modes follow the same
 * path and part where something would be written: checking notes the name in to_repair_ instead.
 * What cannot be mended goes to failures_ in either mode, and the two lists feed the closing line
 * and the exit status.
 */
#include "tools/fixfiles/repair.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/graph_settings.h"
#include "common/history_file.h"
#include "common/item_master.h"
#include "common/order_file.h"
#include "common/sales_file.h"
#include "platform/console.h"
#include "platform/file_lock.h"
#include "storage/btree_index.h"
#include "storage/counted_file.h"
#include "storage/damaged_file.h"
#include "storage/external_sort.h"
#include "storage/little_endian.h"
#include "storage/record_file.h"
#include "storage/unit_scope.h"

namespace fixfiles {

using platform::OpenMode;
using platform::Status;
using storage::BtreeIndex;
using storage::IndexedFile;
using storage::IndexSpec;
using storage::LostIndex;
using storage::RecordFile;

namespace {

constexpr const char* kOrderPattern = common::kAllOrderFilesPattern;
constexpr const char* kHistoryDir = common::kHistoryDirName;
constexpr const char* kHistoryPattern = common::kHistoryFilePattern;
constexpr const char* kPartialEnding = ".partial";
// Bytes of records read at once while the keys are collected.
constexpr uint32_t kKeyBlockBytes = 1 << 20;
// Memory of each sort of index entries (up to three at once, for the item master).
constexpr size_t kSortBudget = 8u << 20;

std::string plural(uint64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// True when the keys can be read straight from the bytes of the file's own records. An index kept
// by its owner has no sort, so its slot in Sorts stays null and must not be dereferenced.
bool keyed(const IndexSpec& spec) { return spec.lost != LostIndex::kKeptByOwner; }

}  // namespace

// A failure in one file does not stop the run: it is noted and the next file is taken, so one run
// names everything that is wrong.
int Repair::run() {
  // Checking: one committed state under a shared hold, nothing written. Repairing: one unit.
  std::unique_ptr<storage::ReadScope> scope;
  Status started;
  if (checking()) {
    scope = std::make_unique<storage::ReadScope>(dir_);
    started = scope->status();
  } else {
    started = dir_.begin();
  }
  if (!started) {
    platform::conPrintf("Cannot start the %s: %s\n", checking() ? "check" : "repair",
                        started.message.c_str());
    return 1;
  }
  auto& fs = platform::fileSystem();
  const std::string history_dir = IndexedFile::diskName(dir_, kHistoryDir);
  // The histories are listed before anything is repaired, though they are repaired last:
  // collectKeys needs has_history_ when it reads the item master, to know whether to sort the item
  // pairs as well.
  std::vector<std::string> histories;
  for (const auto& entry : fs.list(dir_.path() + "/" + history_dir, kHistoryPattern)) {
    if (!entry.is_dir) histories.push_back(history_dir + "/" + entry.name);
  }
  has_history_ = !histories.empty();
  if (!dir_.exists(common::kItemDataName)) {
    failure(common::kItemDataName, "the item master is missing");
  } else {
    repairFile(IndexedFile::diskName(dir_, common::kItemDataName), common::itemMasterLayout(),
               true);
  }
  for (const auto& entry : fs.list(dir_.path(), kOrderPattern)) {
    if (!entry.is_dir) repairFile(entry.name, common::orderLayout(), false);
  }
  for (const auto& entry : fs.list(dir_.path(), common::kSalesFilePattern)) {
    if (!entry.is_dir) repairFile(entry.name, common::salesLayout(), false);
  }
  for (const std::string& name : histories) repairFile(name, common::historyLayout(), false);
  checkGraphSettings();
  removeStaleSortFiles();
  if (checking()) {
    // The shared hold is given up as soon as the last file has been read; what follows only prints
    // from the lists.
    scope.reset();
    if (failures_.empty() && to_repair_.empty()) {
      platform::conPrintf("All files are sound.\n");
      return 0;
    }
    std::vector<std::string> names = to_repair_;
    names.insert(names.end(), failures_.begin(), failures_.end());
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    platform::conPrintf("Needs repair: %s.\n", list.c_str());
    return 1;
  }
  // The commit comes even when failures_ is not empty, so the files that could be repaired keep
  // their repair; the exit status is still 1 because of the others.
  if (Status s = dir_.commit(); !s) {
    platform::conPrintf("The repair could not be saved, the files are as they were: %s\n",
                        s.message.c_str());
    return 1;
  }
  if (failures_.empty()) {
    platform::conPrintf("All files are sound or repaired.\n");
    return 0;
  }
  std::string names;
  for (const auto& name : failures_) names += (names.empty() ? "" : ", ") + name;
  platform::conPrintf("Not repaired: %s.\n", names.c_str());
  return 1;
}

void Repair::report(const std::string& name, const std::string& text) {
  platform::conPrintf("%s: %s\n", name.c_str(), text.c_str());
}

// Prints each reason as it comes but keeps the name once, so a file with two troubles gives two
// lines and appears once among the failures.
void Repair::failure(const std::string& name, const std::string& text) {
  report(name, "NOT REPAIRED: " + text);
  if (std::find(failures_.begin(), failures_.end(), name) == failures_.end()) {
    failures_.push_back(name);
  }
}

// Only for checking: it keeps names once, as failure does, and any name here turns the exit status
// to 1.
void Repair::needsRepair(const std::string& name, const std::string& text) {
  report(name, "needs repair: " + text);
  if (std::find(to_repair_.begin(), to_repair_.end(), name) == to_repair_.end()) {
    to_repair_.push_back(name);
  }
}

void Repair::repairFile(const std::string& data_name, const storage::FileLayout& layout,
                        bool item_master) {
  Records records;
  Sorts keys;
  // The order matters: checkRecordFile opens the file and sets count and header_size, which
  // collectKeys uses to find the records. When either fails, the indexes of this file are left
  // alone, since they could only be built from an incomplete set of keys.
  if (!checkRecordFile(data_name, layout, &records) ||
      !collectKeys(data_name, layout, records, item_master, &keys)) {
    return;
  }
  // Set once the items have been read and sorted, before the item master's own indexes are built,
  // so trouble with one of those does not keep the histories from getting theirs.
  if (item_master) item_master_ok_ = true;
  // keys runs parallel to layout.indexes: slot i holds the sort for index i.
  for (size_t i = 0; i < layout.indexes.size(); ++i) {
    const std::string name = IndexedFile::indexName(data_name, layout.indexes[i]);
    if (keyed(layout.indexes[i])) {
      rebuildIndex(name, *keys[i]);
    } else {
      // An index kept by its owner (the history's control numbers) is made from the item
      // master and the stock numbers of the records.
      rebuildHistoryControlIndex(name, *keys[common::HistoryFile::kStockIndex], records.count);
    }
  }
}

bool Repair::checkRecordFile(const std::string& name, const storage::FileLayout& layout,
                             Records* records) {
  Status s;
  // Checking opens for reading only, so a write reached by mistake in that mode has no writable
  // file to work on.
  records->file = dir_.openFile(name, checking() ? OpenMode::kRead : OpenMode::kReadWrite, &s);
  if (!records->file) {
    failure(name, s.message);
    return false;
  }
  std::string found;
  const bool usable =
      layout.header == storage::RecordHeader::kCounted
          ? checkCountedFile(name, layout.record_length, records, &found)
          : checkHeaderedFile(name, layout.record_length, records, &found);
  // found stays empty when a problem has already been printed through needsRepair, which keeps the
  // file from getting a second line here.
  if (usable && !found.empty()) report(name, found);
  return usable;
}

bool Repair::setPartialAside(const std::string& name, Records* records, uint64_t size,
                             uint32_t length, std::string* found) {
  // The end of the last whole record. For a history file with a 4-byte count and 5 records of 190
  // bytes it is 4 + 5 * 190 = 954; a file of 1000 bytes then has 46 bytes of a sixth record. The
  // product is taken in 64 bits because it can pass 4 GB.
  const uint64_t whole = records->header_size + uint64_t{records->count} * length;
  const uint64_t partial = size - whole;
  const std::string partial_name = name + kPartialEnding;
  if (checking()) {
    needsRepair(name, "its last record is cut short (" + plural(partial, "byte") + " of " +
                          std::to_string(length) + ")");
    return true;
  }
  std::string bytes(partial, '\0');
  size_t got = 0;
  // The tail is read, then written to its own file, and only then cut off. Each step runs only if
  // the one before it succeeded, so the bytes are not cut before their copy is written.
  Status s = records->file->readAt(whole, bytes.data(), bytes.size(), &got);
  if (s && got != bytes.size()) s = Status::Error("the partial record cannot be read");
  std::unique_ptr<platform::File> aside;
  if (s) aside = dir_.openFile(partial_name, OpenMode::kTruncate, &s);
  if (aside) s = aside->writeAt(0, bytes.data(), bytes.size());
  if (s) s = records->file->truncate(whole);
  if (!s) {
    failure(name, s.message);
    return false;
  }
  *found = "; its last record was cut short: its " + plural(partial, "byte") + " went to " +
           partial_name;
  return true;
}

// Works from the size, not the header: the count comes from how many records the file can hold,
// and the header is then judged against it. A true result while checking means the records can be
// read, not that the header is right, so the indexes are looked at too.
bool Repair::checkHeaderedFile(const std::string& name, uint32_t length, Records* records,
                               std::string* found) {
  platform::File& file = *records->file;
  records->header_size = storage::kRecordHeaderSize;
  storage::RecordFileFacts facts;
  uint8_t next[4] = {};
  size_t got = 0;
  Status s = RecordFile::inspect(file, length, &facts);
  if (s) s = file.readAt(storage::kRecordNextOffset, next, sizeof next, &got);
  if (!s) {
    failure(name, s.message);
    return false;
  }
  // A header of our own format with another record length means the file is not of the expected
  // layout. Records counted with the wrong length would be cut in the wrong places, so nothing is
  // rewritten.
  if (facts.ours && facts.header_length != length) {
    failure(name, "its header gives records of " + std::to_string(facts.header_length) +
                      " bytes, not " + std::to_string(length));
    return false;
  }
  // The header stores the number of the next record, count + 1, in 32 bits. A count of 4294967295
  // would make that wrap to 0, so the largest count accepted is one less.
  if (facts.records_by_size >= UINT32_MAX) {
    failure(name, "holds more records than a record number can count");
    return false;
  }
  // With no room for a header there are no records either: count stays 0, and the indexes are then
  // compared with, or rebuilt as, empty ones.
  if (facts.size < storage::kRecordHeaderSize) {
    if (checking()) {
      needsRepair(name, "shorter than a header (" + plural(facts.size, "byte") + ")");
      return true;
    }
    *found = "shorter than a header (" + plural(facts.size, "byte") + "): made an empty file";
    if (s = file.truncate(0); s) s = RecordFile::writeHeader(file, length, 0);
    if (!s) failure(name, s.message);
    return s.ok;
  }
  records->count = static_cast<uint32_t>(facts.records_by_size);
  std::string cut;
  if (!facts.size_fits && !setPartialAside(name, records, facts.size, length, &cut)) return false;
  const uint32_t header_next = got == sizeof next ? storage::getU32(next) : 0;
  std::string header;
  // With 10 records in the file the header must say 11. If it says 8, the line reads "the header
  // said 7 records"; a stored 0 is shown as 0 records, since subtracting 1 would wrap to
  // 4294967295.
  if (header_next != records->count + 1) {
    header = "the header said " + plural(header_next == 0 ? 0 : header_next - 1, "record");
  } else if (!facts.ours) {
    header = "header of another system";
  }
  // A cut record was already named by setPartialAside, so "sound" is given only when both the
  // header and the size agree.
  if (checking()) {
    if (!header.empty()) needsRepair(name, header + ", the file holds " +
                                               plural(records->count, "record"));
    if (header.empty() && facts.size_fits) {
      *found = plural(records->count, "record") + "; sound";
    }
    return true;
  }
  *found = plural(records->count, "record") + cut;
  // A record set aside also leads to a new header, even when the old count was right. The wording
  // differs by cause: "repaired" for a wrong count or a header of ours, "rewritten" for a foreign
  // header whose count was right.
  if (!header.empty() || !cut.empty()) {
    *found += header.empty() ? "; header repaired"
              : facts.ours || header_next != records->count + 1
                  ? "; " + header + ": repaired"
                  : "; " + header + ": rewritten";
    s = RecordFile::writeHeader(file, length, records->count);
  } else {
    *found += "; header sound";
  }
  if (!s) failure(name, s.message);
  return s.ok;
}

// The counterpart of checkHeaderedFile for files that begin with a plain count. The stored value
// is the number of records itself, not the next record number, so 5 records are written as 5.
bool Repair::checkCountedFile(const std::string& name, uint32_t length, Records* records,
                              std::string* found) {
  platform::File& file = *records->file;
  records->header_size = storage::kCountFieldSize;
  storage::CountedFileFacts facts;
  Status s = storage::CountedFile::inspect(file, length, &facts);
  if (!s) {
    failure(name, s.message);
    return false;
  }
  // The count is signed, so the limit is 2147483647 and not the full unsigned range.
  if (facts.records_by_size > INT32_MAX) {
    failure(name, "holds more records than its count can count");
    return false;
  }
  records->count = static_cast<uint32_t>(facts.records_by_size);
  std::string cut;
  if (!facts.size_fits && !setPartialAside(name, records, facts.size, length, &cut)) return false;
  std::string count;
  if (!facts.has_count) {
    count = "no record count";
  } else if (facts.count < 0 || static_cast<uint32_t>(facts.count) != records->count) {
    count = "the count said " + std::to_string(facts.count);
  }
  if (checking()) {
    if (!count.empty()) {
      needsRepair(name, count + ", the file holds " + plural(records->count, "record"));
    }
    if (count.empty() && facts.size_fits) *found = plural(records->count, "record") + "; sound";
    return true;
  }
  *found = plural(records->count, "record") + cut;
  if (!count.empty() || !cut.empty()) {
    *found += count.empty() ? "; count repaired" : "; " + count + ": repaired";
    // A file without a count is emptied first, so that no leftover bytes stay behind the new count
    // to be taken for part of a record.
    if (!facts.has_count) s = file.truncate(0);
    if (s) s = storage::CountedFile::writeCount(file, records->count);
  } else {
    *found += "; count sound";
  }
  if (!s) failure(name, s.message);
  return s.ok;
}

bool Repair::collectKeys(const std::string& name, const storage::FileLayout& layout,
                         Records& records, bool item_master, Sorts* keys) {
  keys->clear();
  for (const IndexSpec& spec : layout.indexes) {
    // One sort for each keyed index, all filled in the same pass over the records, so the file is
    // read once however many indexes it has.
    keys->push_back(keyed(spec) ? std::make_unique<storage::KeySort>(dir_.path(), spec.key_length,
                                                                     kSortBudget)
                                : nullptr);
  }
  const IndexSpec* stock = nullptr;
  const IndexSpec* control = nullptr;
  const bool pair_items = item_master && has_history_;
  if (pair_items) {
    stock = &layout.indexes[common::ItemMaster::kStockIndex];
    control = &layout.indexes[common::ItemMaster::kControlIndex];
    item_stock_length_ = stock->key_length;
    item_control_length_ = control->key_length;
    // Each item goes in as one key, stock number first and control number after it, so the sort
    // yields the items in stock number order. With the fields of 12 and 5 bytes given in repair.h,
    // the key is 17 bytes.
    items_ = std::make_unique<storage::KeySort>(
        dir_.path(), item_stock_length_ + item_control_length_, kSortBudget);
  }
  std::vector<uint8_t> item_key(item_stock_length_ + item_control_length_);
  const uint32_t length = layout.record_length;
  // A block of records a read, not one read for each record.
  const uint32_t per_block = std::max<uint32_t>(1, kKeyBlockBytes / length);
  std::vector<uint8_t> batch(size_t{per_block} * length);
  Status s = Status::Ok();
  // Record numbers start at 1. With 10000 records and 4599 a block, the reads start at 1, 4600 and
  // 9199, the last one taking 802. first is 64 bits wide so that stepping past a count near the
  // 32-bit limit cannot wrap round and loop for ever.
  for (uint64_t first = 1; s && first <= records.count; first += per_block) {
    const uint64_t in_batch = std::min<uint64_t>(per_block, records.count - first + 1);
    size_t got = 0;
    s = records.file->readAt(records.header_size + (first - 1) * length, batch.data(),
                             in_batch * length, &got);
    if (s && got != in_batch * length) s = Status::Error("a record cannot be read whole");
    for (uint64_t k = 0; s && k < in_batch; ++k) {
      const uint8_t* record = batch.data() + k * length;
      // A deleted record gets no key but keeps its place: n is taken from the position in the
      // file, so later records keep their numbers.
      if (layout.deletable && storage::isDeletedRecord(record)) continue;
      const auto n = static_cast<uint32_t>(first + k);
      for (size_t i = 0; s && i < layout.indexes.size(); ++i) {
        const IndexSpec& spec = layout.indexes[i];
        if (!keyed(spec)) continue;
        s = (*keys)[i]->add(
            std::string_view(reinterpret_cast<const char*>(record) + spec.key_offset,
                             spec.key_length),
            n);
      }
      if (s && pair_items) {
        // The stock number up to its first zero byte (as the index compares it), then the
        // control number.
        const uint8_t* at = record + stock->key_offset;
        const size_t used = strnlen(reinterpret_cast<const char*>(at), item_stock_length_);
        // The buffer is reused for each record. Without the clearing, a short stock number would
        // keep the tail of a longer one before it, and equal stock numbers would sort apart.
        std::fill(item_key.begin(), item_key.end(), 0);
        std::memcpy(item_key.data(), at, used);
        std::memcpy(item_key.data() + item_stock_length_, record + control->key_offset,
                    item_control_length_);
        s = items_->addBytes(item_key.data(), n);
      }
    }
  }
  for (size_t i = 0; s && i < keys->size(); ++i) {
    if ((*keys)[i]) s = (*keys)[i]->finish();
  }
  if (s && pair_items) s = items_->finish();
  if (!s) {
    // Half-collected pairs must not serve the histories: with items_ null,
    // rebuildHistoryControlIndex reports a failure instead of building an index that lacks items.
    if (item_master) items_.reset();
    failure(name, s.message);
  }
  return s.ok;
}

// Gives the words for the old index's state. An unreadable old index is only a description, since
// it is to be replaced anyway, but a failure of the sort comes back in sort_status, because then
// there is nothing to rebuild from.
std::string Repair::describeOldIndex(const std::string& name, storage::KeySort& wanted,
                                     bool* sound, Status* sort_status) {
  *sound = false;
  *sort_status = Status::Ok();
  if (!dir_.exists(name)) return "missing";
  Status s;
  // The line already names the file: its messages say why without naming it again.
  auto why = [&name](const Status& status) {
    std::string text = status.message;
    // Advice to run the repair would be out of place in the repair's own output, so that ending is
    // taken off.
    const std::string hint = std::string("; ") + storage::kRunRepair;
    if (text.size() > hint.size() &&
        text.compare(text.size() - hint.size(), hint.size(), hint) == 0) {
      text.resize(text.size() - hint.size());
    }
    const std::string prefix = name + ": ";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
  };
  std::unique_ptr<BtreeIndex> old;
  auto file = dir_.openFile(name, OpenMode::kRead, &s);
  if (file) old = BtreeIndex::open(std::move(file), name, wanted.keyLength(), nullptr, &s);
  if (!old) return "damaged or of another format (" + why(s) + ")";
  // The old index's entries in its order beside the wanted ones, to the end of the old one (or
  // one entry past the wanted ones: a walk that goes on is no longer the same index).
  bool same = true;
  uint64_t held = 0;
  uint32_t n = 0;
  std::string key;
  storage::KeySort::Entry entry;
  *sort_status = wanted.rewind();
  s = old->first(&n, &key);
  // Record number 0 marks the end of the old index. With 5 wanted entries the walk stops at the
  // latest when held reaches 6, so a damaged index whose pages lead back into themselves cannot
  // keep it going.
  while (s && *sort_status && n != 0 && held <= wanted.size()) {
    ++held;
    // After the first difference the sort is no longer read, but the old index is still walked, so
    // that damage further on is reported as damage and not merely as being out of step.
    if (same) {
      *sort_status = wanted.next(&entry);
      same = entry.valid && entry.key == key && entry.record == n;
    }
    s = old->next(&n, &key);
  }
  if (!*sort_status) return "";
  if (!s) return "damaged (" + why(s) + ")";
  *sound = same && held == wanted.size();
  return *sound ? "sound" : "out of step with the records";
}

void Repair::rebuildIndex(const std::string& name, storage::KeySort& sorted) {
  const std::string keys = plural(sorted.size(), "key");
  // Pages the same as the rebuild's: nothing to write (a failed comparison is looked at below).
  bool same = false;
  if (IndexedFile::builtAlike(dir_, name, sorted, &same) && same) {
    report(name, checking() ? keys + "; sound" : "rebuilt with " + keys + " (was sound)");
    return;
  }
  bool sound = false;
  Status s;
  // The old index has to be described before buildIndex replaces it.
  const std::string old = describeOldIndex(name, sorted, &sound, &s);
  if (!s) {
    failure(name, s.message);
    return;
  }
  // Pages may differ while the entries are the same. Checking calls such an index sound; repairing
  // goes on and writes it anew.
  if (checking()) {
    if (sound) {
      report(name, keys + "; sound");
    } else {
      needsRepair(name, "the index is " + old);
    }
    return;
  }
  if (!IndexedFile::buildIndex(dir_, name, sorted, &s)) {
    failure(name, s.message);
    return;
  }
  report(name, "rebuilt with " + keys + " (was " + old + ")");
}

namespace {

// Compares two keys of `length` bytes up to their first zero bytes, as the index orders them.
int compareKeys(std::string_view a, std::string_view b) {
  const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (order != 0) return order;
  // When one key is the beginning of the other, the shorter comes first: "AB" sorts before "ABC".
  // This must agree with the order of the sorts, or the side-by-side walk would step past matches.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// A field filled to its last byte has no zero byte and is kept whole; strnlen does not read past
// its end.
std::string_view upToZero(std::string_view bytes) {
  return bytes.substr(0, strnlen(bytes.data(), bytes.size()));
}

}  // namespace

void Repair::rebuildHistoryControlIndex(const std::string& name, storage::KeySort& by_stock,
                                        uint32_t records) {
  if (!item_master_ok_ || !items_) {
    failure(name, "the item master could not be read to rebuild it");
    return;
  }
  // The control numbers of the live items that have a history record, found by stock number
  // as the history extract finds them (the first record of a stock number): the items and the
  // history records both in stock number order, side by side.
  storage::KeySort by_control(dir_.path(), common::history_record::kControlKeyLength,
                              kSortBudget);
  storage::KeySort::Entry history, item;
  // Both sorts have been read before: by_stock when the stock index was rebuilt, items_ by any
  // earlier history file. Each walk must therefore start from the beginning.
  Status s = by_stock.rewind();
  if (s) s = items_->rewind();
  if (s) s = by_stock.next(&history);
  if (s) s = items_->next(&item);
  std::string last_stock, last_control;
  bool any = false;
  while (s && history.valid && item.valid) {
    const std::string_view stock = upToZero(item.bytes.substr(0, item_stock_length_));
    // Whichever side is behind moves on. Take history A in records 3 and 7 and C in 5, with items
    // A/10, A/12, B/11 and C/14. A/10 and A/12 both get record 3, since only the item moves after
    // a match; B then skips 3 and 7, finds C ahead and is passed over; C/14 gets record 5.
    const int order = compareKeys(stock, history.key);
    if (order > 0) {
      s = by_stock.next(&history);
      continue;
    }
    if (order == 0) {
      // history is the first record of its stock number; an item named twice by the same
      // (stock, control) gives one entry.
      const std::string_view control =
          upToZero(item.bytes.substr(item_stock_length_, item_control_length_));
      if (!any || stock != last_stock || control != last_control) {
        s = by_control.add(control, history.record);
        // stock and control are views into item, so they are copied before the next item is read
        // into it.
        last_stock = stock;
        last_control = control;
        any = true;
      }
    }
    if (s) s = items_->next(&item);
  }
  if (s) s = by_control.finish();
  if (!s) {
    failure(name, s.message);
    return;
  }
  // A history of records none of which is an item's (records zeroed, a history of another
  // shop) would leave the index empty: that is no repair, and the index stays as it was.
  if (by_control.size() == 0 && records > 0 && items_->size() > 0) {
    failure(name, "none of the " + plural(records, "history record") +
                      " has the stock number of a live item of the item master");
    return;
  }
  rebuildIndex(name, by_control);
}

void Repair::checkGraphSettings() {
  int year = 0;
  Status s;
  // Only an unreadable result counts as a failure, in either mode; every other result is passed
  // over without a line.
  if (common::readFirstYear(dir_, &year, &s) != common::GraphSettings::kUnreadable) return;
  // The first year of the history cannot be made again from the files: only a back-up has it.
  failure(IndexedFile::diskName(dir_, common::kGraphSettingsName), s.message);
}

void Repair::removeStaleSortFiles() {
  auto& fs = platform::fileSystem();
  const std::string first = dir_.path() + "/" + storage::kSortWorkFile1;
  const std::string second = dir_.path() + "/" + storage::kSortWorkFile2;
  const bool had_first = fs.exists(first);
  if (had_first || fs.exists(second)) {
    // A sort holds the lock on sortwork.001 for as long as its work files are in use (without
    // it, a sortwork.002 is no sort's).
    std::unique_ptr<platform::FileLock> lock;
    Status s;
    // The lock lives to the end of this block, so it is still held while both files are removed.
    if (had_first) lock = platform::lockFile(first, &s);
    if (had_first && !lock) {
      // A file in use is only reported: it is in neither list and leaves the exit status as it is.
      report(storage::kSortWorkFile1, s.code == EWOULDBLOCK ? "in use by a sort: left alone"
                                                            : "cannot be looked at: " + s.message);
    } else {
      for (const char* name : {storage::kSortWorkFile1, storage::kSortWorkFile2}) {
        removeStale(name);
      }
    }
  }
  // The index sorts' work files: each locked by its sort while in use.
  for (const auto& entry : fs.list(dir_.path(), storage::kKeySortWorkPattern)) {
    if (entry.is_dir) continue;
    Status s;
    // Taken anew for each file and held until the end of its turn, which covers the removal.
    auto lock = platform::lockFile(dir_.path() + "/" + entry.name, &s);
    if (!lock) {
      report(entry.name, s.code == EWOULDBLOCK ? "in use by a sort: left alone"
                                               : "cannot be looked at: " + s.message);
      continue;
    }
    removeStale(entry.name);
  }
}

void Repair::removeStale(const std::string& name) {
  auto& fs = platform::fileSystem();
  const std::string path = dir_.path() + "/" + name;
  // The caller passes both sortwork names when only one of them may be there.
  if (!fs.exists(path)) return;
  if (checking()) {
    needsRepair(name, "a stale sort work file");
  } else if (Status s = fs.remove(path); s) {
    report(name, "stale sort work file removed");
  } else {
    failure(name, s.message);
  }
}

}  // namespace fixfiles
