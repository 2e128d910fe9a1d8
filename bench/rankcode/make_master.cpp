// Makes the files of the status-code sort benchmark:
//
//   rankcode_bench_data VENDOR_DIR COUNT TEXT_FILE
//
// VENDOR_DIR/datafile.dat with COUNT items, each with different current sales in every store,
// and TEXT_FILE with the same ranking input as text: per item one line of its store 1 sales,
// right-aligned in 14 characters, and its record number - what `sort -r` orders alike.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/item_record.h"
#include "platform/files.h"
#include "storage/little_endian.h"
#include "storage/record_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s VENDOR_DIR COUNT TEXT_FILE\n", argv[0]);
    return 1;
  }
  const std::string vendor = argv[1];
  const int count = std::atoi(argv[2]);
  uint8_t header[storage::kRecordHeaderSize] = {'C', 'R'};
  storage::putU16(header + storage::kRecordLengthOffset, common::item_record::kSize);
  storage::putU32(header + storage::kRecordNextOffset, static_cast<uint32_t>(count + 1));
  std::string data(reinterpret_cast<const char*>(header), sizeof header);
  std::string text;
  for (int n = 1; n <= count; ++n) {
    common::ItemRecord item;
    char control[8];
    std::snprintf(control, sizeof control, "%05d", n % 100000);
    item.control_number.set(control);
    item.stock_number.set(std::string("S") + control);
    item.description.set("Benchmark item");
    for (int k = 1; k <= 5; ++k) {
      item.store(k).current_sales =
          static_cast<int32_t>((uint32_t(n) * 7919u * uint32_t(k)) % 1000003u);
      item.store(k).sort_code.set("Q");
    }
    const common::ItemBytes bytes = common::encodeItem(item);
    data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    char line[40];
    std::snprintf(line, sizeof line, "%14d %u\n", item.store(1).current_sales, n);
    text += line;
  }
  platform::Status status = platform::writeFileAtomic(vendor + "/datafile.dat", data);
  if (status) status = platform::writeFileAtomic(argv[3], text);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.message.c_str());
    return 1;
  }
  return 0;
}
