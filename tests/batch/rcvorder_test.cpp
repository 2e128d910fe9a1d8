// rcvorder and rcvitem end to end: every letter against lines of every status with the item
// master read back, lines whose item is gone, a finished order removed, the order printed only
// after the run, the refusals; and receiving [X] lines by stock number with confirmation.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "batch/order_receiving.h"
#include "tests/orders/order_fixture.h"

namespace order_test {
namespace {

using common::ItemRecord;
using common::OrderLine;
using corvasel_test::Outcome;

const common::OrderNames kOrder = common::orderNames("1001", 2);
const std::string kPrinted = "C 2 p1001#2 p1001#2.ndx p1001#2.dat";

class ReceivingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in for ordprint: it records its arguments and working directory, and copies the
    // order's record file as it finds it.
    const std::string script = standin_.path() + "/ordprint";
    corvasel_test::writeFile(script,
                             "#!/bin/sh\n"
                             "echo \"$* @$(pwd)\" >> \"$RCV_RECORD\"\n"
                             "cp \"$5\" \"$RCV_RECORD.dat\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  Outcome run(const std::string& program, const std::vector<std::string>& args,
              const std::string& keys, bool with_printer = true) {
    return shop_.run(program, args, keys,
                     {{"PATH", (with_printer ? standin_.path() + ":" : "") + "/usr/bin:/bin"},
                      {"RCV_RECORD", record()}});
  }
  std::string record() const { return standin_.path() + "/record"; }
  // What the stand-in recorded, one line a start; cleared.
  std::string printed() {
    std::string text = corvasel_test::fileExists(record()) ? corvasel_test::readFile(record()) : "";
    std::filesystem::remove(record());
    return text;
  }
  std::map<std::string, OrderLine> lines() {
    std::map<std::string, OrderLine> out;
    for (const auto& l : shop_.orderLines(kOrder)) out[l.line.controlKey()] = l.line;
    return out;
  }
  std::map<std::string, ItemRecord> items() {
    std::map<std::string, ItemRecord> out;
    for (const ItemRecord& r : shop_.items()) out[r.controlKey()] = r;
    return out;
  }

  Shop shop_;
  corvasel_test::TempDir standin_;
};

// Store 2 of an item: 10 on hand, 3 on order, 2 orders placed.
ItemRecord stocked(const std::string& control) {
  ItemRecord r = item(control);
  r.store(2).on_hand = 10;
  r.store(2).on_order = 3;
  r.store(2).orders_placed = 2;
  r.store(2).last_order_date = 20260101;
  return r;
}

TEST_F(ReceivingTest, EachLetterActsOnItsLinesAndTheirItems) {
  // One line of 5 for each status, each for its own item; and a line whose item is gone.
  const std::vector<std::pair<std::string, std::string>> statuses = {
      {"00001", ""},  {"00002", " "}, {"00003", "P"}, {"00004", "B"},
      {"00005", "?"}, {"00006", "D"}, {"00007", "X"}};
  struct Case {
    std::string letter;
    std::set<std::string> acted_on;  // control numbers of the lines the letter takes
  };
  const Case cases[] = {{"P", {"00001", "00002"}},
                        {"p", {"00001", "00002"}},
                        {"R", {"00003"}},
                        {"r", {"00003"}},
                        {"B", {"00004"}},
                        {"b", {"00004"}},
                        {"?", {"00005"}},
                        {"D", {"00006"}},
                        {"d", {"00006"}},
                        {"x", {}},
                        {"Zebra", {}}};
  for (const Case& c : cases) {
    std::vector<ItemRecord> master;
    std::vector<OrderLine> order;
    for (const auto& [control, status] : statuses) {
      master.push_back(stocked(control));
      order.push_back(line(control, 5, status));
    }
    order.push_back(line("00099", 5, ""));
    shop_.writeItems(master);
    std::filesystem::remove(shop_.path(kOrder.records));
    std::filesystem::remove(shop_.path(kOrder.index));
    shop_.writeOrder(kOrder, order);

    Outcome o = run("rcvorder", {c.letter, "2"}, "1001<Enter>");
    ASSERT_EQ(o.status, 0) << c.letter << o.err << o.screen;
    EXPECT_EQ(printed(), kPrinted + " @" + shop_.vendor() + "\n") << c.letter;
    const auto after = lines();
    const auto figures = items();
    EXPECT_EQ(after.at("00099").status.str(), "X") << c.letter;  // the item is gone
    for (const auto& [control, status] : statuses) {
      const std::string label = c.letter + " " + control + " [" + status + "]";
      ItemRecord expected = stocked(control);
      const bool acted = c.acted_on.count(control) > 0;
      if (!acted) {
        ASSERT_EQ(after.count(control), 1u) << label;
        EXPECT_EQ(after.at(control), line(control, 5, status)) << label;
      } else if (c.letter == "P" || c.letter == "p") {
        EXPECT_EQ(after.at(control).status.str(), "P") << label;
        expected.store(2).on_order = 8;
        expected.store(2).orders_placed = 3;
        expected.store(2).last_order_date = 20261220;
      } else {
        EXPECT_EQ(after.count(control), 0u) << label;
        expected.store(2).on_order = 0;  // 3 - 5, not below 0
        if (c.letter == "D" || c.letter == "d") {
          expected.store(2).orders_placed = 1;
        } else {
          expected.store(2).on_hand = 15;
        }
      }
      EXPECT_EQ(figures.at(control), expected) << label;
    }
  }
}

TEST_F(ReceivingTest, PostingTwiceChangesNothingMoreAndPrintsAgain) {
  shop_.writeItems({item("00012"), item("00034")});
  shop_.writeOrder(kOrder, {line("00012", 12, ""), line("00034", 2, "P")});
  ASSERT_EQ(run("rcvorder", {"P", "2"}, "1001<Enter>").status, 0);
  const std::string master = corvasel_test::readFile(shop_.path("datafile.dat"));
  const std::string order = corvasel_test::readFile(shop_.path(kOrder.records));
  ItemRecord posted = items().at("00012");
  EXPECT_EQ(posted.store(2).on_order, 12);
  EXPECT_EQ(posted.store(2).orders_placed, 1);
  EXPECT_EQ(posted.store(1), item("00012").store(1));
  // ordprint found the order as the run left it: the run was committed before it started.
  EXPECT_EQ(corvasel_test::readFile(record() + ".dat"), order);
  EXPECT_EQ(printed(), kPrinted + " @" + shop_.vendor() + "\n");

  Outcome again = run("rcvorder", {"P", "2"}, "1001<Enter>");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(corvasel_test::readFile(shop_.path("datafile.dat")), master);
  EXPECT_EQ(corvasel_test::readFile(shop_.path(kOrder.records)), order);
  EXPECT_EQ(printed(), kPrinted + " @" + shop_.vendor() + "\n");
}

TEST_F(ReceivingTest, TheLastLineReceivedRemovesTheOrder) {
  shop_.writeItems({item("00012", 3)});
  shop_.writeOrder(kOrder, {line("00012", 5, "P")});
  Outcome o = run("rcvorder", {"R", "2"}, "1001<Enter>x");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(shop_.exists(kOrder.records));
  EXPECT_FALSE(shop_.exists(kOrder.index));
  EXPECT_EQ(printed(), "");  // nothing left to print
  EXPECT_EQ(columns(rowsOf(o, 22).back(), 6, 72),
            "Processing for Purchase Order p1001#2 completed. Press any key...       ");
  const ItemRecord received = items().at("00012");
  EXPECT_EQ(received.store(2).on_order, 0);
  EXPECT_EQ(received.store(2).on_hand, 5);
}

TEST_F(ReceivingTest, AnEmptyIndexOverLiveLinesIsNotTakenForAFinishedOrder) {
  shop_.writeItems({item("00012", 3)});
  shop_.writeOrder(kOrder, {line("00012", 5, "P")});
  const std::string master = corvasel_test::readFile(shop_.path("datafile.dat"));
  const std::string order = corvasel_test::readFile(shop_.path(kOrder.records));
  corvasel_test::writeFile(shop_.path(kOrder.index), "");  // an empty index
  for (const char* program : {"rcvorder", "rcvitem"}) {
    Outcome o = run(program, {"R", "2"}, "1001<Enter>x");
    EXPECT_EQ(o.status, 1) << program;
    EXPECT_TRUE(o.shows("p1001#2.ndx: the index is empty")) << o.screen;
    EXPECT_EQ(corvasel_test::readFile(shop_.path(kOrder.records)), order) << program;
  }
  EXPECT_EQ(corvasel_test::readFile(shop_.path("datafile.dat")), master);
  // After the repair the order is received as usual.
  ASSERT_EQ(shop_.run("fixfiles", {}, "x").status, 0);
  ASSERT_EQ(run("rcvorder", {"R", "2"}, "1001<Enter>x").status, 0);
  EXPECT_FALSE(shop_.exists(kOrder.records));
  EXPECT_EQ(items().at("00012").store(2).on_hand, 5);
}

TEST_F(ReceivingTest, AnOrderCopiedWithoutItsIndexIsReceived) {
  shop_.writeItems({item("00012", 3), item("00034")});
  shop_.writeOrder(kOrder, {line("00034", 2, "B"), line("00012", 5, "P")});
  std::filesystem::remove(shop_.path(kOrder.index));
  ASSERT_EQ(run("rcvorder", {"R", "2"}, "1001<Enter>").status, 0);
  EXPECT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines().at("00034"), line("00034", 2, "B"));
  EXPECT_EQ(items().at("00012").store(2).on_hand, 5);
  EXPECT_EQ(printed(), kPrinted + " @" + shop_.vendor() + "\n");
}

TEST_F(ReceivingTest, RefusalsChangeNothing) {
  shop_.writeItems({item("00012", 3)});
  shop_.writeOrder(kOrder, {line("00012", 5, "P")});
  const std::string master = corvasel_test::readFile(shop_.path("datafile.dat"));
  const std::string order = corvasel_test::readFile(shop_.path(kOrder.records));
  for (const char* program : {"rcvorder", "rcvitem"}) {
    EXPECT_EQ(run(program, {}, "").status, 1) << program;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"R"}, {"R", "0"}, {"R", "6"}, {"R", "ALL"}, {"R", "-1"}}) {
      Outcome o = run(program, args, "<Enter>");
      EXPECT_EQ(o.status, 1) << program << " " << args.size();
      EXPECT_TRUE(o.shows("stores are 1 to 5")) << o.screen;
    }
    Outcome missing = run(program, {"R", "2"}, "9999<Enter>x");
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(columns(rowsOf(missing, 22).back(), 6, 63),
              "ERROR: Purchase Order: p9999#2 does not exist. Press any key...");
    EXPECT_FALSE(shop_.exists("p9999#2.dat"));
    EXPECT_FALSE(shop_.exists("p9999#2.ndx"));
  }
  std::filesystem::rename(shop_.path("datafile.dat"), shop_.path("saved.dat"));
  for (const char* program : {"rcvorder", "rcvitem"}) {
    Outcome no_master = run(program, {"R", "2"}, "1001<Enter>x");
    EXPECT_EQ(no_master.status, 0);
    EXPECT_TRUE(no_master.shows("ERROR: file DATAFILE.DAT not present")) << no_master.screen;
  }
  std::filesystem::rename(shop_.path("saved.dat"), shop_.path("datafile.dat"));
  EXPECT_EQ(corvasel_test::readFile(shop_.path("datafile.dat")), master);
  EXPECT_EQ(corvasel_test::readFile(shop_.path(kOrder.records)), order);
  EXPECT_EQ(printed(), "");
}

TEST_F(ReceivingTest, WithoutOrdprintThePostingStandsAndTheLaunchFailureIsShown) {
  shop_.writeItems({item("00012"), item("00034")});
  shop_.writeOrder(kOrder, {line("00012", 12, ""), line("00034", 2, "B")});
  Outcome o = run("rcvorder", {"P", "2"}, "1001<Enter>x", /*with_printer=*/false);
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("Can't Find Program")) << o.screen;
  EXPECT_TRUE(o.shows("Press any key to continue..."));
  EXPECT_EQ(lines().at("00012").status.str(), "P");
  EXPECT_EQ(items().at("00012").store(2).on_order, 12);
}

// Marks record n of the item master deleted behind its indexes' back, as in a master from
// elsewhere: the indexes still name it.
void deleteUnindexed(const Shop& shop, uint32_t n) {
  std::string bytes = corvasel_test::readFile(shop.path("datafile.dat"));
  bytes.replace(10 + (n - 1) * common::item_record::kSize, 2, "\xFF\xFF");
  corvasel_test::writeFile(shop.path("datafile.dat"), bytes);
}

// Two lines that name one item (an order from elsewhere may hold two lines of a control
// number): each line takes the item as the line before it left it, and both quantities land.
// The item is found beyond a deleted record its index entries name first.
TEST_F(ReceivingTest, TwoLinesOfOneItemEachTakeItAsTheLineBeforeLeftIt) {
  struct Case {
    std::string letter, status;
    uint16_t on_order, on_hand, orders_placed;
    int32_t last_order_date;
  };
  // Store 2 holds 10, 3 on order, 2 orders placed; lines of 2 and 5.
  for (const Case& c : {Case{"P", "", 10, 10, 4, 20261220}, Case{"R", "P", 0, 17, 2, 20260101},
                        Case{"D", "D", 0, 10, 0, 20260101}}) {
    SCOPED_TRACE(c.letter);
    ItemRecord stale = stocked("00011");
    stale.description.set("Stale copy");
    shop_.writeItems({stale, stocked("00011"), stocked("00012")});
    deleteUnindexed(shop_, 1);
    for (const std::string& name : {kOrder.records, kOrder.index}) {
      std::filesystem::remove(shop_.path(name));
    }
    shop_.writeOrder(
        kOrder, {line("00011", 2, c.status), line("00012", 1, "B"), line("00011", 5, c.status)});
    Outcome o = run("rcvorder", {c.letter, "2"}, "1001<Enter>");
    ASSERT_EQ(o.status, 0) << o.err << o.screen;
    const std::vector<ItemRecord> figures = shop_.items();
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_TRUE(figures[0].deleted());
    ItemRecord expected = stocked("00011");
    expected.store(2).on_order = c.on_order;
    expected.store(2).on_hand = c.on_hand;
    expected.store(2).orders_placed = c.orders_placed;
    expected.store(2).last_order_date = c.last_order_date;
    EXPECT_EQ(figures[1], expected);
    EXPECT_EQ(figures[2], stocked("00012"));
    const auto left = shop_.orderLines(kOrder);
    EXPECT_EQ(left.size(), c.letter == "P" ? 3u : 1u);
    EXPECT_EQ(printed(), kPrinted + " @" + shop_.vendor() + "\n");
  }
}

// An order longer than the lines read together at a time: the two lines of one item on either
// side of the window's end each take the item as the line before left it; every line is
// received.
TEST_F(ReceivingTest, AnOrderLongerThanAWindowOfLinesIsReceivedWhole) {
  const size_t before = receiving::OrderWalk::kWindowLines - 1;
  std::vector<ItemRecord> master;
  std::vector<OrderLine> order;
  for (size_t i = 0; i < before; ++i) {
    char control[6];
    std::snprintf(control, sizeof control, "%05zu", i + 1);
    master.push_back(stocked(control));
    order.push_back(line(control, 1, "P"));
  }
  master.push_back(stocked("99000"));
  order.push_back(line("99000", 2, "P"));  // the last line of the first window
  order.push_back(line("99000", 5, "P"));  // the first of the next
  shop_.writeItems(master);
  shop_.writeOrder(kOrder, order);
  Outcome o = run("rcvorder", {"R", "2"}, "1001<Enter>x");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(shop_.exists(kOrder.records));
  const auto figures = items();
  ItemRecord expected = stocked("99000");
  expected.store(2).on_order = 0;
  expected.store(2).on_hand = 17;
  EXPECT_EQ(figures.at("99000"), expected);
  for (const size_t i : {size_t{0}, before / 2, before - 1}) {  // the first, one between, the last
    const std::string control = master[i].controlKey();
    ASSERT_EQ(figures.count(control), 1u) << control;
    EXPECT_EQ(figures.at(control).store(2).on_hand, 11) << control;
  }
}

// rcvitem.

TEST_F(ReceivingTest, NotCurrentLinesAreReceivedByStockNumberAfterConfirmation) {
  ItemRecord first = stocked("00021"), second = stocked("00022"), other = stocked("00023");
  first.stock_number.set("SHARED");
  second.stock_number.set("SHARED");
  second.store(2).on_order = 1;
  shop_.writeItems({first, second, other});
  OrderLine shared = line("00011", 4, "X");  // its old item is gone
  shared.stock_number.set("SHARED");
  shared.description.set("Old shared");
  OrderLine declined = line("00012", 6, "X");
  declined.stock_number.set("SHARED");
  OrderLine posted = line("00013", 7, "P");  // not X: never offered
  posted.stock_number.set("S00023");
  shop_.writeOrder(kOrder, {shared, declined, posted});
  // Line 1: N to the first item, a wrong key, then y to the second. Line 2: N, N.
  Outcome o = run("rcvitem", {"X", "2"},
                  "1001<Enter>"
                  "Nzy"
                  "NN");
  ASSERT_EQ(o.status, 0) << o.err << o.screen;
  const std::vector<std::string> top = rowsOf(o, 0);
  const std::vector<std::string> on_order = rowsOf(o, 4);
  // The first snapshot after the order number offers the first SHARED item for line 1.
  ASSERT_GE(top.size(), 10u);
  EXPECT_EQ(top[5], "  [X]  Item found by Stock Number: SHARED" + std::string(39, ' '));
  EXPECT_EQ(rowsOf(o, 2)[5].substr(0, 43), "        Master File Description: Item 00021");
  EXPECT_EQ(rowsOf(o, 3)[5].substr(0, 43), "Purchase Order File Description: Old shared");
  EXPECT_EQ(on_order[5].substr(0, 31), "Master File On Order amount = 3");
  EXPECT_EQ(rowsOf(o, 5)[5].substr(0, 36), "Purchase Order amount       =      4");
  EXPECT_EQ(rowsOf(o, 8)[5].substr(0, 44), "Is this the correct item to receive? Y/N [ ]");
  EXPECT_EQ(on_order[6].substr(0, 31), "Master File On Order amount = 1");  // the second item
  EXPECT_EQ(printed(), kPrinted + " @" + shop_.vendor() + "\n");

  const auto after = lines();
  EXPECT_EQ(after.count("00011"), 0u);
  EXPECT_EQ(after.at("00012"), declined);
  EXPECT_EQ(after.at("00013"), posted);
  const auto figures = items();
  EXPECT_EQ(figures.at("00021"), first);
  ItemRecord received = second;
  received.store(2).on_order = 0;  // 1 - 4, not below 0
  received.store(2).on_hand = 14;
  EXPECT_EQ(figures.at("00022"), received);
  EXPECT_EQ(figures.at("00023"), other);
}

// Two not-current lines of one stock number, both accepted for one item: the second is offered
// the item as the first left it, and both quantities land. The item is found beyond a deleted
// record its stock index entry names first.
TEST_F(ReceivingTest, TwoNotCurrentLinesReceivedIntoOneItemEachSeeTheOtherOnesReceipt) {
  ItemRecord stale = stocked("00021");
  stale.description.set("Stale copy");
  shop_.writeItems({stale, stocked("00021"), stocked("00022")});
  deleteUnindexed(shop_, 1);
  OrderLine first = line("00011", 2, "X"), second = line("00012", 5, "X");
  first.stock_number.set("S00021");
  second.stock_number.set("S00021");
  shop_.writeOrder(kOrder, {first, second});
  Outcome o = run("rcvitem", {"X", "2"}, "1001<Enter>yYx");
  ASSERT_EQ(o.status, 0) << o.err << o.screen;
  const std::vector<std::string> on_order = rowsOf(o, 4);
  ASSERT_GE(on_order.size(), 7u);
  EXPECT_EQ(rowsOf(o, 2)[5].substr(0, 43), "        Master File Description: Item 00021");
  EXPECT_EQ(on_order[5].substr(0, 31), "Master File On Order amount = 3");
  EXPECT_EQ(on_order[6].substr(0, 32), "Master File On Order amount = 1 ");  // 3 - 2
  EXPECT_TRUE(o.shows("Processing for Purchase Order p1001#2 completed. Press any key..."));
  const std::vector<ItemRecord> figures = shop_.items();
  ASSERT_EQ(figures.size(), 3u);
  ItemRecord expected = stocked("00021");
  expected.store(2).on_order = 0;  // 1 - 5, not below 0
  expected.store(2).on_hand = 17;
  EXPECT_EQ(figures[1], expected);
  EXPECT_EQ(figures[2], stocked("00022"));
}

// Escape at the question ends the run as its last line would: the lines received before it are
// kept, the line asked about and those after it stay as they were, the rest of the order prints.
TEST_F(ReceivingTest, EscapeAtTheQuestionEndsTheRunWithTheLineUntouched) {
  ItemRecord first = stocked("00021"), second = stocked("00022");
  OrderLine taken = line("00011", 4, "X");
  taken.stock_number.set("S00021");
  OrderLine asked = line("00012", 6, "X");
  asked.stock_number.set("S00022");
  OrderLine after = line("00013", 2, "X");
  after.stock_number.set("S00021");
  struct Case {
    const char* keys;
    bool first_received;
  };
  for (const Case& c : {Case{"1001<Enter>y<Esc>", true}, Case{"1001<Enter><Esc>", false},
                        Case{"1001<Enter>zN<Esc>", false}}) {
    SCOPED_TRACE(c.keys);
    shop_.writeItems({first, second});
    for (const std::string& name : {kOrder.records, kOrder.index}) {
      std::filesystem::remove(shop_.path(name));
    }
    shop_.writeOrder(kOrder, {taken, asked, after});
    Outcome o = run("rcvitem", {"X", "2"}, c.keys);
    ASSERT_EQ(o.status, 0) << o.err << o.screen;
    const auto now = lines();
    EXPECT_EQ(now.count("00011"), c.first_received ? 0u : 1u);
    EXPECT_EQ(now.at("00012"), asked);
    EXPECT_EQ(now.at("00013"), after);
    ItemRecord expected = first;
    if (c.first_received) {
      expected.store(2).on_hand += 4;
      expected.store(2).on_order = 0;
    }
    EXPECT_EQ(items().at("00021"), expected);
    EXPECT_EQ(items().at("00022"), second);
    EXPECT_EQ(printed(), kPrinted + " @" + shop_.vendor() + "\n");  // what is left prints
  }
}

TEST_F(ReceivingTest, ReceivingTheLastNotCurrentLineRemovesTheOrder) {
  shop_.writeItems({stocked("00021")});
  OrderLine gone = line("00011", 4, "X");
  gone.stock_number.set("S00021");
  shop_.writeOrder(kOrder, {gone});
  Outcome o = run("rcvitem", {"X", "2"}, "1001<Enter>Yx");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(shop_.exists(kOrder.records));
  EXPECT_FALSE(shop_.exists(kOrder.index));
  EXPECT_TRUE(o.shows("Processing for Purchase Order p1001#2 completed. Press any key..."));
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(items().at("00021").store(2).on_hand, 14);
}

}  // namespace
}  // namespace order_test
