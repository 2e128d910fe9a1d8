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

#include "bench/support/bench_items.h"
#include "common/item_master.h"
#include "storage/transaction.h"

namespace {

constexpr int kMaxLines = 100'000;
constexpr int kStore = 1;

int fail(const std::string& what) {
  std::fprintf(stderr, "tillin_bench_data: %s\n", what.c_str());
  return 1;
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
  if (!(status = bench_support::addItems(*master, items, kStore,
                                         bench_support::ItemDraws::kPriceAndOnHand, random,
                                         &records))) {
    return fail(status.message);
  }
  // 1 to 9 units a line.
  if (!(status = bench_support::keySalesLines(*dir, kStore, records, lines, 1, 9, random))) {
    return fail(status.message);
  }
  master.reset();
  if (!(status = dir->commit())) return fail(status.message);
  return 0;
}
