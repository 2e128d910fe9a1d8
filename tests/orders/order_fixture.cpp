/*
 * Sets up a vendor directory with items and purchase orders, runs programs in it and reads back
 * what they leave. Writing, running and reading share no state but the files under vendor(), so a
 * test writes first, then runs, then reads. writeOrder and orderLines each open the directory anew
 * and let it go on return, so neither holds it while a program runs. The screen helpers work on
 * the Outcome of a finished run.
 */
#include "tests/orders/order_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/item_master.h"
#include "storage/transaction.h"
#include "tests/support/shop.h"

namespace order_test {

using platform::Status;

namespace {

std::unique_ptr<storage::DataDirectory> openDir(const std::string& path) {
  Status status;
  auto dir = storage::DataDirectory::open(path, &status);
  // EXPECT records the failure but does not return, so the caller gets a null pointer when the
  // open fails.
  EXPECT_TRUE(dir) << status.message;
  return dir;
}

}  // namespace

common::ItemRecord item(const std::string& control, uint16_t on_order) {
  common::ItemRecord r = corvasel_test::item(control, "S" + control, "Item " + control);
  r.cost = 150;
  r.retail_price = 299;
  r.vendor_name.set("ACME");
  for (common::StoreBlock& s : r.stores) s.on_order = on_order;
  return r;
}

common::OrderLine line(const std::string& control, int quantity, const std::string& status) {
  common::OrderLine l = common::OrderLine::fromItem(item(control));
  l.setQuantity(quantity);
  l.status.set(status);
  return l;
}

void Shop::writeItems(const std::vector<common::ItemRecord>& items) const {
  corvasel_test::writeItemMaster(vendor(), items);
}

void Shop::writeOrder(const common::OrderNames& names,
                      const std::vector<common::OrderLine>& lines) const {
  // Declared before the order made from it, so it is destroyed after that order.
  auto dir = openDir(vendor());
  Status status;
  auto order = common::OrderFile::create(*dir, names, &status);
  ASSERT_TRUE(order) << status.message;
  ASSERT_TRUE(status = dir->begin()) << status.message;
  uint32_t n = 0;
  // One transaction spans all the lines. A failed ASSERT returns from this function only; the
  // calling test goes on unless it checks for the failure.
  for (const auto& l : lines) ASSERT_TRUE(status = order->add(l, &n)) << status.message;
  ASSERT_TRUE(status = dir->commit()) << status.message;
}

std::vector<common::NumberedLine> Shop::orderLines(const common::OrderNames& names) const {
  auto dir = openDir(vendor());
  Status status;
  auto order = common::OrderFile::open(*dir, names, &status);
  EXPECT_TRUE(order) << status.message;
  if (!order) return {};
  std::vector<common::NumberedLine> lines, in_file;
  EXPECT_TRUE(status = order->linesInControlOrder(&lines)) << status.message;
  EXPECT_TRUE(status = order->linesInFileOrder(&in_file)) << status.message;
  // Compares counts: 5 lines through the index against 4 in the file fails the test, but the lines
  // are still returned.
  EXPECT_EQ(lines.size(), in_file.size()) << names.display << ": index out of step";
  return lines;
}

corvasel_test::Outcome Shop::run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& keys,
                                 const std::map<std::string, std::string>& env) const {
  return corvasel_test::runProgram(
      {.program = program, .args = args, .keys = keys, .cwd = vendor(), .env = env});
}

std::string columns(const std::string& row, int column, int width) {
  // Byte offset of each character: every byte that does not continue a UTF-8 sequence starts one.
  std::vector<size_t> starts;
  for (size_t i = 0; i < row.size(); ++i) {
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  // The end offset serves as a last entry, so a range may end at the row's end. For a 3-byte box
  // character followed by "ab", starts is 0, 3, 4, 5, and column 1 with width 1 gives "a".
  starts.push_back(row.size());
  // Clamping makes a column past the end give an empty string, and a width past it a shorter one.
  const size_t from = std::min<size_t>(column, starts.size() - 1);
  const size_t to = std::min<size_t>(column + width, starts.size() - 1);
  return row.substr(starts[from], starts[to] - starts[from]);
}

std::vector<std::string> rowsOf(const corvasel_test::Outcome& o, int row) {
  std::vector<std::string> rows;
  for (const auto& shot : corvasel_test::snapshots(o.screenlog)) rows.push_back(shot.rows[row]);
  return rows;
}

bool anyRowShows(const corvasel_test::Outcome& o, int row, const std::string& text) {
  const std::vector<std::string> rows = rowsOf(o, row);
  // False when the log has no snapshots.
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

}  // namespace order_test
