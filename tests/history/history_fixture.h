// Fixtures of the sales history program tests: a vendor directory in a temporary folder with an
// item master made through the storage layer, the history files read back as the readers see
// them, and whole-file snapshots for before-and-after comparisons.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/history_file.h"
#include "common/item_record.h"
#include "tests/support/harness.h"

namespace history_test {

// (key, record number) pairs of an index, in index order.
using IndexEntries = std::vector<std::pair<std::string, uint32_t>>;

// An item with figures in every store: store k has on hand 10 k, reorder point 20 k, stock level
// 30 k, on order 40 k and period sales `sales` + k.
common::ItemRecord item(const std::string& control, const std::string& stock, int sales = 0);

// A vendor directory INVNTORY in a temporary installation directory; the printer stream goes to
// a file beside it.
class Shop {
 public:
  Shop();
  const std::string& vendor() const { return vendor_; }
  std::string path(const std::string& relative) const { return vendor_ + "/" + relative; }
  // What the programs run so far printed.
  std::string printed() const;

  // Makes the item master anew with these records, in this order (deleted ones included).
  void writeItems(const std::vector<common::ItemRecord>& items) const;
  // The graph settings file, as written by an earlier run.
  void writeFirstYear(int year) const;
  // History files of `store` holding these records (numbered from 1) and a control-number index
  // of these entries.
  void writeHistory(const std::string& store, const std::vector<common::HistoryRecord>& records,
                    const IndexEntries& control_index) const;
  // The store titles file of the installation, titles of stores 1 to 5.
  void writeStoreTitles(const std::vector<std::string>& titles) const;

  // Runs a program of the suite in the vendor directory with a key script.
  corvasel_test::Outcome run(const std::string& program, const std::vector<std::string>& args,
                             const std::string& keys, int kill_after_milliseconds = 0,
                             const std::map<std::string, std::string>& env = {}) const;

  // The records of history/hist#<store>.dat up to its count.
  std::vector<common::HistoryRecord> history(const std::string& store) const;
  // The count in its first four bytes.
  int32_t historyCount(const std::string& store) const;
  // (key, record number) pairs of the .ndx and the .stx, in key order.
  IndexEntries controlIndex(const std::string& store) const;
  IndexEntries stockIndex(const std::string& store) const;

  // Every file below the vendor directory but the transaction layer's own, by relative name.
  std::map<std::string, std::string> files() const;

 private:
  corvasel_test::TempDir temp_;
  std::string vendor_;
};

}  // namespace history_test
