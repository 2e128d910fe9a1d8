/*
 * Sets up the files a sales test starts from, runs programs over them and reads back what is on
 * disk, all in one vendor directory. Sale lines are derived from the same item records that go
 * into the item master, so prices and counts agree. Programs run with that directory as their
 * working directory. Sales are then decoded straight from the record file's bytes, so a test sees
 * the stored lines without relying on the index.
 */
#include "tests/sales/sales_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/item_master.h"
#include "storage/transaction.h"
#include "tests/support/shop.h"

namespace sales_test {

// Five is a minimum width: 123456 comes out with six digits.
std::string controlNumber(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%05d", n);
  return text;
}

common::ItemRecord stockedItem(const std::string& control, const std::string& stock, int32_t retail,
                               int store, uint16_t on_hand) {
  common::ItemRecord item = corvasel_test::item(control, stock, "Item " + control);
  item.retail_price = retail;
  item.store(store).on_hand = on_hand;
  return item;
}

// The item is left unchanged, so two sales made from it both start at the same on hand. With 10 on
// hand, 3 units give 10, 7 and 3.
common::SalesLine saleOf(const common::ItemRecord& item, int store, int32_t units) {
  common::SalesLine line;
  line.unit_price = item.retail_price;
  line.control_number = item.control_number;
  line.description = item.description;
  line.stock_number = item.stock_number;
  const int32_t on_hand = item.store(store).on_hand;
  common::setCount(&line.previous_on_hand, on_hand);
  // Signed arithmetic lets this go below zero: 10 on hand less 12 units is -2.
  common::setCount(&line.new_on_hand, on_hand - units);
  common::setCount(&line.units_sold, units);
  return line;
}

void Shop::writeItems(const std::vector<common::ItemRecord>& items) const {
  corvasel_test::writeItemMaster(vendor_, items);
}

void Shop::writeSales(int store, const std::vector<common::SalesLine>& lines) const {
  const common::SalesFileNames names = common::salesFileNames(store);
  // Both files go, so no index entry from an earlier run can point into the new records.
  std::remove(file(names.records).c_str());
  std::remove(file(names.index).c_str());
  platform::Status status;
  auto dir = storage::DataDirectory::open(vendor_, &status);
  // A failed ASSERT leaves only this function; the calling test carries on.
  ASSERT_TRUE(dir) << status.message;
  ASSERT_TRUE(dir->begin());
  auto sales =
      common::SalesFile::open(*dir, names, true, common::SalesIndexCheck::kAtLookup, &status);
  ASSERT_TRUE(sales) << status.message;
  for (const common::SalesLine& line : lines) {
    uint32_t n = 0;
    ASSERT_TRUE(status = sales->add(line, &n)) << status.message;
  }
  // The sales file is closed while its transaction is still open, ahead of the commit.
  sales.reset();
  ASSERT_TRUE(status = dir->commit()) << status.message;
}

std::vector<common::SalesLine> Shop::sales(int store) const {
  const std::string bytes = corvasel_test::readFile(file(common::salesFileNames(store).records));
  std::vector<common::SalesLine> lines;
  // A trailing partial record is dropped, and a file no longer than the header yields no lines.
  for (size_t at = storage::kRecordHeaderSize; at + common::sales_line::kSize <= bytes.size();
       at += common::sales_line::kSize) {
    lines.push_back(common::decodeSalesLine(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  }
  return lines;
}

bool Shop::hasSalesFiles(int store) const {
  const common::SalesFileNames names = common::salesFileNames(store);
  const bool records = corvasel_test::fileExists(file(names.records));
  const bool index = corvasel_test::fileExists(file(names.index));
  // A mismatch fails the test but does not stop it; the record file decides the result.
  EXPECT_EQ(records, index) << "one file of store " << store << " without the other";
  return records;
}

std::string Shop::printed() const {
  const std::string path = file("printer.out");
  return corvasel_test::fileExists(path) ? corvasel_test::readFile(path) : std::string();
}

corvasel_test::Outcome Shop::run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& keys) const {
  return corvasel_test::runProgram(
      {.program = program, .args = args, .keys = keys, .cwd = vendor_});
}

corvasel_test::Outcome Shop::batch(const std::string& program, const std::vector<std::string>& args,
                                   int kill_after_ms) const {
  return corvasel_test::runProgram({.program = program,
                                    .args = args,
                                    .use_keys = false,
                                    .cwd = vendor_,
                                    .kill_after_milliseconds = kill_after_ms});
}

Shop::Files Shop::snapshot(const std::vector<std::string>& names) const {
  Files files;
  for (const std::string& name : names) {
    // An empty file still gets an entry, so comparing snapshots tells it from an absent one.
    if (corvasel_test::fileExists(file(name))) files[name] = corvasel_test::readFile(file(name));
  }
  return files;
}

void Shop::restore(const std::vector<std::string>& names, const Files& files) const {
  // Removing comes first, so a name without saved bytes ends up absent.
  for (const std::string& name : names) std::remove(file(name).c_str());
  for (const auto& [name, bytes] : files) corvasel_test::writeFile(file(name), bytes);
}

}  // namespace sales_test
