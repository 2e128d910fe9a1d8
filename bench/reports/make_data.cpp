// Makes the data of the reports benchmark in a vendor directory: an item master of N items with
// figures in every store (stock numbers in an order unlike the control numbers), a 32,767-line
// purchase order p32767#1, and beside each the same records as text lines of the same length for
// `sort`.
//
//   reports_bench_data VENDOR_DIR ITEMS
//   reports_bench_data --sort RECORD_FILE     sorts the order lines of RECORD_FILE by stock number
//                                             through the sort engine (work files in the current
//                                             directory) and takes every one back
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/item_master.h"
#include "common/order_file.h"
#include "common/order_line.h"
#include "storage/external_sort.h"
#include "storage/record_file.h"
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
    item.control_number.set(control);
    item.stock_number.set(stock);
    item.description.set("Benchmark item " + std::to_string(i));
    item.vendor_name.set(i % 3 == 0 ? "ACME TOOLS" : "NORTHWIND");
    item.cost = 100 + i % 5000;
    item.retail_price = 2 * item.cost;
    for (int s = 1; s <= 5; ++s) {
      common::StoreBlock& b = item.store(s);
      b.on_hand = static_cast<uint16_t>((i + s) % 50);
      b.reorder_point = 5;
      b.stock_level = 40;
      b.ytd_sold = static_cast<uint16_t>(i % 300);
    }
    uint32_t n = 0;
    if (!(status = master->add(item, &n))) return false;
    // The same item as a text line of the record's 228 characters, the stock number second.
    std::string line =
        std::string(control) + ' ' + stock + ' ' + item.description.str() + ' ' + item.vendor_name.str();
    for (const common::StoreBlock& b : item.stores) {
      line += ' ' + std::to_string(b.on_hand) + ' ' + std::to_string(b.reorder_point) + ' ' +
              std::to_string(b.stock_level) + ' ' + std::to_string(b.ytd_sold);
    }
    line.resize(common::item_record::kSize - 1, ' ');
    text << line << '\n';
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

// The engine alone, as ordprint drives it: 83-byte lines, key at 9, length 12.
int sortOrder(const std::string& path) {
  platform::Status status;
  auto file = platform::fileSystem().open(path, platform::OpenMode::kRead, &status);
  if (!file) return 1;
  storage::SortDescription d;
  d.record_length = common::order_line::kSize;
  d.keys[0] = {9, 12, 'A'};
  storage::SortStatus sorted;
  auto sort = storage::ExternalSort::start(d, ".", &sorted);
  if (!sort) return 1;
  uint8_t record[common::order_line::kSize];
  size_t got = 0;
  for (uint64_t at = storage::kRecordHeaderSize;
       file->readAt(at, record, sizeof record, &got) && got == sizeof record; at += sizeof record) {
    if (!(sorted = sort->add(record))) return 1;
  }
  if (!(sorted = sort->finish())) return 1;
  int taken = 0;
  for (const uint8_t* r = nullptr; (sorted = sort->next(&r)) && r != nullptr;) ++taken;
  std::printf("%d lines in %d runs\n", taken, sort->runs());
  return sorted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--sort") return sortOrder(argv[2]);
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
