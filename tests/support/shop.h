// The shop fixture of the program tests: an installation made by setup in a temporary directory,
// its item master written through the suite's own item master code or byte by byte, and read
// back through the storage layer.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/item_record.h"
#include "tests/support/harness.h"

namespace corvasel_test {

// A new installation in a temporary directory (setup DIR, or setup --demo DIR).
class Installation {
 public:
  explicit Installation(bool demo = false);
  const std::string& dir() const { return dir_; }
  std::string vendor() const { return dir_ + "/INVNTORY"; }
  std::string path(const std::string& relative) const { return dir_ + "/" + relative; }

  // Runs a program of the suite in the vendor directory; without keys it runs without a key
  // script, so its console output passes through to the standard output.
  Outcome run(const std::string& program, const std::vector<std::string>& args,
                             const std::string& keys = "") const;

 private:
  TempDir temp_;
  std::string dir_;
};

// Makes the item master of `vendor` anew with these records, in this order, through the item
// master's code: live records in both indexes, deleted ones keeping their place in no index.
void writeItemMaster(const std::string& vendor, const std::vector<common::ItemRecord>& items);

// The records of datafile.dat in `vendor`, deleted ones included.
std::vector<common::ItemRecord> readItems(const std::string& vendor);

// (key, record number) pairs of an index file, in index order.
using IndexEntries = std::vector<std::pair<std::string, uint32_t>>;
IndexEntries readIndex(const std::string& path, uint32_t key_length);

// Both indexes hold exactly the control and stock numbers of the live records; empty when they
// do, else what is wrong.
std::string indexDisagreement(const std::string& vendor);

// Writes datafile.dat as the header of `count` records and the records' bytes, then `tail`;
// without a tail, also datafile.ndx and datafile.stx holding the live records.
void writeDataFile(const std::string& vendor, const std::vector<common::ItemRecord>& items,
                   const std::string& tail = "");

// A small live item: control number, stock number, description; the rest zero.
common::ItemRecord item(const std::string& control, const std::string& stock,
                        const std::string& description);

// The A, B and C limits of a company file, read the way the status-code sort reads it.
bool readLimits(const std::string& company_file, int* a, int* b, int* c);

}  // namespace corvasel_test
