// tillpost end to end: the posting of a store's sales into the item master with its report, the
// edit list, pages, the refusals, a lost sales index or item master index, a printer that
// cannot be written, and postings killed at random instants.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "tests/sales/sales_fixture.h"

namespace sales_test {
namespace {

using corvasel_test::Outcome;

const std::string kDate = "Sunday, December 20, 2026     ";  // CORVASEL_TODAY of the harness
const std::string kTitle2 = "        Store 2";               // the title setup gives, "%15s"
const std::string kPostingHead =
    "\r" + kDate + " SALES POSTING REPORT: " + kTitle2 + "   Page 1" +
    "\r\nControl  D e s c r i p t i o n        Stock#         Retail  Units        Sales"
    "\r\n=======  =====================        ======         ======  =====        =====";
const std::string kEditHead =
    "\r" + kDate + " SALES EDITING REPORT: " + kTitle2 + "   Page 1" +
    "\r\nControl  D e s c r i p t i o n      Stock#      Prev    New   Units       Sales"
    "\r\n=======  =====================      ======     OnHand OnHand   Sold       =====";

std::string totalLine(const std::string& amount16) {
  return "\r\n" + std::string(49, ' ') + "TOTAL SALES ==" + amount16 + "\r\n\f";
}

std::string pad(const std::string& text, size_t width) {
  return text + std::string(width - text.size(), ' ');
}

class TillpostTest : public ::testing::Test {
 protected:
  // Store 2. Item 1: the sale of 3 with 2 on hand. Item 2: a return of 2. Item 3: its retail
  // price went from 1.00 to 2.50 after the line was keyed. Item 4: units left blank. Line 5:
  // an item the item master does not hold.
  void SetUp() override {
    common::ItemRecord a = stockedItem("00001", "A-1", 150, 2, 2);
    a.store(2).period_sales = 4;
    a.store(2).ytd_sold = 10;
    a.current_sales = 10000;
    a.ytd_sales = 20000;
    a.unused = {0x12, 0x34};
    a.store(3).on_hand = 9;
    common::ItemRecord b = stockedItem("00002", "B-2", 200, 2, 5);
    b.store(2).period_sales = 1;
    b.store(2).ytd_sold = 1;
    common::ItemRecord c = stockedItem("00003", "C-3", 100, 2, 10);
    common::ItemRecord d = stockedItem("00004", "D-4", 300, 2, 6);
    d.store(2).period_sales = 2;
    common::ItemRecord e = stockedItem("00099", "E-99", 500, 2, 1);
    items_ = {a, b, c, d};
    lines_ = {saleOf(a, 2, 3), saleOf(b, 2, -2), saleOf(c, 2, 4), saleOf(d, 2, 0), saleOf(e, 2, 1)};
    common::clearCount(&lines_[3].units_sold);
    items_[2].retail_price = 250;
    shop_.writeItems(items_);
    // Keyed in an order other than the control numbers: the index gives the order.
    shop_.writeSales(2, {lines_[2], lines_[0], lines_[4], lines_[3], lines_[1]});
  }
  std::string itemMaster() const { return corvasel_test::readFile(shop_.file("datafile.dat")); }
  std::string salesRecords() const { return corvasel_test::readFile(shop_.file("SLTRX#2.dat")); }

  Shop shop_;
  std::vector<common::ItemRecord> items_;
  std::vector<common::SalesLine> lines_;
};

TEST_F(TillpostTest, PostingChangesTheItemsPrintsTheReportAndRemovesTheSalesFiles) {
  Outcome o = shop_.run("tillpost", {"2", "P"});
  ASSERT_EQ(o.status, 0) << o.err << o.screen;
  EXPECT_EQ(o.line(22).substr(0, 31), " PRINTING Report for Store: # 2") << o.screen;

  std::vector<common::ItemRecord> expected = items_;
  common::StoreBlock& a = expected[0].store(2);
  a.on_hand = 0;
  a.period_sales = 7;
  a.ytd_sold = 13;
  a.current_sales = 1050;
  a.ytd_sales = 1950;
  expected[0].current_sales += 450;
  expected[0].ytd_sales += 450;
  common::StoreBlock& b = expected[1].store(2);  // the return: not below 0
  b.on_hand = 7;
  b.period_sales = 0;
  b.ytd_sold = 0;
  expected[1].current_sales = expected[1].ytd_sales = -400;
  common::StoreBlock& c = expected[2].store(2);  // posted at the new price
  c.on_hand = 6;
  c.period_sales = c.ytd_sold = 4;
  c.current_sales = c.ytd_sales = 1000;
  expected[2].current_sales = expected[2].ytd_sales = 1000;
  common::StoreBlock& d = expected[3].store(2);  // 0 units, money figures recomputed
  d.current_sales = 600;
  EXPECT_EQ(shop_.items(), expected);
  EXPECT_FALSE(shop_.hasSalesFiles(2));
  EXPECT_FALSE(corvasel_test::journalToRecover(shop_.file(storage::kJournalName)));

  // Priced at the stored unit price: item 3 at 1.00, and the line without an item counted.
  const std::string printed = shop_.printed();
  const std::string expected_report =
      kPostingHead + "\r\n00001 " + pad("Item 00001", 29) + "         A-1" +
      "        1.50      3         4.50" + "\r\n00002 " + pad("Item 00002", 29) + "         B-2" +
      "        2.00     -2        -4.00" + "\r\n00003 " + pad("Item 00003", 29) + "         C-3" +
      "        1.00      4         4.00" + "\r\n00004 " + pad("Item 00004", 29) + "         D-4" +
      "        3.00      0         0.00" + "\r\n00099 " + pad("Item 00099", 29) + "        E-99" +
      "        5.00      1         5.00" + totalLine("            9.50");
  EXPECT_EQ(printed, expected_report);

  // Posted once: a second posting finds nothing and prints nothing.
  o = shop_.run("tillpost", {"2", "P"}, "x");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.line(22), "  " + pad("      No sales data for this store. Press any key...", 78));
  EXPECT_EQ(shop_.printed(), expected_report);
  EXPECT_EQ(shop_.items(), expected);
}

TEST_F(TillpostTest, EveryModeButCapitalPPrintsTheEditListAndChangesNoFile) {
  const std::string items = itemMaster(), sales = salesRecords();
  const std::string index = corvasel_test::readFile(shop_.file("SLTRX#2.ndx"));
  const std::vector<std::vector<std::string>> modes = {{"2", "E"}, {"2", "p"}, {"2", "X"}, {"2"}};
  for (const auto& args : modes) {
    SCOPED_TRACE(args.size() == 2 ? args[1] : "no mode");
    std::remove(shop_.file("printer.out").c_str());
    Outcome o = shop_.run("tillpost", args);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(itemMaster(), items);
    EXPECT_EQ(salesRecords(), sales);
    EXPECT_EQ(corvasel_test::readFile(shop_.file("SLTRX#2.ndx")), index);
    const std::string printed = shop_.printed();
    EXPECT_EQ(printed.substr(0, kEditHead.size()), kEditHead);
    // The figures as stored in the line: previous, new, units; the blank units of item 4.
    EXPECT_NE(printed.find("\r\n00001 " + pad("Item 00001", 29) + "         A-1" +
                           "     2     -1      3        4.50"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("         D-4     6      6" + std::string(7, ' ') + "        0.00"),
              std::string::npos)
        << printed;
    const std::string total = totalLine("            9.50");
    EXPECT_EQ(printed.substr(printed.size() - total.size()), total);
  }
}

TEST_F(TillpostTest, APageHoldsSixtyLinesAndTheNextStartsWithAFormFeed) {
  for (int count : {60, 61, 121}) {
    SCOPED_TRACE(count);
    std::vector<common::SalesLine> lines;
    for (int i = 1; i <= count; ++i) {
      lines.push_back(saleOf(stockedItem(controlNumber(i), "S", 100), 1, 1));
    }
    shop_.writeSales(1, lines);
    std::remove(shop_.file("printer.out").c_str());
    ASSERT_EQ(shop_.run("tillpost", {"1", "E"}).status, 0);
    const std::string printed = shop_.printed();
    const int pages = (count + 59) / 60;
    EXPECT_EQ(printed.rfind("\r", 0), 0u) << "no form feed before the first page";
    int breaks = 0;
    for (size_t at = printed.find("\r\n\f\r" + kDate); at != std::string::npos;
         at = printed.find("\r\n\f\r" + kDate, at + 1)) {
      ++breaks;
    }
    EXPECT_EQ(breaks, pages - 1);
    EXPECT_NE(printed.find("   Page " + std::to_string(pages) + "\r\n"), std::string::npos);
    EXPECT_EQ(printed.find("   Page " + std::to_string(pages + 1)), std::string::npos);
    // Form feeds: one per page break and the last one of the total line.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), pages);
    // The 60th line closes page 1: the break comes right after it.
    const size_t sixtieth = printed.find("\r\n00060 ");
    const size_t line61 = printed.find("\r\n00061 ");
    if (count > 60) {
      EXPECT_NE(printed.substr(sixtieth, line61 - sixtieth).find("\r\n\f"), std::string::npos);
    }
  }
}

TEST_F(TillpostTest, RefusalsLeaveEveryFileAsItWas) {
  const std::string items = itemMaster(), sales = salesRecords();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* shown;  // nullptr: nothing
  };
  const Case cases[] = {
      {"no arguments", {}, 1, nullptr},
      {"store 0", {"0", "P"}, 0, "The store must be a number from 1 to 5"},
      {"store 6", {"6", "P"}, 0, "The store must be a number from 1 to 5"},
      {"store of letters", {"A", "E"}, 0, "The store must be a number from 1 to 5"},
      {"a path for a store", {"2/../../x", "P"}, 0, "The store must be a number from 1 to 5"},
      {"an empty store", {"", "P"}, 0, "The store must be a number from 1 to 5"},
      {"no sales file", {"3", "P"}, 0, "No sales data for this store. Press any key..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = shop_.run("tillpost", c.args, "x");
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.shown) {
      EXPECT_TRUE(o.shows(c.shown)) << o.screen;
    } else {
      EXPECT_EQ(o.screen.find_first_not_of(" \n"), std::string::npos) << o.screen;
    }
    EXPECT_EQ(shop_.printed(), "");
    EXPECT_EQ(itemMaster(), items);
    EXPECT_EQ(salesRecords(), sales);
    for (int store : {1, 3, 4, 5}) EXPECT_FALSE(shop_.hasSalesFiles(store));
  }

  // The edit list of a store without sales prints the total line alone and makes no file.
  Outcome o = shop_.run("tillpost", {"3", "E"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(shop_.printed(), totalLine("            0.00"));
  EXPECT_FALSE(shop_.hasSalesFiles(3));
}

TEST_F(TillpostTest, MissingTitlesOrItemMasterStopTheProgramAndKeepTheSales) {
  const std::string sales = salesRecords();
  const std::string titles = corvasel_test::readFile(shop_.file("../titles.nfo"));
  std::remove(shop_.file("../titles.nfo").c_str());
  Outcome o = shop_.run("tillpost", {"2", "P"}, "x");
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("Missing file TITLES.NFO")) << o.screen;
  EXPECT_FALSE(corvasel_test::fileExists(shop_.file("../titles.nfo")));
  corvasel_test::writeFile(shop_.file("../titles.nfo"), titles);

  for (const char* name : {"datafile.dat", "datafile.ndx", "datafile.stx"}) {
    std::remove(shop_.file(name).c_str());
  }
  o = shop_.run("tillpost", {"2", "P"}, "x");
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.shows("ERROR: file DATAFILE.DAT not present")) << o.screen;
  EXPECT_EQ(salesRecords(), sales);
  EXPECT_EQ(shop_.printed(), "");
  EXPECT_FALSE(corvasel_test::fileExists(shop_.file("datafile.ndx")));
}

// Without its index every line would go unposted and then be removed with the file.
TEST_F(TillpostTest, ALostSalesIndexIsMadeAnewAndEveryLinePosts) {
  std::remove(shop_.file("SLTRX#2.ndx").c_str());
  const std::string items = itemMaster();
  Outcome o = shop_.run("tillpost", {"2", "E"});
  ASSERT_EQ(o.status, 0);
  EXPECT_NE(shop_.printed().find("\r\n00099 "), std::string::npos) << "every line listed";
  EXPECT_FALSE(corvasel_test::fileExists(shop_.file("SLTRX#2.ndx"))) << "the edit list writes none";
  EXPECT_EQ(itemMaster(), items);

  ASSERT_EQ(shop_.run("tillpost", {"2", "P"}).status, 0);
  const std::vector<common::ItemRecord> after = shop_.items();
  EXPECT_EQ(after[0].store(2).period_sales, 7);
  EXPECT_EQ(after[2].store(2).period_sales, 4);
  EXPECT_FALSE(shop_.hasSalesFiles(2));
}

// Another program holding the vendor directory (here this test, inside a unit of work): the
// posting ends with the suite's busy message before anything is read or written, and goes
// through once the directory is free. The entry does not start either.
TEST_F(TillpostTest, ADirectoryHeldByAnotherProgramIsToldAndLeftAlone) {
  const std::string items = itemMaster(), sales = salesRecords();
  platform::Status status;
  auto holder = storage::DataDirectory::open(shop_.vendor(), &status);
  ASSERT_TRUE(holder) << status.message;
  ASSERT_TRUE(holder->begin());
  for (const char* program : {"tillpost", "tillin"}) {
    SCOPED_TRACE(program);
    Outcome o = corvasel_test::runProgram({.program = program,
                                           .args = {"2", "P"},
                                           .keys = "x",
                                           .cwd = shop_.vendor(),
                                           .env = {{"CORVASEL_LOCK_WAIT_MS", "200"}}});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_TRUE(o.shows(storage::kDirectoryBusyMessage)) << o.screen;
    EXPECT_EQ(shop_.printed(), "");
    EXPECT_EQ(itemMaster(), items);
    EXPECT_EQ(salesRecords(), sales);
  }
  holder->rollback();
  ASSERT_EQ(shop_.run("tillpost", {"2", "P"}).status, 0);
  EXPECT_FALSE(shop_.hasSalesFiles(2));
}

// Lines are never deleted: one whose unit price begins with the bytes of the deletion mark
// (655.35 is FFh FFh 00h 00h) is still a line, for the repair and for the posting alike.
TEST_F(TillpostTest, SalesCopiedWithoutTheirIndexPostAfterTheRepairWhateverTheirPrice) {
  common::SalesLine odd = lines_[0];
  odd.unit_price = 65535;
  shop_.writeSales(2, {odd, lines_[1]});
  std::remove(shop_.file("SLTRX#2.ndx").c_str());
  Outcome repair = shop_.run("fixfiles", {});
  ASSERT_EQ(repair.status, 0) << repair.out << repair.screen;
  EXPECT_EQ(corvasel_test::readIndex(shop_.file("SLTRX#2.ndx"), 5),
            (corvasel_test::IndexEntries{{"00001", 1}, {"00002", 2}}));
  ASSERT_EQ(shop_.run("tillpost", {"2", "P"}).status, 0);
  EXPECT_EQ(shop_.items()[0].store(2).period_sales, 7);
  EXPECT_EQ(shop_.items()[1].store(2).on_hand, 7);
  EXPECT_NE(shop_.printed().find("      655.35      3      1966.05"), std::string::npos)
      << shop_.printed();
}

// An item master index lost and made anew empty would find no item: nothing posted, the lines
// then removed. The posting refuses instead.
TEST_F(TillpostTest, AnEmptyItemMasterIndexIsRefusedNamingTheRepair) {
  const std::string items = itemMaster(), sales = salesRecords();
  std::remove(shop_.file("datafile.ndx").c_str());
  Outcome o = shop_.run("tillpost", {"2", "P"}, "x");
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("datafile.ndx: the index is missing")) << o.screen;
  EXPECT_TRUE(o.shows("run REPAIR (Maint menu; fixfiles)")) << o.screen;
  EXPECT_TRUE(o.shows("Nothing was posted; the sales data are kept."));
  EXPECT_EQ(itemMaster(), items);
  EXPECT_EQ(salesRecords(), sales);
  EXPECT_FALSE(corvasel_test::fileExists(shop_.file("datafile.ndx")));
}

TEST_F(TillpostTest, AReportThatCannotBePrintedPostsNothing) {
  const std::string items = itemMaster(), sales = salesRecords();
  Outcome o = corvasel_test::runProgram(
      {.program = "tillpost",
       .args = {"2", "P"},
       .keys = "x",
       .cwd = shop_.vendor(),
       .env = {{"CORVASEL_PRINTER", shop_.file("no-such-folder/printer.out")}}});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("The report could not be printed.")) << o.screen;
  EXPECT_TRUE(o.shows("Nothing was posted; the sales data are kept."));
  EXPECT_EQ(itemMaster(), items);
  EXPECT_EQ(salesRecords(), sales);
}

// The items are posted in the order of the item master's file, whatever the order of their
// control numbers; two lines of one item (a file whose index was made anew from lines keyed
// twice) post in the order of the index, each seeing what the one before left: here a sale of 5
// with 2 on hand (none left), then a return of 3.
TEST_F(TillpostTest, ItemsPostInAnyFileOrderAndTwoLinesOfOneItemInTheirOrder) {
  std::vector<common::ItemRecord> items = {items_[3], items_[1], items_[2], items_[0]};
  items[0].store(2).on_hand = 2;  // 00004
  shop_.writeItems(items);
  common::SalesLine sale = saleOf(items[0], 2, 5), refund = saleOf(items[0], 2, -3);
  shop_.writeSales(2, {sale, lines_[1], lines_[0]});
  std::string records = salesRecords();
  const uint32_t count = 4;
  common::SalesLineBytes bytes;
  common::encodeSalesLine(refund, bytes.data());
  records.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (int b = 0; b < 4; ++b) records[4 + b] = static_cast<char>(((count + 1) >> (8 * b)) & 0xFF);
  corvasel_test::writeFile(shop_.file("SLTRX#2.dat"), records);
  std::remove(shop_.file("SLTRX#2.ndx").c_str());

  Outcome o = shop_.run("tillpost", {"2", "P"});
  ASSERT_EQ(o.status, 0) << o.err << o.screen;
  const std::vector<common::ItemRecord> after = shop_.items();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0].control_number.str(), "00004");
  EXPECT_EQ(after[0].store(2).on_hand, 3);
  EXPECT_EQ(after[0].store(2).period_sales, 2 + 5 - 3);
  EXPECT_EQ(after[0].store(2).current_sales, 4 * 300);
  EXPECT_EQ(after[1].store(2).on_hand, 7);  // 00002, its return
  EXPECT_EQ(after[2], items[2]);            // 00003 had no line
  EXPECT_EQ(after[3].store(2).on_hand, 0);  // 00001, its sale
  EXPECT_EQ(after[3].store(2).period_sales, 7);
  const std::string printed = shop_.printed();
  const size_t first = printed.find("\r\n00001 "), second = printed.find("\r\n00002 "),
               sold = printed.find("      5        15.00"), returned = printed.find("     -3        -9.00");
  EXPECT_TRUE(first < second && second < sold && sold < returned) << printed;
}

}  // namespace
}  // namespace sales_test
