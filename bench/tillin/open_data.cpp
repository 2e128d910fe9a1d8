// Fills the vendor directory of the sales entry benchmark (see run.sh): an item master of
// LINES items (at least one) and the sales transaction file of store 1 with a line for each
// item (none for LINES 0), keyed in a random order.
//
//   tillin_bench_data VENDOR_DIR LINES      (LINES 0 to 100000)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/item_master.h"
#include "common/sales_file.h"
#include "storage/transaction.h"

namespace {

constexpr int kMaxLines = 100'000;
constexpr int kStore = 1;

int fail(const std::string& what) {
  std::fprintf(stderr, "tillin_bench_data: %s\n", what.c_str());
  return 1;
}

std::string controlNumber(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%05d", n % kMaxLines);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: tillin_bench_data VENDOR_DIR LINES");
  const std::string vendor = argv[1];
  const int lines = std::atoi(argv[2]);
  if (lines < 0 || lines > kMaxLines) return fail("LINES is 0 to 100000");
  const int items = std::max(lines, 1);

  platform::Status status;
  auto dir = storage::DataDirectory::open(vendor, &status);
  if (!dir || !(status = dir->begin())) return fail(status.message);
  auto master = common::ItemMaster::create(*dir, &status);
  if (!master) return fail(status.message);
  std::mt19937 random(11);
  std::vector<common::ItemRecord> records;
  for (int n = 0; n < items; ++n) {
    common::ItemRecord item;
    item.control_number.set(controlNumber(n));
    item.stock_number.set("STK-" + std::to_string(n));
    item.description.set("Bench item " + std::to_string(n));
    item.retail_price = 100 + static_cast<int32_t>(random() % 10'000);
    item.store(kStore).on_hand = static_cast<uint16_t>(random() % 500);
    uint32_t record = 0;
    if (!(status = master->add(item, &record))) return fail(status.message);
    records.push_back(item);
  }
  std::vector<int> order(items);
  for (int n = 0; n < items; ++n) order[n] = n;
  std::shuffle(order.begin(), order.end(), random);
  auto sales = common::SalesFile::open(*dir, common::salesFileNames(kStore), true,
                                       common::SalesIndexCheck::kAtLookup, &status);
  if (!sales) return fail(status.message);
  for (int i = 0; i < lines; ++i) {
    const common::ItemRecord& item = records[order[i]];
    common::SalesLine line;
    line.unit_price = item.retail_price;
    line.control_number = item.control_number;
    line.description = item.description;
    line.stock_number = item.stock_number;
    const int32_t units = 1 + static_cast<int32_t>(random() % 9);
    common::setCount(&line.previous_on_hand, item.store(kStore).on_hand);
    common::setCount(&line.new_on_hand, item.store(kStore).on_hand - units);
    common::setCount(&line.units_sold, units);
    uint32_t record = 0;
    if (!(status = sales->add(line, &record))) return fail(status.message);
  }
  sales.reset();
  master.reset();
  if (!(status = dir->commit())) return fail(status.message);
  return 0;
}
