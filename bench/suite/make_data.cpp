// Makes the files of the suite benchmark (see run.sh) in an installed vendor directory:
//   datafile.dat   ITEMS items, figures in every store, stock numbers in an order unlike the
//                  control numbers (control numbers are five digits, so beyond 100,000 items they
//                  repeat), added one by one (the indexes insert-built);
//   p32767#1       a purchase order of 32,767 suggested lines, for the printouts;
//   p1001#2        the posted lines of every tenth item (at most 10,000), for rcvorder R 2;
//   p1002#2        as many not-current [X] lines, each naming the stock number of one item, for
//                  rcvitem X 2;
//   SLTRX#1        store 1's sales entry with a line for each of the first 100,000 items;
//   (store 1's current sales in at most 25,000 items, as the status-code sort takes them);
//   the graph settings (first year 2022), so the history extract asks for nothing else;
// and beside the vendor directory the same lines as CSV for SQLite: order.csv, receive.csv,
// receivex.csv, sales.csv.
//
//   suite_bench_data VENDOR_DIR ITEMS
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/graph_settings.h"
#include "common/item_master.h"
#include "common/item_record.h"
#include "common/order_file.h"
#include "common/order_line.h"
#include "common/sales_file.h"
#include "platform/files.h"
#include "storage/transaction.h"
#include "toolkit/text_values.h"

namespace {

constexpr int kPrintedLines = 32767;
constexpr int kReceivedEvery = 10;
constexpr int kReceivedLines = 10000;
constexpr int kSalesLines = 100000;

int fail(const std::string& what) {
  std::fprintf(stderr, "suite_bench_data: %s\n", what.c_str());
  return 1;
}

// A permutation of 0..n-1 when n is prime to 7919.
long scattered(long i, long n) { return (i * 7919) % n; }

common::ItemRecord item(long i, long n) {
  common::ItemRecord r;
  char control[24], stock[24];
  std::snprintf(control, sizeof control, "%05ld", i % 100000);
  std::snprintf(stock, sizeof stock, "ST%07ld", scattered(i, n) % 10000000);
  r.control_number.set(control);
  r.stock_number.set(stock);
  r.description.set("Benchmark item " + std::to_string(i));
  r.vendor_name.set(i % 3 == 0 ? "ACME TOOLS" : "NORTHWIND");
  r.cost = static_cast<int32_t>(100 + i % 5000);
  r.retail_price = 2 * r.cost;
  r.current_sales = static_cast<int32_t>(i % 7000);
  r.ytd_sales = static_cast<int32_t>(i % 70000);
  for (int s = 1; s <= 5; ++s) {
    common::StoreBlock& b = r.store(s);
    b.on_hand = static_cast<uint16_t>((i + s) % 50);
    b.reorder_point = 5;
    b.stock_level = 40;
    b.on_order = s == 2 ? 20 : 0;
    b.period_sales = static_cast<uint16_t>((i + s) % 40);
    b.ytd_sold = static_cast<uint16_t>(i % 300);
    // Sold in store 1: every item up to 25,000 of them, spread over the master (the status-code
    // sort takes at most 32,767).
    const bool sold = s != 1 || i % (n / 25000 + 1) == 0;
    b.current_sales =
        sold ? static_cast<int32_t>(1 + (static_cast<uint64_t>(i) * 7919u * s) % 1000003u) : 0;
    b.ytd_sales = 10 * b.current_sales;
  }
  return r;
}

// The items added one by one, as the item editor adds them: both indexes insert-built.
platform::Status writeItems(storage::DataDirectory& dir, long n) {
  platform::Status status;
  auto master = common::ItemMaster::create(dir, &status);
  if (!master) return status;
  for (long i = 0; i < n && status; ++i) {
    uint32_t added = 0;
    status = master->add(item(i, n), &added);
  }
  return status;
}

platform::Status writeOrders(storage::DataDirectory& dir, const std::string& beside, long n) {
  platform::Status status;
  {
    auto order = common::OrderFile::create(dir, common::orderNames("32767", 1), &status);
    if (!order) return status;
    std::ofstream csv(beside + "/order.csv");
    csv << "control_number,stock_number,quantity,description,cost,retail_price,vendor\n";
    for (int i = 0; i < kPrintedLines && status; ++i) {
      common::OrderLine line = common::OrderLine::fromItem(item(i, n));
      line.setQuantity(1 + i % 20);
      uint32_t added = 0;
      status = order->add(line, &added);
      csv << line.control_number.str() << ',' << line.stock_number.str() << ',' << 1 + i % 20
          << ',' << line.description.str() << ',' << line.cost.str() << ','
          << line.retail_price.str() << ',' << line.vendor_name.str() << '\n';
    }
  }
  if (!status) return status;
  auto posted = common::OrderFile::create(dir, common::orderNames("1001", 2), &status);
  if (!posted) return status;
  auto missing = common::OrderFile::create(dir, common::orderNames("1002", 2), &status);
  if (!missing) return status;
  std::ofstream by_control(beside + "/receive.csv"), by_stock(beside + "/receivex.csv");
  by_control << "control_number,quantity\n";
  by_stock << "stock_number,quantity\n";
  for (long i = kReceivedEvery, lines = 0; i < n && lines < kReceivedLines && status;
       i += kReceivedEvery, ++lines) {
    const common::ItemRecord r = item(i, n);
    const int q = static_cast<int>(1 + i % 12);
    common::OrderLine line = common::OrderLine::fromItem(r);
    line.setQuantity(q);
    line.setStatus(common::OrderStatus::kPosted);
    uint32_t added = 0;
    status = posted->add(line, &added);
    by_control << r.control_number.str() << ',' << q << '\n';
    common::OrderLine gone = common::OrderLine::fromItem(item(i + 1, n));
    gone.stock_number = r.stock_number;
    gone.setQuantity(q);
    gone.setStatus(common::OrderStatus::kNotCurrent);
    if (status) status = missing->add(gone, &added);
    by_stock << r.stock_number.str() << ',' << q << '\n';
  }
  return status;
}

platform::Status writeSales(storage::DataDirectory& dir, const std::string& beside, long n) {
  platform::Status status;
  auto sales = common::SalesFile::open(dir, common::salesFileNames(1), true,
                                     common::SalesIndexCheck::kEveryLine, &status);
  if (!sales) return status;
  std::ofstream csv(beside + "/sales.csv");
  csv << "control_number,units_sold,new_on_hand,unit_price\n";
  for (long i = 0; i < n && i < kSalesLines && status; ++i) {
    const common::ItemRecord r = item(i, n);
    common::SalesLine line;
    line.unit_price = r.retail_price;
    line.control_number = r.control_number;
    line.description = r.description;
    line.stock_number = r.stock_number;
    const int32_t units = static_cast<int32_t>(i % 12) - 2;
    const int32_t on_hand = r.store(1).on_hand;
    common::setCount(&line.previous_on_hand, on_hand);
    common::setCount(&line.new_on_hand, on_hand - units);
    common::setCount(&line.units_sold, units);
    uint32_t record = 0;
    status = sales->add(line, &record);
    csv << r.control_number.str() << ',' << units << ',' << on_hand - units << ','
        << r.retail_price << '\n';
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: suite_bench_data VENDOR_DIR ITEMS\n");
    return 2;
  }
  const std::string vendor = argv[1];
  const std::string beside = vendor + "/..";
  const long n = std::atol(argv[2]);
  for (const char* name : {"datafile.dat", "datafile.ndx", "datafile.stx"}) {
    std::remove((vendor + "/" + name).c_str());  // the installation's empty item master
  }
  platform::Status status;
  auto dir = storage::DataDirectory::open(vendor, &status);
  if (!dir) return fail(status.message);
  if ((status = dir->begin())) status = writeItems(*dir, n);
  if (status) status = writeOrders(*dir, beside, n);
  if (status) status = writeSales(*dir, beside, n);
  if (status) status = common::writeFirstYear(*dir, 2022);
  if (status) status = dir->commit();
  return status ? 0 : fail(status.message);
}
