// The A-B-C analysis of one store's current sales: the sort record each item is ranked by, and
// the code each item gets as the items come by in descending order of sales.
//
// SortRecord (20 bytes, handed to the sort engine):
//
//   offset  size  field
//        0    15  the item's current sales in the store: unsigned decimal digits right-aligned
//                 in 14 characters with leading blanks, then a zero byte (the key)
//       15     1  zero
//       16     4  number (from 1) of the item record in datafile.dat, little-endian
//
// Keys of equal length compare digit by digit, so a descending sort on the 15 key bytes puts
// the largest sales first.
#pragma once

#include <array>
#include <cstdint>

#include "common/company_file.h"

namespace rankcode {

namespace sort_record {
inline constexpr size_t kKey = 0, kKeyLength = 15, kRecordNumber = 16;
inline constexpr size_t kSize = 20;
}  // namespace sort_record
static_assert(sort_record::kRecordNumber + 4 == sort_record::kSize);

using SortRecord = std::array<uint8_t, sort_record::kSize>;

SortRecord makeSortRecord(uint32_t sales, uint32_t record_number);
uint32_t sortedSales(const SortRecord& record);
uint32_t sortedRecordNumber(const SortRecord& record);

// The store's current sales as the ranking counts them. A negative figure (more returned than
// sold in the period) is no sales: read as an unsigned amount it would pass for 42 million and
// push every other item of the store down the ranking.
uint32_t rankedSales(int32_t current_sales);

// The codes, handed out in descending order of sales. The running sum includes the item being
// coded, so a top seller whose sales alone pass limit A gets "B".
class StatusCoder {
 public:
  // `limits` in whole percentages of `store_total`, the sum of every ranked item's sales.
  StatusCoder(const common::company::Limits& limits, uint64_t store_total);

  // The code of the next item: 'Z' without sales; else 'A', 'B' or 'C' while the running sum is
  // at most that limit's share of the total; else 0, and the item keeps the code it has.
  char next(uint32_t sales);

 private:
  // The running sum and the limits are compared as whole numbers (sum x 100 against
  // percentage x total), so an item that reaches a limit exactly is inside it.
  bool within(int percent) const;

  common::company::Limits limits_;
  uint64_t total_;
  uint64_t running_ = 0;
};

}  // namespace rankcode
