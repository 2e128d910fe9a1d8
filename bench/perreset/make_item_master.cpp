// Writes an item master record file of N items with sales figures in every store (every 50th
// record deleted), for the period-clearing benchmark.
//
//   make_item_master FILE N
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/item_record.h"
#include "storage/little_endian.h"
#include "storage/record_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_item_master FILE N\n");
    return 2;
  }
  const long n = std::atol(argv[2]);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  uint8_t header[storage::kRecordHeaderSize] = {'C', 'R'};
  storage::putU16(header + storage::kRecordLengthOffset, common::item_record::kSize);
  // Records count from 1, so this is one past the last: 101 for a file of 100.
  storage::putU32(header + storage::kRecordNextOffset, static_cast<uint32_t>(n + 1));
  std::fwrite(header, 1, sizeof header, out);
  std::vector<uint8_t> bytes(common::item_record::kSize);
  for (long i = 1; i <= n; ++i) {
    char text[16];
    // The remainder keeps the number at five digits: record 100000 gets 00000, and numbers repeat
    // from 100001 on.
    std::snprintf(text, sizeof text, "%05ld", i % 100000);
    common::ItemRecord item;
    item.control_number.set(text);
    item.stock_number.set(std::string("S") + text);
    item.description.set(std::string("Item ") + text);
    item.current_sales = 500;
    item.ytd_sales = 5000;
    // Figures grow with the store number, so the stores can be told apart: store 3 gets 3 on hand,
    // 30 for the period and 300 sold in the year.
    for (int k = 1; k <= 5; ++k) {
      common::StoreBlock& s = item.store(k);
      s.on_hand = static_cast<uint16_t>(k);
      s.period_sales = static_cast<uint16_t>(10 * k);
      s.ytd_sold = static_cast<uint16_t>(100 * k);
      s.current_sales = 100 * k;
      s.ytd_sales = 1000 * k;
    }
    common::encodeItem(item, bytes.data());
    // Marked after encoding, which would otherwise overwrite the two bytes. The record keeps its
    // full length, so later ones stay in place; 1000 items give 20 deleted.
    if (i % 50 == 0) bytes[0] = bytes[1] = 0xFF;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
