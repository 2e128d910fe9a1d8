// Indexed record files: a file of fixed-length records with its indexes, each index a B+tree of
// (key, record number) where the key is bytes of the record (or, for an index its owner keeps, a
// key the records do not hold). Each file kind of the suite describes itself once as a
// FileLayout; this class opens, creates, checks, re-keys, rebuilds and removes every kind the
// same way, and the repair program walks the same descriptions.
//
// An index file's name is the record file's with the index's ending: datafile.dat ->
// datafile.ndx, datafile.stx. An ending is written in the case of the record file's name as
// given ("HIST#1.DAT" -> "HIST#1.STX"); on disk a name is found whatever its case.
//
// Trust no file. The open checks, before the caller reads or writes anything:
//   - the record file's header (or count) against its size, and an all-zero header with records
//     after it (RecordFile, CountedFile);
//   - no index missing, damaged or empty while the record file holds a live record (how far the
//     open looks for a live record: to the first one, usually record 1);
// and afterwards every lookup checks that the record an index names lies inside the file, is
// read whole and holds the key it was found by. A failure is a status for which
// storage::isDamaged holds, naming the file as it is on disk and saying to run REPAIR; the files
// stay as they were. What a lost index means is each index's LostIndex: damage to repair, or
// (for small files whose every open can afford it) an index made anew from the records.
//
// Changes that touch the records and the indexes together (add, re-keying write, remove) are one
// unit of work of the directory (nested in the caller's when one is open), so an index never
// falls out of step with its records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "storage/btree_index.h"
#include "storage/key_sort.h"
#include "storage/record_file.h"
#include "storage/record_store.h"
#include "storage/transaction.h"

namespace storage {

// What a missing or damaged index means.
enum class LostIndex {
  // Damage: the file is refused until REPAIR rebuilds the index (a missing or empty index beside
  // live records, a damaged one). A missing index beside no live record is made empty.
  kRepair,
  // Made anew from the records when missing (a file copied without its index); an empty one
  // beside live records, or a damaged one, is damage.
  kRemade,
  // Checked against the records at every open (one pass over a small file) and made anew when it
  // is missing, damaged or out of step.
  kRemadeWhenOutOfStep,
  // Kept by the file's owner from other files (not from the records); missing reads as empty and
  // an empty one is no damage.
  kKeptByOwner,
};

struct IndexSpec {
  const char* ending;   // "ndx": the index file's name ending
  uint32_t key_offset;  // where the key lies in the record (not used for kKeptByOwner)
  uint32_t key_length;
  LostIndex lost;
};

enum class RecordHeader {
  kRecordFile,  // a 10-byte header (record_file.h); deleted records carry FFh FFh
  kCounted,     // a 4-byte count (counted_file.h); records are never deleted
};

struct FileLayout {
  RecordHeader header;
  uint32_t record_length;
  // Records carry the deletion mark. False for files whose records are never deleted one by
  // one, where a record starting with FFh FFh is a live one like any other.
  bool deletable;
  std::vector<IndexSpec> indexes;
};

// (key up to its first zero byte, record number)
using IndexEntry = std::pair<std::string, uint32_t>;

class IndexedFile {
 public:
  enum class Access {
    kRead,    // read only: nothing is created or made anew, also when a file is missing
    // read only, for a caller that reads the records in file order alone: the indexes are not
    // opened, each stands empty, and nothing of them is checked
    kReadRecords,
    kWrite,   // the record file read-write (read-only when it cannot be written)
    kCreate,  // as kWrite; a missing record file is created empty
  };

  // The name of index i of the record file `records` ("p1#2.dat" -> "p1#2.ndx").
  static std::string indexName(const std::string& records, const IndexSpec& spec);
  // `relative` as it is spelled on disk (found whatever its case), or as given when missing.
  static std::string diskName(DataDirectory& dir, const std::string& relative);

  // Opens the record file `records` (relative to the directory) and its indexes, checking them
  // as said above. Within one read of the directory, or within the caller's unit when an index
  // is made anew. A missing record file (kRead, kWrite) fails with ENOENT.
  // `indexes`: only the first so many indexes of the layout are opened (and checked), for a
  // reader that walks no other.
  static std::unique_ptr<IndexedFile> open(DataDirectory& dir, const FileLayout& layout,
                                           const std::string& records, Access access,
                                           platform::Status* status, size_t indexes = SIZE_MAX);
  // Makes the record file and its indexes anew and empty (one unit of work). `must_be_new`:
  // fails when the record file exists.
  static std::unique_ptr<IndexedFile> create(DataDirectory& dir, const FileLayout& layout,
                                             const std::string& records, bool must_be_new,
                                             platform::Status* status);
  // Removes the indexes (a missing one is no error), then the record file, in the caller's unit
  // when one is open. Close the IndexedFile first: its handles fail from then on.
  static platform::Status removeFiles(DataDirectory& dir, const FileLayout& layout,
                                      const std::string& records);

  const FileLayout& layout() const { return layout_; }
  DataDirectory& dir() { return dir_; }
  // The record file's name as it is on disk (and as its messages give it).
  const std::string& name() const { return store_->name(); }
  RecordStore& records() { return *store_; }
  // Index i; REQUIRES: i below the indexes opened.
  BtreeIndex& index(size_t i) { return *indexes_[i]; }
  size_t indexCount() const { return indexes_.size(); }
  const std::string& indexFileName(size_t i) const { return index_names_[i]; }
  uint32_t recordLength() const { return layout_.record_length; }
  // True when open() made an index anew.
  bool indexRemade() const { return remade_; }

  // True when the bytes are a live record (never false for a layout without deletion).
  bool isLive(const void* record) const;
  // Key i of the record (up to its first zero byte).
  std::string keyOf(size_t i, const void* record) const;

  platform::Status recordCount(uint32_t* count);
  // Record n whole, deleted or not.
  platform::Status read(uint32_t n, void* record);
  // Rewrites record n; the indexes follow where a key changed or the record came alive or was
  // deleted.
  platform::Status write(uint32_t n, const void* record);
  // Rewrites record n, which keeps every key it has and stays as live as it is (a posting, a
  // count): an error, nothing written, when it would not.
  platform::Status writeKeepingKeys(uint32_t n, const void* record);
  // Rewrites the records `numbers` (ascending, no repeats) with `records` (recordLength() bytes
  // each, in the order of `numbers`), each keeping its keys and liveness as writeKeepingKeys
  // requires, for a pass that changes records scattered through the file: the pages they lie on
  // are read and written a run at a time (RecordStore::changeNumbered), not a read of a page
  // for each record. One level of the caller's unit (or a unit of its own): a record that would
  // change a key is the error, and nothing of the call is kept.
  platform::Status writeManyKeepingKeys(const std::vector<uint32_t>& numbers,
                                        const uint8_t* records);
  // Appends a record and indexes a live one by every key.
  platform::Status add(const void* record, uint32_t* n);
  // Deletes record n and takes it out of every index.
  platform::Status remove(uint32_t n);

  // Appends many records (an import) for less than add() costs each. The records go into the
  // file a block at a time (of about kHeldBytes) and the rest at finish(); the indexes take
  // them at finish(): entry by entry when they are few beside the file, else each keyed index
  // is built anew from the records (one pass, each page written once; for a file that was empty,
  // from their keys taken as they were appended). Until finish() neither
  // a read nor an index finds a record appended here, so the caller looks up and reads nothing
  // it appended (an import refuses a second row for one item before it looks the item up).
  // Rewrites of other records (write()) may come in between, add() not (refused at the next
  // block written). All of it is one level of the caller's unit (or a unit of its own):
  // without a finish() that succeeded, the destructor rolls the unit back.
  // For a file that was empty, the keys of each addMany() are gathered on a thread an index
  // beside the writing, and at finish() each index's keys are sorted and its tree built in
  // memory on a thread of its own (when they fit in memory), the trees then installed in
  // turn. Those threads touch no file of the directory and nothing of the unit: only a key
  // sort past its budget writes its own work file.
  class Appender {
   public:
    explicit Appender(IndexedFile& file);
    ~Appender();
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    // Of the unit's begin: not ok means nothing can be appended.
    const platform::Status& status() const { return begun_; }
    // Appends a record; *n the number it takes. A failure (of this record or of the block it
    // completes) rolls the level back and ends the appender.
    platform::Status add(const void* record, uint32_t* n);
    static constexpr size_t kHeldBytes = 256 * 1024;
    // Appends `count` records (recordLength() bytes each) as add() does one after the other,
    // without holding them: written from the caller's memory at once (after those held). A
    // failure rolls the level back and ends the appender.
    platform::Status addMany(const void* records, uint32_t count);
    // Indexes what was appended and ends the level (committing it, or rolling it back on a
    // failure). Call once.
    platform::Status finish();

   private:
    // At the first add: the number the first record takes, and the key sorts for a file that
    // holds no record.
    platform::Status start();
    // Adds the keys of `count` records that take the numbers from first_ + added_ on.
    platform::Status gather(const uint8_t* records, uint32_t count);
    // Adds to keys_[i] the keys of index i of `count` records at `records`, numbered from
    // `first` on (the live ones): what gather() does for each sort, and a Gatherer for one.
    platform::Status gatherKeys(size_t i, const uint8_t* records, uint32_t count,
                                uint32_t first);
    platform::Status indexEach();
    // Whether the gathered keys of every keyed index are sorted in memory and small enough
    // (kBuiltApartBytes) for installApart(), with more than one index to build.
    bool builtApart() const;
    // Each keyed index's keys sorted and its tree built into memory on a thread of its own (the
    // threads touch no file), then each tree installed into the unit in turn.
    platform::Status installApart();
    static constexpr size_t kBuiltApartBytes = 4u << 20;
    platform::Status ended() const;
    // Writes the records held to the file.
    platform::Status flush();

    IndexedFile& file_;
    platform::Status begun_;
    bool open_ = false;
    uint32_t first_ = 0;  // the number of the first record appended (0: none yet)
    uint32_t added_ = 0;
    uint32_t written_ = 0;       // of them in the file
    std::vector<uint8_t> held_;  // the others
    // Of each keyed index, for a file that held no record at the first add(): the entries of
    // the records as they come (each record appended here, which is every record of the file),
    // for finish() to build the index from.
    static constexpr size_t kGatheredBudget = 8u << 20;
    std::vector<std::unique_ptr<KeySort>> keys_;
    // Gathers the keys of the records of an addMany() into one of keys_ on a thread of its own,
    // while this one writes them; one for each sort (none for a file that held records).
    class Gatherer;
    std::vector<std::unique_ptr<Gatherer>> gatherers_;
  };

  // The first live record index i holds under `key`: *n its number (0 when there is none) and
  // `record` its bytes. Entries naming a deleted record are passed over; one naming a record past
  // the end, or a live record of another key, is damage.
  platform::Status find(size_t i, std::string_view key, uint32_t* n, void* record);
  // What find(i, keys[k]) gives for each key, where the index's first entry under the key tells
  // it (nearly always): (*numbers)[k] (0 when no entry has the key) and the record's bytes at
  // k x recordLength() in *records, the records read together (readNumbered), an index search a
  // key. (*settled)[k] is false where find must be asked itself, and (*numbers)[k] is 0 then:
  // the first entry names a deleted record (find looks further), or one past the end or of
  // another key (find tells that damage). A failed search or read is the status, and leaves
  // nothing settled. The index's cursor is left where the last search put it.
  platform::Status findMany(size_t i, const std::vector<std::string>& keys,
                            std::vector<uint32_t>* numbers, std::vector<uint8_t>* records,
                            std::vector<bool>* settled);
  // Reads record n, found by index i under `key` (from a walk of the index), checking it as find
  // does. *live false for a deleted record.
  platform::Status readFound(size_t i, std::string_view key, uint32_t n, void* record, bool* live);
  // What readFound tells of the entry (key, n) of a walk of index i, for a caller that reads the
  // records itself: `count` is the record count and `record` the bytes of record n (not looked at
  // when n is not 1 to count, which is damage). *live false for a deleted record.
  platform::Status checkFound(size_t i, std::string_view key, uint32_t n, uint32_t count,
                              const void* record, bool* live) const;
  // Reads the records that entries of a walk of index i name (`found`, in walk order) into
  // *records (recordLength() bytes each, in the order of `found`), checking each as readFound
  // does: the first entry that fails, in walk order, is the error. (*live)[k] is false for a
  // deleted record. Records that stand near each other in the file are read together, not one
  // read a record.
  platform::Status readFoundMany(size_t i, const std::vector<IndexEntry>& found,
                                 std::vector<uint8_t>* records, std::vector<bool>* live);
  // Reads records `numbers` (each 1 to the record count, in any order, repeats allowed; a 0
  // gives zeros) into *records, recordLength() bytes each in the order given, records near each
  // other in the file read together. A failure is the first record that cannot be read, in
  // record order.
  platform::Status readNumbered(const std::vector<uint32_t>& numbers,
                                std::vector<uint8_t>* records);
  // Finds and rewrites the records many keys name, for a batch that changes each (a posting, a
  // receipt): key k is found by index i as find() finds it (the first live record under it), and
  // change(k, n, record) changes the bytes of that record n in place. A change must keep every
  // key of the record and leave it as live as it was (checked as writeKeepingKeys checks). Keys
  // with no live record are passed over. The records are read and written in file order, those
  // near each other together, about 1 MB of them at a time; keys that name one record change it
  // in the order given, each seeing what the earlier ones left.
  // One level of the caller's unit (or a unit of its own): on a failure none of it stays, and
  // the failure told is the one find() would meet first on the keys in the order given (they
  // are then found again one by one to tell it; the batch's own failure when none fails so).
  // The index's cursor is left anywhere.
  using Change = std::function<void(size_t k, uint32_t n, uint8_t* record)>;
  platform::Status updateMany(size_t i, const std::vector<std::string>& keys,
                              const Change& change);
  // Every entry of index i in its order.
  platform::Status entries(size_t i, std::vector<IndexEntry>* entries);

  // True when index i holds exactly the entries it should: (key, n) of every live record, in
  // key order (the keys held in memory within the directory's memory budget, sorted in bounded
  // memory beyond it). Not for kKeptByOwner indexes.
  platform::Status inStep(size_t i, bool* in_step);
  // Makes index i anew from the records (or empty, for kKeptByOwner), in the caller's unit or
  // one of its own.
  platform::Status rebuild(size_t i);
  // Empties index i (in the caller's unit or one of its own).
  platform::Status clear(size_t i);
  // The entries of an index its owner keeps, in index order, one at a time, as often as asked.
  class EntrySource {
   public:
    virtual ~EntrySource() = default;
    // The next entry; *end true after the last.
    virtual platform::Status next(std::string_view* key, uint32_t* record, bool* end) = 0;
    // Back to the first entry.
    virtual platform::Status rewind() = 0;
  };
  // Makes index i, which its owner keeps, anew holding the entries of `source`, in index order
  // (key up to its first zero byte, then record number; no pair twice), bottom-up with each page
  // written once, in the caller's unit or one of its own. The file is byte for byte the one that
  // inserting them in that order into the empty index makes; when the file holds that already,
  // nothing is written.
  platform::Status buildOwned(size_t i, EntrySource& source);

  // Makes a B+tree file anew holding exactly `entries` (sorted by key, then record number). The
  // one place every index is built from its records: the open, and the repair program.
  static std::unique_ptr<BtreeIndex> buildIndex(DataDirectory& dir, const std::string& name,
                                                uint32_t key_length,
                                                const std::vector<IndexEntry>& entries,
                                                platform::Status* status);
  // The same from the entries of a finished key sort (rewound first), in bounded memory.
  static std::unique_ptr<BtreeIndex> buildIndex(DataDirectory& dir, const std::string& name,
                                                KeySort& sorted, platform::Status* status);
  // *same true when the index file `name` holds, page for page and nothing more, what
  // buildIndex would write from `sorted` (rewound first): a rebuild would change nothing. A
  // missing file, or one that cannot be read, is not the same. Reads only.
  static platform::Status builtAlike(DataDirectory& dir, const std::string& name,
                                     KeySort& sorted, bool* same);

 private:
  IndexedFile(DataDirectory& dir, const FileLayout& layout) : dir_(dir), layout_(layout) {}
  platform::Status openRecords(const std::string& records, Access access);
  platform::Status openIndex(size_t i, Access access);
  platform::Status firstLive(uint32_t* n);
  // Sorts (key, n) of every live record by index i into *sorted (finished).
  platform::Status sortWanted(size_t i, KeySort* sorted);
  // The key bytes of a record that index i's entry takes (the sort ends them at a zero byte).
  std::string_view wantedKey(size_t i, const uint8_t* record) const;
  // Makes index i anew from the entries of the finished sort `wanted`, in the caller's unit or
  // one of its own.
  platform::Status install(size_t i, KeySort& wanted);
  // Makes index i anew as the bytes of a tree built apart (a BtreeBuilder's file), in the
  // caller's unit or one of its own.
  platform::Status installBuilt(size_t i, const std::vector<uint8_t>& bytes);
  // Calls visit(record, n) for every live record n from `first` up to (not including) `end`,
  // read a block at a time; stops at the first failure of a read or of visit.
  template <typename Visit>
  platform::Status forEachLive(uint32_t first, uint32_t end, Visit visit);
  platform::Status lookupDamage(size_t i, uint32_t n, const std::string& what) const;
  // inStep for a file whose keys fit in memory (`count` records).
  platform::Status inStepHeld(size_t i, uint32_t count, bool* in_step);
  platform::Status updateBatch(size_t i, const std::vector<std::string>& keys,
                               const Change& change);
  // Key i of the record, and a key as index i sees it (as keyOf and keyText give them, not made).
  std::string_view keyView(size_t i, const void* record) const;
  std::string_view keyView(size_t i, std::string_view key) const;
  // Ok when `after` keeps what a rewrite of record n that keeps the keys must keep of `before`:
  // whether it is live, and every key; else the error that names it.
  platform::Status keepsKeys(uint32_t n, const void* before, const void* after) const;

  DataDirectory& dir_;
  FileLayout layout_;
  std::unique_ptr<RecordStore> store_;
  std::vector<std::string> index_names_;  // as on disk
  std::vector<std::unique_ptr<BtreeIndex>> indexes_;
  bool remade_ = false;
};

}  // namespace storage
