#include "tests/reports/report_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/item_master.h"
#include "common/order_file.h"
#include "storage/transaction.h"
#include "toolkit/text_values.h"

namespace report_test {

Shop::Shop() { std::filesystem::create_directory(vendor()); }

void Shop::writeTitles(const std::vector<std::string>& titles) const {
  std::string bytes;
  for (const std::string& t : titles) {
    std::string slot = t.substr(0, 15);
    slot.resize(16, '\0');
    bytes += slot;
  }
  corvasel_test::writeFile(temp_ / "titles.nfo", bytes);
}

void Shop::writeItems(const std::vector<common::ItemRecord>& items) const {
  platform::Status status;
  auto dir = storage::DataDirectory::open(vendor(), &status);
  ASSERT_TRUE(dir) << status.message;
  auto master = common::ItemMaster::create(*dir, &status);
  ASSERT_TRUE(master) << status.message;
  ASSERT_TRUE(dir->begin());
  for (const common::ItemRecord& item : items) {
    uint32_t n = 0;
    ASSERT_TRUE(status = master->add(item, &n)) << status.message;
  }
  ASSERT_TRUE(status = dir->commit()) << status.message;
}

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
  std::filesystem::remove(path("printer.out"));
  return corvasel_test::runProgram(run);
}

std::string Shop::printed() const {
  if (!corvasel_test::fileExists(path("printer.out"))) return "";
  return corvasel_test::readFile(path("printer.out"));
}

bool Shop::printedNothing() const { return !corvasel_test::fileExists(path("printer.out")); }

std::vector<std::string> Shop::files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(vendor())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

common::ItemRecord item(const std::string& control, const std::string& stock,
                        const std::string& description, const std::string& vendor) {
  common::ItemRecord r;
  r.control.set(control);
  r.stock.set(stock);
  r.description.set(description);
  r.vendor.set(vendor);
  return r;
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
