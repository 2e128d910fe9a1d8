/*
 * Sets up a small installation on disk for the report tests, runs a program in it and hands back
 * what it printed. The constructor makes the vendor directory, the write methods put data in it or
 * beside it, and run() then starts a program there. Output comes back through printer.out, which
 * run() deletes beforehand and printed() and printedNothing() look at afterwards. The free
 * functions build records in memory, which a test can change before passing them to a write
 * method.
 */
#include "tests/reports/report_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/item_master.h"
#include "common/order_file.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "toolkit/text_values.h"
#include "tests/support/shop.h"

namespace report_test {

Shop::Shop() { std::filesystem::create_directory(vendor()); }

void Shop::writeTitles(const std::vector<std::string>& titles) const {
  std::string bytes;
  for (const std::string& t : titles) {
    // Cutting the title to 15 characters leaves at least one NUL in its 16-byte slot: "Main
    // Street" is 11 characters and 5 NULs. Stores past the end of the list get no slot.
    std::string slot = t.substr(0, 15);
    slot.resize(16, '\0');
    bytes += slot;
  }
  corvasel_test::writeFile(temp_ / "titles.nfo", bytes);
}

void Shop::writeItems(const std::vector<common::ItemRecord>& items) const {
  corvasel_test::writeItemMaster(vendor(), items);
}

// Additions and deletions share one transaction, and a failed step returns before the commit. The
// ASSERT macros leave only this method, so the calling test is marked failed but runs on.
void Shop::writeOrder(const std::string& number, int store,
                      const std::vector<common::OrderLine>& lines,
                      const std::vector<uint32_t>& deleted) const {
  platform::Status status;
  auto dir = storage::DataDirectory::open(vendor(), &status);
  ASSERT_TRUE(dir) << status.message;
  auto order = common::OrderFile::create(*dir, common::orderNames(number, store), &status);
  ASSERT_TRUE(order) << status.message;
  ASSERT_TRUE(dir->begin());
  for (const common::OrderLine& line : lines) {
    uint32_t n = 0;
    ASSERT_TRUE(status = order->add(line, &n)) << status.message;
  }
  for (uint32_t n : deleted) ASSERT_TRUE(status = order->remove(n)) << status.message;
  ASSERT_TRUE(status = dir->commit()) << status.message;
}

corvasel_test::Outcome Shop::run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& keys) const {
  return run({.program = program, .args = args, .keys = keys});
}

corvasel_test::Outcome Shop::run(corvasel_test::Run run) const {
  run.cwd = vendor();
  // Without this, a program that prints nothing would seem to have printed the previous run's
  // report.
  std::filesystem::remove(path("printer.out"));
  return corvasel_test::runProgram(run);
}

std::string Shop::printed() const {
  // An empty printer.out also gives ""; printedNothing() tells the two cases apart.
  if (!corvasel_test::fileExists(path("printer.out"))) return "";
  return corvasel_test::readFile(path("printer.out"));
}

bool Shop::printedNothing() const { return !corvasel_test::fileExists(path("printer.out")); }

std::vector<std::string> Shop::files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(vendor())) {
    const std::string name = entry.path().filename().string();
    if (!corvasel_test::isStorageFile(entry.path())) names.push_back(name);
  }
  // The directory iterator has no fixed order; sorting lets lists taken before and after a run be
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

common::ItemRecord item(const std::string& control, const std::string& stock,
                        const std::string& description, const std::string& vendor) {
  common::ItemRecord r;
  r.control_number.set(control);
  r.stock_number.set(stock);
  r.description.set(description);
  r.vendor_name.set(vendor);
  return r;
}

std::vector<common::ItemRecord> threeItems() {
  // Prices and sales are in cents, dates are yyyymmdd. The sales amounts agree with the units
  // sold: 28 x 1849 = 51772 and 206 x 1849 = 380894.
  common::ItemRecord hammer = item("00001", "HW-1", "Claw Hammer", "ACME TOOLS");
  hammer.case_quantity = 12;
  hammer.first_day = 20240623;
  hammer.cost = 967;
  hammer.retail_price = 1849;
  hammer.code.set("HW");
  hammer.current_sales = 51772;
  hammer.ytd_sales = 380894;
  common::StoreBlock& s1 = hammer.store(1);
  s1.on_hand = 4;
  s1.reorder_point = 2;
  s1.stock_level = 10;
  s1.on_order = 3;
  s1.last_order_date = 20261219;
  s1.orders_placed = 1;
  s1.period_sales = 28;
  s1.ytd_sold = 206;
  s1.sort_code.set("A");
  s1.current_sales = 51772;
  s1.ytd_sales = 380894;
  hammer.store(3).period_sales = 5;
  common::ItemRecord paint = item("00002", "PT-2", "Paint Quart", "BIG ACME");
  paint.cost = 123456789;
  paint.retail_price = 99999;
  common::ItemRecord hose = item("00003", "GD-3", "Hose", "NORTHWIND");
  hose.cost = 250;
  hose.retail_price = 500;
  hose.store(2).on_hand = 7;
  // ytd_sales stays zero here, which separates a report that multiplies units by price (5.00) from
  // one that prints the stored amount (0.00).
  hose.store(2).ytd_sold = 1;
  return {hammer, paint, hose};
}

std::vector<common::ItemRecord> numberedItems(int count) {
  std::vector<common::ItemRecord> items;
  for (int i = 1; i <= count; ++i) {
    char control[16];
    std::snprintf(control, sizeof control, "%05d", i);
    items.push_back(item(control, "S" + std::string(control), "Item", "V"));
  }
  return items;
}

common::OrderLine orderLine(const std::string& control, const std::string& status,
                            const std::string& stock, int quantity, const std::string& description,
                            int cost, int retail, const std::string& vendor) {
  common::OrderLine line;
  line.control_number.set(control);
  line.status.set(status);
  line.stock_number.set(stock);
  line.setQuantity(quantity);
  line.description.set(description);
  // Cost and retail price are stored as digits without a decimal point, each right-aligned over 7
  // bytes.
  toolkit::rightJustify(std::to_string(cost), line.cost.bytes.data(), 7);
  toolkit::rightJustify(std::to_string(retail), line.retail_price.bytes.data(), 7);
  line.vendor_name.set(vendor);
  return line;
}

std::string visible(const std::string& printed) {
  std::string out;
  for (char c : printed) {
    if (c == '\r') {
      out += "<CR>";
    } else if (c == '\f') {
      out += "<FF>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace report_test
