// Makes the data of the reports benchmark in a vendor directory: an item master of N items with
// figures in every store (stock numbers in an order unlike the control numbers), a 32,767-line
// purchase order p32767#1, and beside each the same records as text lines for `sort`.
//
//   reports_bench_data VENDOR_DIR ITEMS
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/item_master.h"
#include "common/order_file.h"
#include "common/order_line.h"
#include "storage/transaction.h"
#include "toolkit/text_values.h"

namespace {

constexpr int kOrderLines = 32767;

// A permutation of 0..n-1 (multiplying by a number prime to n).
int scattered(int i, int n) { return static_cast<int>((static_cast<long long>(i) * 7919) % n); }

bool makeItems(storage::DataDirectory& dir, int count, const std::string& text_path) {
  platform::Status status;
  auto master = common::ItemMaster::create(dir, &status);
  if (!master || !(status = dir.begin())) return false;
  std::ofstream text(text_path);
  for (int i = 0; i < count; ++i) {
    common::ItemRecord item;
    char control[8], stock[16];
    std::snprintf(control, sizeof control, "%05d", i % 100000);
    std::snprintf(stock, sizeof stock, "ST%07d", scattered(i, count));
    item.control.set(control);
    item.stock.set(stock);
    item.description.set("Benchmark item " + std::to_string(i));
    item.vendor.set(i % 3 == 0 ? "ACME TOOLS" : "NORTHWIND");
    item.cost = 100 + i % 5000;
    item.retail = 2 * item.cost;
    for (int s = 1; s <= 5; ++s) {
      common::StoreBlock& b = item.store(s);
      b.on_hand = static_cast<uint16_t>((i + s) % 50);
      b.reorder_point = 5;
      b.stock_level = 40;
      b.ytd_sold = static_cast<uint16_t>(i % 300);
    }
    uint32_t n = 0;
    if (!(status = master->add(item, &n))) return false;
    text << control << ' ' << stock << ' ' << item.description.str() << '\n';
  }
  return static_cast<bool>(dir.commit());
}

bool makeOrder(storage::DataDirectory& dir, const std::string& text_path) {
  platform::Status status;
  auto order = common::OrderFile::create(dir, common::orderNames("32767", 1), &status);
  if (!order || !(status = dir.begin())) return false;
  std::ofstream text(text_path);
  for (int i = 0; i < kOrderLines; ++i) {
    common::OrderLine line;
    char control[8], stock[16];
    std::snprintf(control, sizeof control, "%05d", i);
    std::snprintf(stock, sizeof stock, "ST%07d", scattered(i, kOrderLines));
    line.control_number.set(control);
    line.status.set("P");
    line.stock_number.set(stock);
    line.setQuantity(1 + i % 20);
    line.description.set("Benchmark line");
    toolkit::rightJustify(std::to_string(100 + i % 900), line.cost.bytes.data(), 7);
    toolkit::rightJustify(std::to_string(200 + i % 900), line.retail_price.bytes.data(), 7);
    line.vendor_name.set("ACME TOOLS");
    uint32_t n = 0;
    if (!(status = order->add(line, &n))) return false;
    // The same 83 bytes as a text line, the stock number at columns 9 to 20.
    std::string bytes(reinterpret_cast<const char*>(common::encodeOrderLine(line).data()),
                      common::order_line::kSize);
    for (char& c : bytes) {
      if (c == '\0') c = ' ';
    }
    text << bytes << '\n';
  }
  return static_cast<bool>(dir.commit());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reports_bench_data VENDOR_DIR ITEMS\n");
    return 2;
  }
  const std::string vendor = argv[1];
  platform::Status status;
  auto dir = storage::DataDirectory::open(vendor, &status);
  if (!dir) {
    std::fprintf(stderr, "%s: %s\n", vendor.c_str(), status.message.c_str());
    return 1;
  }
  if (!makeItems(*dir, std::atoi(argv[2]), vendor + "/../items.txt") ||
      !makeOrder(*dir, vendor + "/../order.txt")) {
    std::fprintf(stderr, "could not make the benchmark data\n");
    return 1;
  }
  return 0;
}
