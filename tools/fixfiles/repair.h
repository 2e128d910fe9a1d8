// The repair of one vendor directory: every record file checked (its header made to agree with
// its size), every index rebuilt from the records, one line printed per file.
//
//   file                    record length   indexes (key: bytes of the record)
//   datafile.dat            228             datafile.ndx (0-4), datafile.stx (36-47)
//   p*#*.dat                83              its .ndx (0-4)
//   SLTRX#*.dat             74              its .ndx (4-8)
//   history/hist#*.dat      190, after a    its .stx (42-53) -> history record number;
//                           4-byte count    its .ndx: the control number of each live item of
//                                           the item master whose stock number is in the .stx
//
// The whole repair is one unit of work: a repair that is killed or fails leaves the files as
// they were.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "storage/record_file.h"
#include "storage/transaction.h"

namespace fixfiles {

// (key up to its first zero byte, record number)
using IndexEntry = std::pair<std::string, uint32_t>;

struct IndexSpec {
  std::string name;
  uint32_t key_offset;
  uint32_t key_length;
};

class Repair {
 public:
  explicit Repair(storage::DataDirectory& dir) : dir_(dir) {}

  // Runs the whole repair; the exit status: 0 when every file is sound or repaired, 1 when
  // something could not be repaired.
  int run();

 private:
  void repairItemMaster();
  // `deletable`: records carry the deletion mark. Sales lines are never deleted, so a line whose
  // first bytes (its unit price) happen to be FFh FFh is indexed like any other.
  void repairKeyedFile(const std::string& data_name, uint32_t record_length,
                       const std::vector<IndexSpec>& indexes, bool deletable = true);
  void repairHistory(const std::string& data_name);

  // Checks the record file, repairs its header; null (and a failure noted) when it cannot be
  // used.
  std::unique_ptr<storage::RecordFile> checkRecordFile(const std::string& name,
                                                       uint32_t record_length);
  // Collects the keys of the live records (of every record when not `deletable`) for each index.
  bool collectKeys(storage::RecordFile& records, const std::vector<IndexSpec>& indexes,
                   std::vector<std::vector<IndexEntry>>* keys, bool deletable = true);
  // Replaces the index with one holding exactly `entries` and reports what the old one was.
  void rebuildIndex(const std::string& name, uint32_t key_length, std::vector<IndexEntry> entries);
  std::string describeOldIndex(const std::string& name, uint32_t key_length,
                               const std::vector<IndexEntry>& wanted);

  void report(const std::string& name, const std::string& text);
  void failure(const std::string& name, const std::string& text);

  storage::DataDirectory& dir_;
  // Live items of the item master: (stock number key, control number key). Empty and
  // item_master_ok_ false when the item master could not be read.
  std::vector<std::pair<std::string, std::string>> items_;
  bool item_master_ok_ = false;
  std::vector<std::string> failures_;
};

}  // namespace fixfiles
