// sugorder: the quantity rule, and end to end a new order, an existing one (its lines left alone)
// and giving up in the selection dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/order_line.h"
#include "storage/directory_lock.h"
#include "storage/record_file.h"
#include "storage/transaction.h"
#include "tests/support/shop.h"
#include "tools/sugorder/suggest.h"

namespace {

using corvasel_test::Outcome;

// Makes an item whose levels are set for store 2 alone, so that a test states the numbers the
// quantity rule depends on in one call. Cost and price are in cents, 1.25 and 2.99, which an order
// line can hold. The stock numbers are kept in 16 bits, so pass 0 to 65535. A case quantity of 0
// leaves the suggestion unrounded.
common::ItemRecord stocked(const std::string& control, int on_hand, int on_order, int reorder,
                           int level, int case_quantity = 0) {
  common::ItemRecord item = corvasel_test::item(control, "S-" + control, "Item " + control);
  item.case_quantity = static_cast<uint16_t>(case_quantity);
  item.cost = 125;
  item.retail_price = 299;
  item.vendor_name.set("ACME");
  common::StoreBlock& block = item.store(2);
  block.on_hand = static_cast<uint16_t>(on_hand);
  block.on_order = static_cast<uint16_t>(on_order);
  block.reorder_point = static_cast<uint16_t>(reorder);
  block.stock_level = static_cast<uint16_t>(level);
  return item;
}

// On hand plus on order is held against the reorder point; at or below it, the gap up to the stock
// level is ordered, rounded up to whole cases. With 3 on hand, 2 on order and a reorder point of 5
// the sum is 5, so 20 - 5 = 15 are ordered; with 4 on hand the sum is 6 and nothing is.
TEST(SuggestedQuantity, FillsUpToTheStockLevelInWholeCases) {
  const struct {
    int on_hand, on_order, reorder, level, case_quantity;
    int32_t quantity;
  } cases[] = {
      {2, 0, 5, 20, 0, 18},   // below the reorder point
      {3, 2, 5, 20, 1, 15},   // at it, counting what is on order
      {4, 2, 5, 20, 0, 0},    // above it
      {0, 0, 0, 0, 0, 0},     // no stock level: never ordered
      {2, 0, 5, 20, 12, 24},  // 18 rounded up to two cases
      {0, 0, 5, 24, 12, 24},  // exactly two cases
      {5, 0, 10, 5, 6, 0},    // reorder point above the stock level: nothing to order
      {0, 0, 32767, 32767, 0, 32767},
  };
  for (const auto& c : cases) {
    const common::ItemRecord item =
        stocked("00001", c.on_hand, c.on_order, c.reorder, c.level, c.case_quantity);
    EXPECT_EQ(sugorder::suggestedQuantity(item, 2), c.quantity)
        << c.on_hand << " " << c.on_order << " " << c.reorder << " " << c.level << " "
        << c.case_quantity;
    EXPECT_EQ(sugorder::suggestedQuantity(item, 1), 0);  // other stores have no levels
  }
}

// The lines of an order's record file, deleted ones included.
std::vector<common::OrderLine> orderLines(const std::string& path) {
  const std::string bytes = corvasel_test::readFile(path);
  std::vector<common::OrderLine> lines;
  // Records of a fixed size follow the file header. The end is tested by adding to the offset
  // rather than subtracting from the length, so a file shorter than the header gives no lines
  // instead of an unsigned wrap. An incomplete record at the end is not decoded.
  for (size_t at = storage::kRecordHeaderSize; at + common::order_line::kSize <= bytes.size();
       at += common::order_line::kSize) {
    lines.push_back(common::decodeOrderLine(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  }
  return lines;
}

class SugorderTest : public ::testing::Test {
 protected:
  Outcome sugorder(const std::string& keys, const std::string& store = "2") {
    return shop_.run("sugorder", {store}, keys);
  }
  // Order files lie in the same directory as the item data. The name joins p, the number typed, #
  // and the store, so 77 for store 2 gives p77#2, with .dat for the lines and .ndx for their
  // index.
  std::string order(const std::string& name) const { return shop_.vendor() + "/" + name; }
  corvasel_test::Installation shop_;
};

TEST_F(SugorderTest, ANewOrderGetsALineForEveryItemToBeOrdered) {
  common::ItemRecord deleted = stocked("00004", 0, 0, 5, 20);
  // Two FFh bytes at the start of the control number mark the record as deleted. With 0 on hand
  // and a level of 20 it would otherwise earn a line, and the message would count 3 lines and 5
  // items.
  deleted.control_number.bytes[0] = deleted.control_number.bytes[1] = '\xFF';
  corvasel_test::writeDataFile(shop_.vendor(),
                            {stocked("00003", 2, 0, 5, 20, 12), stocked("00001", 1, 1, 5, 20),
                             stocked("00002", 9, 0, 5, 20), deleted, stocked("00005", 0, 0, 0, 0)});
  Outcome o = sugorder("77<Enter>");
  ASSERT_EQ(o.status, 0) << o.screen << o.err;
  EXPECT_TRUE(o.shows("Purchase order p77#2: 2 lines added, 4 items looked at.")) << o.screen;

  const std::vector<common::OrderLine> lines = orderLines(order("p77#2.dat"));
  ASSERT_EQ(lines.size(), 2u);
  // Lines come in the order of the item file, not of the control numbers: 00003 was written first.
  // Item 00002 has 9 on hand, above its reorder point of 5, and 00005 has no stock level, so
  // neither gets a line.
  EXPECT_EQ(lines[0].controlKey(), "00003");
  EXPECT_EQ(lines[0].quantity.str(), "    24");  // 18 rounded up to two cases of 12
  EXPECT_EQ(lines[1].controlKey(), "00001");
  // 1 on hand and 1 on order leave 20 - 2 = 18, with no case quantity to round to.
  EXPECT_EQ(lines[1].quantityValue(), 18);
  EXPECT_EQ(lines[1].status.str(), "");
  EXPECT_EQ(lines[1].stock_number.str(), "S-00001");
  EXPECT_EQ(lines[1].description.str(), "Item 00001");
  EXPECT_EQ(lines[1].vendor_name.str(), "ACME");
  EXPECT_EQ(lines[1].costValue(), 125);
  EXPECT_EQ(lines[1].retailValue(), 299);
  // The index is sorted by control number and gives record numbers counted from 1, so 00001 points
  // to the second line and 00003 to the first.
  EXPECT_EQ(corvasel_test::readIndex(order("p77#2.ndx"), 5),
            (corvasel_test::IndexEntries{{"00001", 2}, {"00003", 1}}));
}

TEST_F(SugorderTest, AnExistingOrderKeepsItsLinesAndGainsTheNewOnes) {
  corvasel_test::writeDataFile(shop_.vendor(), {stocked("00001", 0, 0, 5, 20)});
  ASSERT_EQ(sugorder("9<Enter>").status, 0);
  // Taken before the item file is replaced, as the reference for the line that the second run has
  // to leave alone.
  const std::string before = corvasel_test::readFile(order("p9#2.dat"));

  // Item 1 is lower now (a different quantity would be suggested), item 2 has come in.
  corvasel_test::writeDataFile(shop_.vendor(),
                            {stocked("00001", 0, 0, 5, 30), stocked("00002", 0, 0, 5, 10)});
  Outcome o = sugorder("9<Enter>");
  ASSERT_EQ(o.status, 0) << o.screen;
  EXPECT_TRUE(o.shows("Adding to purchase order p9#2...")) << o.screen;
  EXPECT_TRUE(o.shows("Purchase order p9#2: 1 line added, 2 items looked at.")) << o.screen;
  EXPECT_TRUE(o.shows("1 suggested item was already on the order, left as it was.")) << o.screen;
  const std::string after = corvasel_test::readFile(order("p9#2.dat"));
  const size_t first_line_end = storage::kRecordHeaderSize + common::order_line::kSize;
  // Compares the first record byte for byte, without the file header, since the claim is about the
  // line and not about the header.
  EXPECT_EQ(after.substr(storage::kRecordHeaderSize, common::order_line::kSize),
            before.substr(storage::kRecordHeaderSize, common::order_line::kSize));
  const std::vector<common::OrderLine> lines = orderLines(order("p9#2.dat"));
  ASSERT_EQ(lines.size(), 2u);
  // Still the 20 of the first run; with the new stock level of 30 a fresh suggestion would be 30.
  EXPECT_EQ(lines[0].quantityValue(), 20);
  EXPECT_EQ(lines[1].controlKey(), "00002");
  EXPECT_EQ(lines[1].quantityValue(), 10);
  // The file has grown by exactly one record, so the item already on the order was not added a
  // second time.
  EXPECT_EQ(after.size(), first_line_end + common::order_line::kSize);
}

// An item priced beyond what an order line holds (9,999.99) gets no line: it would hold
// "******", which receiving and printing read as 0.
TEST_F(SugorderTest, AnItemPricedBeyondAnOrderLineIsLeftOutAndTold) {
  common::ItemRecord dear = stocked("00002", 0, 0, 5, 20);
  // One cent more than the 999999 that still fits. The price is too large in this item and the
  // cost in the next, which shows that either one alone keeps an item off the order.
  dear.retail_price = 1000000;  // 10,000.00
  common::ItemRecord dear_cost = stocked("00003", 0, 0, 5, 20);
  dear_cost.cost = 1000000;
  corvasel_test::writeDataFile(shop_.vendor(), {stocked("00001", 0, 0, 5, 20), dear, dear_cost});
  Outcome o = sugorder("8<Enter>");
  ASSERT_EQ(o.status, 0) << o.screen << o.err;
  EXPECT_TRUE(o.shows("Purchase order p8#2: 1 line added, 3 items looked at.")) << o.screen;
  EXPECT_TRUE(o.shows("2 items left out: price too large for an order line (9,999.99 at most)."))
      << o.screen;
  const std::vector<common::OrderLine> lines = orderLines(order("p8#2.dat"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].controlKey(), "00001");

  // Only such items to order: no order is made, and the screen says why.
  corvasel_test::writeDataFile(shop_.vendor(), {dear});
  // A number not used before, so that the missing file further down proves that this run made no
  // order.
  Outcome alone = sugorder("6<Enter>");
  ASSERT_EQ(alone.status, 0) << alone.screen << alone.err;
  EXPECT_TRUE(alone.shows("1 item left out: price too large for an order line (9,999.99 at most)."))
      << alone.screen;
  EXPECT_TRUE(alone.shows("No purchase order was made.")) << alone.screen;
  EXPECT_FALSE(corvasel_test::fileExists(order("p6#2.dat")));
}

// With nothing at or below its reorder point no empty order is made, and the screen says why;
// an existing order is left as it was.
TEST_F(SugorderTest, NothingToOrderMakesNoOrder) {
  // The two items fail for different reasons: 9 on hand is above the reorder point of 5, while 0
  // on hand does equal a reorder point of 0 but has no stock level to fill up to.
  corvasel_test::writeDataFile(shop_.vendor(), {stocked("00001", 9, 0, 5, 20),
                                             stocked("00002", 0, 0, 0, 0)});
  Outcome o = sugorder("5<Enter>");
  ASSERT_EQ(o.status, 0) << o.screen << o.err;
  EXPECT_TRUE(o.shows("No item of store 2 is at or below its reorder point.")) << o.screen;
  EXPECT_TRUE(o.shows("No purchase order was made.")) << o.screen;
  EXPECT_FALSE(o.shows("lines added")) << o.screen;
  EXPECT_FALSE(corvasel_test::fileExists(order("p5#2.dat")));
  EXPECT_FALSE(corvasel_test::fileExists(order("p5#2.ndx")));

  // Low stock first, to get a real order p5#2 with one line; the stock is then raised to 9 so that
  // the next run finds nothing to add to it.
  corvasel_test::writeDataFile(shop_.vendor(), {stocked("00001", 0, 0, 5, 20)});
  ASSERT_EQ(sugorder("5<Enter>").status, 0);
  const std::string before = corvasel_test::readFile(order("p5#2.dat"));
  corvasel_test::writeDataFile(shop_.vendor(), {stocked("00001", 9, 0, 5, 20)});
  Outcome again = sugorder("5<Enter>");
  EXPECT_TRUE(again.shows("No item of store 2 is at or below its reorder point.")) << again.screen;
  EXPECT_TRUE(again.shows("Nothing was added to purchase order p5#2.")) << again.screen;
  // Here the whole file is compared, header included: a run without new lines must not rewrite any
  // of it.
  EXPECT_EQ(corvasel_test::readFile(order("p5#2.dat")), before);
}

TEST_F(SugorderTest, GivingUpOrAWrongNumberMakesNoOrder) {
  corvasel_test::writeDataFile(shop_.vendor(), {stocked("00001", 0, 0, 5, 20)});
  Outcome gave_up = sugorder("<Esc>");
  EXPECT_EQ(gave_up.status, 0);
  // A refused number is asked again; then Escape.
  Outcome refused = sugorder("../x<Enter><Esc>");
  EXPECT_EQ(refused.status, 0);
  EXPECT_TRUE(refused.shows("A purchase order number is 1 to 6 letters or digits"))
      << refused.screen;
  EXPECT_TRUE(shop_.run("sugorder", {}).status == 1);
  // Looks for order files under any number, not just the ones typed. rfind with position 0 matches
  // only at the start of the name, so the result is npos unless the name begins with p.
  for (const auto& entry : std::filesystem::directory_iterator(shop_.vendor())) {
    EXPECT_EQ(entry.path().filename().string().rfind("p", 0), std::string::npos) << entry.path();
  }
}

TEST_F(SugorderTest, ADirectoryAnotherProgramHoldsIsToldAndNothingIsAdded) {
  corvasel_test::writeDataFile(shop_.vendor(), {stocked("00001", 0, 0, 5, 20)});
  platform::Status status;
  // Opened in the test's own process, while sugorder runs as another program and so meets a lock
  // it does not hold.
  auto other = storage::DataDirectory::open(shop_.vendor(), &status);
  ASSERT_TRUE(other) << status.message;
  ASSERT_TRUE(other->begin());  // holds the directory's lock until the end of the test
  // Started through runProgram so that the environment can be given: a lock wait of 200 ms lets
  // the refusal come quickly. The working directory then has to be named here as well.
  Outcome o = corvasel_test::runProgram({.program = "sugorder",
                                         .args = {"2"},
                                         .keys = "9<Enter>",
                                         .cwd = shop_.vendor(),
                                         .env = {{"CORVASEL_LOCK_WAIT_MS", "200"}}});
  EXPECT_EQ(o.status, 1);
  // Compares just the length of the message, because the screen row may go on with blanks after
  // it.
  EXPECT_EQ(o.line(21).substr(0, std::string(storage::kDirectoryBusyMessage).size()),
            storage::kDirectoryBusyMessage)
      << o.screen;
  EXPECT_TRUE(o.shows("Nothing was added.")) << o.screen;
  EXPECT_FALSE(std::filesystem::exists(order("p9#2.dat")));
  // Ends the transaction after the checks; releasing the lock any earlier would let sugorder go
  // ahead.
  other->rollback();
}

}  // namespace
