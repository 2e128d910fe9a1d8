// Makes the vendor directory of the posting benchmark (see run.sh): an item master of 100,000
// items and the sales transaction file of store 1 with 20,000 lines for items spread over it.
//
//   tillpost_bench_data VENDOR_DIR      (VENDOR_DIR must exist; its parent gets titles.nfo)
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bench_items.h"
#include "common/item_master.h"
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
  if (!(status = bench_support::addItems(*master, kItems, kStore,
                                         bench_support::ItemDraws::kWithPeriodSales, random,
                                         &items))) {
    return fail(status.message);
  }
  // 20,000 different items, keyed in a random order, -2 to 9 units a line (returns too).
  if (!(status = bench_support::keySalesLines(*dir, kStore, items, kLines, -2, 12, random))) {
    return fail(status.message);
  }
  master.reset();
  if (!(status = dir->commit())) return fail(status.message);
  return 0;
}
