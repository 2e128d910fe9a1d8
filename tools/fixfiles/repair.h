// The repair of one vendor directory: every record file checked (its header made to agree with
// its size, a last record cut short set aside), every index rebuilt from the records, one line
// printed per file. The file kinds and their indexes are the suite's own descriptions
// (storage::FileLayout of the item master, purchase orders, sales transaction files and
// history files):
//
//   file                    record length   indexes (key: bytes of the record)
//   datafile.dat            228             datafile.ndx (0-4), datafile.stx (36-47)
//   p*#*.dat                83              its .ndx (0-4)
//   SLTRX#*.dat             74              its .ndx (4-8)
//   history/hist#*.dat      190, after a    its .stx (42-53) -> history record number;
//                           4-byte count    its .ndx: the control number of each live item of
//                                           the item master whose stock number is in the .stx
//
// A record file whose last record is cut short keeps its whole records; the partial record's
// bytes go to <file>.partial beside it. Stale sort work files (sortwork.001, sortwork.002 and
// the index sorts' keywork.NNN that no sort holds) are removed.
//
// The whole repair is one unit of work: a repair that is killed or fails leaves the files as
// they were. The check (fixfiles --check) reads the same files under one hold of the
// directory's lock and writes nothing: it names each file that needs repair.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "storage/indexed_file.h"
#include "storage/key_sort.h"
#include "storage/transaction.h"

namespace fixfiles {

using storage::IndexEntry;

class Repair {
 public:
  enum class Mode {
    kRepair,  // repair and rebuild
    kCheck,   // name what needs repair, write nothing
  };

  Repair(storage::DataDirectory& dir, Mode mode) : dir_(dir), mode_(mode) {}

  // Runs the whole repair (or check); the exit status: 0 when every file is sound (or
  // repaired), 1 when something could not be repaired (or, checking, needs repair).
  int run();

 private:
  // A record file as the check found it.
  struct Records {
    std::unique_ptr<platform::File> file;
    uint32_t count = 0;         // whole records
    uint32_t header_size = 0;   // bytes before record 1
  };

  void repairFile(const std::string& data_name, const storage::FileLayout& layout,
                  bool item_master);
  // Checks the record file and repairs its header (or size); false (and a failure noted) when
  // it cannot be used.
  bool checkRecordFile(const std::string& name, const storage::FileLayout& layout,
                       Records* records);
  bool checkHeaderedFile(const std::string& name, uint32_t length, Records* records,
                         std::string* found);
  bool checkCountedFile(const std::string& name, uint32_t length, Records* records,
                        std::string* found);
  // Moves the bytes past the last whole record into <name>.partial and cuts them off.
  bool setPartialAside(const std::string& name, Records* records, uint64_t size, uint32_t length,
                       std::string* found);
  using Sorts = std::vector<std::unique_ptr<storage::KeySort>>;
  // The keys of the live records (of every record when not deletable), sorted, for each keyed
  // index (null for the others); for the item master also (stock number, control number) of
  // every live item when there are history files to index.
  bool collectKeys(const std::string& name, const storage::FileLayout& layout, Records& records,
                   bool item_master, Sorts* keys);
  // Replaces the index with one holding exactly the entries of `sorted` and reports what the
  // old one was (checking: reports whether it needs that). An index whose pages are already
  // those of the rebuild is left as it is.
  void rebuildIndex(const std::string& name, storage::KeySort& sorted);
  // *sound when the old index holds exactly the entries of `wanted`; a failure of the sort
  // itself in *sort_status.
  std::string describeOldIndex(const std::string& name, storage::KeySort& wanted, bool* sound,
                               platform::Status* sort_status);
  void rebuildHistoryControlIndex(const std::string& name, storage::KeySort& by_stock,
                                  uint32_t records);
  // A graph settings file that holds no year is named: the repair cannot make it again.
  void checkGraphSettings();
  void removeStaleSortFiles();
  // Removes (checking: names) a work file no sort holds.
  void removeStale(const std::string& name);

  bool checking() const { return mode_ == Mode::kCheck; }
  void report(const std::string& name, const std::string& text);
  void failure(const std::string& name, const std::string& text);
  // Checking: the file needs repair, for the reason given.
  void needsRepair(const std::string& name, const std::string& text);

  storage::DataDirectory& dir_;
  Mode mode_;
  // History files are to be repaired: the item master's items are sorted for their indexes.
  bool has_history_ = false;
  // Live items of the item master by (stock number key, control number key) as bytes; their
  // lengths. Null and item_master_ok_ false when the item master could not be read.
  std::unique_ptr<storage::KeySort> items_;
  uint32_t item_stock_length_ = 0, item_control_length_ = 0;
  bool item_master_ok_ = false;
  std::vector<std::string> failures_;
  std::vector<std::string> to_repair_;
};

}  // namespace fixfiles
