// Makes a vendor directory with an item master of N items for the shop tools' benchmark:
//
//   shoptools_make_master VENDOR_DIR N
//
// Every third item of store 1 is at or below its reorder point, so sugorder suggests a line for
// about a third of the items. The texts vary so that the files compress as real ones do.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/item_master.h"
#include "storage/transaction.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s VENDOR_DIR N\n", argv[0]);
    return 2;
  }
  const long count = std::atol(argv[2]);
  platform::Status status;
  std::unique_ptr<storage::DataDirectory> dir = storage::DataDirectory::open(argv[1], &status);
  if (dir) status = dir->begin();
  std::unique_ptr<common::ItemMaster> master =
      status ? common::ItemMaster::create(*dir, &status) : nullptr;
  static const char* const kWords[] = {"Hammer", "Screws", "Washer", "Bulb",  "Paint",
                                       "Hose",   "Tape",   "Bolts",  "Elbow", "Cord"};
  uint32_t seed = 12345;
  auto random = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (long i = 0; master && status && i < count; ++i) {
    char control[8], stock[16], description[40];
    std::snprintf(control, sizeof control, "%05ld", i % 100000);
    std::snprintf(stock, sizeof stock, "ST-%07u", random(10000000));
    std::snprintf(description, sizeof description, "%s %s %u in", kWords[random(10)],
                  kWords[random(10)], random(100));
    common::ItemRecord item;
    item.control_number.set(control);
    item.stock_number.set(stock);
    item.description.set(description);
    item.vendor_name.set(kWords[random(10)]);
    item.case_quantity = static_cast<uint16_t>(random(3) == 0 ? 12 : 1);
    item.cost = static_cast<int32_t>(100 + random(50000));
    item.retail_price = item.cost * 2;
    for (int store = 1; store <= 5; ++store) {
      common::StoreBlock& b = item.store(store);
      b.reorder_point = static_cast<uint16_t>(5 + random(20));
      b.stock_level = static_cast<uint16_t>(b.reorder_point + 10 + random(50));
      b.on_hand = static_cast<uint16_t>(i % 3 == 0 ? random(b.reorder_point) : b.stock_level);
      b.ytd_sold = static_cast<uint16_t>(random(500));
    }
    uint32_t n = 0;
    status = master->add(item, &n);
  }
  master.reset();
  if (status && dir) status = dir->commit();
  if (!status) {
    std::fprintf(stderr, "%s\n", status.message.c_str());
    return 1;
  }
  return 0;
}
