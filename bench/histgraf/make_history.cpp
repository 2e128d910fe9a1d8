// Makes the history of store 1 with COUNT items in the vendor directory DIR, for the graph
// benchmark: every item with sales in every month, so every graph draws all 60 bars.
//
//   histgraf_bench_history DIR COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/graph_settings.h"
#include "common/history_file.h"
#include "storage/transaction.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: histgraf_bench_history DIR COUNT\n");
    return 2;
  }
  const int count = std::atoi(argv[2]);
  platform::Status status;
  auto dir = storage::DataDirectory::open(argv[1], &status);
  if (!dir || !(status = dir->begin()) || !(status = common::writeFirstYear(*dir, 2022))) {
    std::fprintf(stderr, "%s\n", status.message.c_str());
    return 1;
  }
  auto history = common::HistoryFile::openForTransfer(*dir, "1", &status);
  if (!history) {
    std::fprintf(stderr, "%s\n", status.message.c_str());
    return 1;
  }
  for (int i = 1; i <= count && status; ++i) {
    common::HistoryRecord r;
    char control[12];
    std::snprintf(control, sizeof control, "%05d", i);
    r.description.set("Item number " + std::to_string(i));
    r.stock_number.set(std::string("S-") + control);
    r.vendor_name.set("VENDOR");
    for (size_t e = 0; e < r.unit_sales.size(); ++e) {
      r.unit_sales[e] = static_cast<uint16_t>(1 + (i * 31 + e * 17) % 400);
    }
    uint32_t n = 0;
    status = history->append(r, &n);
    if (status) status = history->byControl().insert(control, n);
  }
  history.reset();
  if (status) status = dir->commit();
  if (!status) {
    std::fprintf(stderr, "%s\n", status.message.c_str());
    return 1;
  }
  return 0;
}
