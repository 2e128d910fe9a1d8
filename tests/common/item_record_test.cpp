/*
 * Pins down the byte layout of an item record and the limits on arithmetic with its 16-bit counts.
 * The record tests work in both directions: fields are set and then looked up at fixed offsets in
 * the encoded bytes, and raw bytes are decoded, sometimes changed, and encoded again. Together
 * they hold encodeItem and decodeItem to being exact inverses, so that rewriting a record loses
 * nothing. The count tests are a separate table of sums at and around the limits.
 */
#include "common/item_record.h"

#include <gtest/gtest.h>

#include <random>

#include "common/counts.h"
#include "storage/little_endian.h"

namespace {

using common::ItemRecord;

TEST(ItemRecordTest, FieldsLandAtTheirOffsets) {
  ItemRecord item;
  item.control_number.set("00123");
  item.description.set("Garden hose, 25 ft");
  item.stock_number.set("GH-25");
  item.case_quantity = 12;
  item.first_day = 20261220;
  item.unused = {0xAB, 0xCD};
  item.cost = 1234;
  item.retail_price = -5678;
  item.vendor_name.set("ACME");
  item.code.set("X1");
  item.current_sales = 100000;
  item.ytd_sales = 200000;
  // Stores count from 1 and their blocks are 28 bytes long from offset 88, so store 3 starts at 88
  // + 2 * 28 = 144. The values set below have different high and low bytes, so a swapped byte
  // order would show.
  common::StoreBlock& store3 = item.store(3);
  store3.on_hand = 0x0102;
  store3.on_order = 0x0304;
  store3.last_order_date = 20260101;
  store3.sort_code.set("B");
  store3.ytd_sales = 0x0A0B0C0D;
  item.store(5).period_sales = 77;

  const common::ItemBytes b = common::encodeItem(item);
  auto u16 = [&](size_t at) { return storage::getU16(b.data() + at); };
  auto u32 = [&](size_t at) { return storage::getU32(b.data() + at); };
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 6), std::string("00123\0", 6));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 6, 18), "Garden hose, 25 ft");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 36, 5), "GH-25");
  EXPECT_EQ(u16(48), 12);
  EXPECT_EQ(u32(50), 20261220u);
  EXPECT_EQ(b[54], 0xAB);
  EXPECT_EQ(b[55], 0xCD);
  EXPECT_EQ(u32(56), 1234u);
  EXPECT_EQ(static_cast<int32_t>(u32(60)), -5678);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 64, 4), "ACME");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 76, 2), "X1");
  EXPECT_EQ(u32(80), 100000u);
  EXPECT_EQ(u32(84), 200000u);
  EXPECT_EQ(u16(144), 0x0102);  // store 3 block starts at 144
  EXPECT_EQ(u16(150), 0x0304);  // its quantity on order
  EXPECT_EQ(u32(152), 20260101u);
  EXPECT_EQ(b[162], 'B');
  EXPECT_EQ(u32(168), 0x0A0B0C0Du);      // its year-to-date sales
  EXPECT_EQ(u16(88 + 4 * 28 + 14), 77);  // store 5 period sales
  EXPECT_EQ(common::decodeItem(b.data()), item);
}

TEST(ItemRecordTest, EveryByteSurvivesDecodeAndEncode) {
  // Bytes 54-55 and the bytes after each text's zero byte included.
  std::mt19937 random(5);
  for (int round = 0; round < 50; ++round) {
    common::ItemBytes original;
    // The cast keeps the low 8 bits of each number; the fixed seed gives the same bytes in every
    // run, so a failure can be repeated.
    for (uint8_t& byte : original) byte = static_cast<uint8_t>(random());
    EXPECT_EQ(common::encodeItem(common::decodeItem(original.data())), original);
  }
}

TEST(ItemRecordTest, RewriteAfterChangingFiguresKeepsUnusedBytes) {
  common::ItemBytes original{};
  original[54] = 0x5A;
  original[55] = 0xA5;
  ItemRecord item = common::decodeItem(original.data());
  item.store(1).on_hand = common::countSub(item.store(1).on_hand, 3);
  item.stock_number.set("NEW");
  const common::ItemBytes rewritten = common::encodeItem(item);
  EXPECT_EQ(rewritten[54], 0x5A);
  EXPECT_EQ(rewritten[55], 0xA5);
}

TEST(ItemRecordTest, DeletedAndKeys) {
  common::ItemBytes bytes{};
  std::memcpy(bytes.data(), "12345\0", 6);
  // The key must end at the zero byte: "junk" is in the field but not in the key.
  std::memcpy(bytes.data() + 36, "AB\0junk", 7);
  ItemRecord item = common::decodeItem(bytes.data());
  EXPECT_FALSE(item.deleted());
  EXPECT_EQ(item.controlKey(), "12345");
  EXPECT_EQ(item.stockKey(), "AB");
  // Two FFh bytes at the start of the control number mark the record deleted.
  bytes[0] = bytes[1] = 0xFF;
  EXPECT_TRUE(common::decodeItem(bytes.data()).deleted());
  // texts are cut to their fields
  item.description.set(std::string(40, 'd'));
  // The field runs from offset 6 to 36, and its last byte is kept for the zero, which leaves 29 of
  // the 40 characters.
  EXPECT_EQ(item.description.str(), std::string(29, 'd'));
}

TEST(CountsTest, NegativeResultsBecomeZero) {
  struct Case {
    uint16_t count;
    int32_t delta;
    uint16_t result;
  };
  const Case cases[] = {
      {10, -3, 7},       {10, 5, 15},         {3, -10, 0},
      {0, -1, 0},        {32767, 0, 32767},   {32760, 7, 32767},
      {32767, 1, 32767},  // would wrap to a negative number: held at the top instead
      {0x8000, 5, 0},     // 8000h and above count as negative
      {0xFFFF, 1, 0},     // -1 + 1
      {0xFFFF, 2, 1},    {100, INT32_MIN, 0}, {100, INT32_MAX, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " + " + std::to_string(c.delta));
    EXPECT_EQ(common::countAdd(c.count, c.delta), c.result);
  }
  EXPECT_EQ(common::countSub(10, 3), 7);
  EXPECT_EQ(common::countSub(3, 10), 0);
  EXPECT_EQ(common::countSub(5, -4), 9);
  // INT32_MIN has no positive counterpart in 32 bits, so the subtraction cannot simply negate it
  // and add.
  EXPECT_EQ(common::countSub(0, INT32_MIN), 32767);
  static_assert(common::countSub(1, 2) == 0);
}

}  // namespace
