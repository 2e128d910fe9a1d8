// Fixtures of the purchase order program tests: an installation made by setup, its item master
// and purchase orders written and read back through the order file and item master code.
#pragma once

#include <string>
#include <vector>

#include "common/item_record.h"
#include "common/order_file.h"
#include "tests/support/shop.h"
#include "tests/support/harness.h"

namespace order_test {

// A small live item: stock number "S" + control, cost 150 cents, retail 299, vendor "ACME",
// `on_order` units on order in every store.
common::ItemRecord item(const std::string& control, uint16_t on_order = 0);

// A line made from item(control) with this quantity and status code.
common::OrderLine line(const std::string& control, int quantity, const std::string& status);

class Shop {
 public:
  std::string vendor() const { return shop_.vendor(); }
  std::string path(const std::string& name) const { return vendor() + "/" + name; }

  // Replaces the item master with these items, indexed.
  void writeItems(const std::vector<common::ItemRecord>& items) const;
  std::vector<common::ItemRecord> items() const { return corvasel_test::readItems(vendor()); }

  // Makes the order with these lines (added in this order: record n is lines[n - 1]).
  void writeOrder(const common::OrderNames& names,
                  const std::vector<common::OrderLine>& lines) const;
  // The order's live lines in control-number order; also fails the test when its index does not
  // hold exactly the live lines.
  std::vector<common::NumberedLine> orderLines(const common::OrderNames& names) const;
  bool exists(const std::string& name) const { return corvasel_test::fileExists(path(name)); }

  // Runs a program of the suite in the vendor directory with a key script.
  corvasel_test::Outcome run(const std::string& program, const std::vector<std::string>& args,
                             const std::string& keys,
                             const std::map<std::string, std::string>& env = {}) const;

 private:
  corvasel_test::Installation shop_;
};

// Columns column .. column + width - 1 of a screen row (UTF-8: the box characters take more than
// one byte).
std::string columns(const std::string& row, int column, int width);

// Row `row` of every snapshot of the screen log, in order.
std::vector<std::string> rowsOf(const corvasel_test::Outcome& o, int row);
// True when some snapshot's row `row` holds `text`.
bool anyRowShows(const corvasel_test::Outcome& o, int row, const std::string& text);

}  // namespace order_test
