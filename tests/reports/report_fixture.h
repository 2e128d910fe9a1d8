// Fixtures of the printed-report tests: a vendor directory below a temporary installation
// directory, with the store titles, an item master and purchase orders made through the suite's
// own record code, and the programs run in it headless.
#pragma once

#include <string>
#include <vector>

#include "common/item_record.h"
#include "common/order_line.h"
#include "tests/support/harness.h"

namespace report_test {

class Shop {
 public:
  Shop();
  std::string vendor() const { return temp_ / "INVNTORY"; }
  std::string path(const std::string& relative) const { return vendor() + "/" + relative; }

  // ../titles.nfo: the titles of stores 1, 2, ... (each in its 16-byte slot); no titles: no file.
  void writeTitles(const std::vector<std::string>& titles) const;
  // A new item master holding these items (both indexes made by the item master code).
  void writeItems(const std::vector<common::ItemRecord>& items) const;
  // A purchase order of store `store`: the lines in this order of records, through the order
  // file code; `deleted` record numbers are deleted afterwards.
  void writeOrder(const std::string& number, int store, const std::vector<common::OrderLine>& lines,
                  const std::vector<uint32_t>& deleted = {}) const;

  // Runs the program in the vendor directory, the printer stream into printer.out there.
  corvasel_test::Outcome run(const std::string& program, const std::vector<std::string>& args,
                             const std::string& keys = "") const;
  corvasel_test::Outcome run(corvasel_test::Run run) const;
  // What reached the printer ("" when nothing did; the file is then not there).
  std::string printed() const;
  bool printedNothing() const;
  // The names in the vendor directory, sorted; the directory's lock file left out.
  std::vector<std::string> files() const;

 private:
  corvasel_test::TempDir temp_;
};

// An item with the identification given and everything else zero.
common::ItemRecord item(const std::string& control, const std::string& stock,
                        const std::string& description, const std::string& vendor);

// Three items: 00001 (stock HW-1) with figures in store 1 and period sales alone in store 3 (which
// leave it out there), 00002 (PT-2) without any store figures and a cost too wide for an 8- or
// 10-character field, 00003 (GD-3) with stock in store 2 only. Vendors ACME TOOLS, BIG ACME,
// NORTHWIND.
std::vector<common::ItemRecord> threeItems();

// Items 00001, 00002 ... (stock numbers S00001 ..., description "Item", vendor "V"), no figures.
std::vector<common::ItemRecord> numberedItems(int count);

// An order line as the order entry screen makes it: numbers right-aligned in their fields.
common::OrderLine orderLine(const std::string& control, const std::string& status,
                            const std::string& stock, int quantity, const std::string& description,
                            int cost, int retail, const std::string& vendor);

// The text with "\r" shown as "<CR>", "\f" as "<FF>" and lines broken after each "\n", for
// readable failure messages.
std::string visible(const std::string& printed);

}  // namespace report_test
