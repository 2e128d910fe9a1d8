/*
 * Packs an item's sales and record number into bytes the sort can compare, reads both back
 * afterwards, and codes items by a running sum that relies on largest-first order.
 */
#include "sort/status_codes.h"

#include <cstdio>

#include "storage/little_endian.h"

namespace rankcode {

SortRecord makeSortRecord(uint32_t sales, uint32_t record_number) {
  SortRecord record{};
  char key[sort_record::kKeyLength + 1];
  // A blank sorts below every digit, so 900 ranks below 1200; a 32-bit value has at most ten
  // digits and fits.
  std::snprintf(key, sizeof key, "%14u", static_cast<unsigned>(sales));
  for (size_t i = 0; i < sort_record::kKeyLength; ++i) record[i] = static_cast<uint8_t>(key[i]);
  storage::putU32(record.data() + sort_record::kRecordNumber, record_number);
  return record;
}

uint32_t sortedSales(const SortRecord& record) {
  uint32_t sales = 0;
  for (size_t i = 0; i + 1 < sort_record::kKeyLength; ++i) {
    if (record[i] >= '0' && record[i] <= '9') sales = sales * 10 + (record[i] - '0');
  }
  return sales;
}

uint32_t sortedRecordNumber(const SortRecord& record) {
  return storage::getU32(record.data() + sort_record::kRecordNumber);
}

uint32_t rankedSales(int32_t current_sales) {
  return current_sales > 0 ? static_cast<uint32_t>(current_sales) : 0;
}

StatusCoder::StatusCoder(const common::company::Limits& limits, uint64_t store_total)
    : limits_(limits), total_(store_total) {}

bool StatusCoder::within(int percent) const {
  // With a total of 1000 and a limit of 70, a sum of 700 is inside (70000 <= 70000), 701 is not.
  return running_ * 100 <= static_cast<uint64_t>(percent) * total_;
}

char StatusCoder::next(uint32_t sales) {
  running_ += sales;
  if (sales == 0) return 'Z';
  if (within(limits_.a)) return 'A';
  if (within(limits_.b)) return 'B';
  if (within(limits_.c)) return 'C';
  return 0;
}

}  // namespace rankcode
