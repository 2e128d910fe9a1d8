// The sort record and the codes of the A-B-C analysis.
#include "sort/status_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::company::Limits;

TEST(SortRecord, HoldsTheSalesAsRightAlignedDigitsAndTheRecordNumber) {
  const rankcode::SortRecord r = rankcode::makeSortRecord(123456, 0x01020304);
  EXPECT_EQ(std::string(r.begin(), r.begin() + 15), std::string("        123456") + '\0');
  EXPECT_EQ(r[15], 0);
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 16, r.end()), (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(rankcode::sortedSales(r), 123456u);
  EXPECT_EQ(rankcode::sortedRecordNumber(r), 0x01020304u);

  const rankcode::SortRecord largest = rankcode::makeSortRecord(4294967295u, 1);
  EXPECT_EQ(std::string(largest.begin(), largest.begin() + 14), "    4294967295");
  EXPECT_EQ(rankcode::sortedSales(largest), 4294967295u);
  EXPECT_EQ(rankcode::sortedSales(rankcode::makeSortRecord(0, 1)), 0u);
}

TEST(SortRecord, ReturnsBeyondSalesCountAsNoSales) {
  EXPECT_EQ(rankcode::rankedSales(-500), 0u);
  EXPECT_EQ(rankcode::rankedSales(INT32_MIN), 0u);
  EXPECT_EQ(rankcode::rankedSales(0), 0u);
  EXPECT_EQ(rankcode::rankedSales(INT32_MAX), 2147483647u);
}

// Codes for sales handed in descending order.
std::string codes(const Limits& limits, const std::vector<uint32_t>& sales) {
  uint64_t total = 0;
  for (uint32_t s : sales) total += s;
  rankcode::StatusCoder coder(limits, total);
  std::string out;
  for (uint32_t s : sales) {
    const char code = coder.next(s);
    out += code == 0 ? '-' : code;
  }
  return out;
}

TEST(StatusCoder, TheRunningSumWithTheItemItselfMeetsTheLimits) {
  struct Case {
    Limits limits;
    std::vector<uint32_t> sales;
    const char* expected;  // '-': keeps its code
  };
  const Case cases[] = {
      {{80, 95, 100}, {500, 300, 100, 50, 50}, "AABBC"},  // 80 % and 95 % exactly are inside
      {{80, 95, 100}, {900, 100}, "BC"},                  // the top seller alone passes A
      {{80, 95, 100}, {0, 0, 0}, "ZZZ"},                  // a store without sales
      {{80, 95, 100}, {7, 0, 0}, "CZZ"},
      {{50, 70, 90}, {50, 20, 20, 5, 5}, "ABC--"},  // past C: the old code stays
      {{50, 70, 90}, {40, 20, 20, 10, 10}, "ABCC-"},
      {{1, 2, 3}, {97, 1, 1, 1}, "----"},
      // Whole dollars of a large store: 95 % of 4,000,000,000.00 is exact as well.
      {{80, 95, 100}, {2000000000, 1200000000, 600000000, 200000000}, "AABC"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (uint32_t s : c.sales) label += std::to_string(s) + " ";
    EXPECT_EQ(codes(c.limits, c.sales), c.expected) << label;
  }
}

}  // namespace
