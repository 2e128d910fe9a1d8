// Makes the vendor directory of the posting benchmark (see run.sh): an item master of 100,000
// items and the sales transaction file of store 1 with 20,000 lines for items spread over it.
//
//   tillpost_bench_data VENDOR_DIR      (VENDOR_DIR must exist; its parent gets titles.nfo)
#include <cstdio>
#include <random>
#include <string>

#include "common/item_master.h"
#include "common/sales_file.h"
#include "common/store_titles.h"
#include "storage/transaction.h"

namespace {

constexpr int kItems = 100'000;
constexpr int kLines = 20'000;
constexpr int kStore = 1;

int fail(const std::string& what) {
  std::fprintf(stderr, "tillpost_bench_data: %s\n", what.c_str());
  return 1;
}

std::string controlNumber(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%05d", n % 100'000);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: tillpost_bench_data VENDOR_DIR");
  const std::string vendor = argv[1];
  common::StoreTitles titles = common::emptyStoreTitles();
  common::setStoreTitle(&titles, kStore, "Bench Store");
  platform::Status status = common::writeStoreTitles(vendor + "/../titles.nfo", titles);
  if (!status) return fail(status.message);

  auto dir = storage::DataDirectory::open(vendor, &status);
  if (!dir || !(status = dir->begin())) return fail(status.message);
  auto master = common::ItemMaster::create(*dir, &status);
  if (!master) return fail(status.message);
  std::mt19937 random(7);
  std::vector<common::ItemRecord> items;
  for (int n = 0; n < kItems; ++n) {
    common::ItemRecord item;
    item.control_number.set(controlNumber(n));
    item.stock_number.set("STK-" + std::to_string(n));
    item.description.set("Bench item " + std::to_string(n));
    item.retail_price = 100 + static_cast<int32_t>(random() % 10'000);
    item.store(kStore).on_hand = static_cast<uint16_t>(random() % 500);
    item.store(kStore).period_sales = static_cast<uint16_t>(random() % 100);
    uint32_t record = 0;
    if (!(status = master->add(item, &record))) return fail(status.message);
    items.push_back(item);
  }
  // 20,000 different items, keyed in a random order.
  std::vector<int> chosen(kItems);
  for (int n = 0; n < kItems; ++n) chosen[n] = n;
  std::shuffle(chosen.begin(), chosen.end(), random);
  auto sales = common::SalesFile::open(*dir, common::salesFileNames(kStore), true,
                                       common::SalesIndexCheck::kAtLookup, &status);
  if (!sales) return fail(status.message);
  for (int i = 0; i < kLines; ++i) {
    const common::ItemRecord& item = items[chosen[i]];
    common::SalesLine line;
    line.unit_price = item.retail_price;
    line.control_number = item.control_number;
    line.description = item.description;
    line.stock_number = item.stock_number;
    const int32_t units = static_cast<int32_t>(random() % 12) - 2;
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
