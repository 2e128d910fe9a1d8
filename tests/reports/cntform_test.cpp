// cntform end to end: the counting form compared whole for a store with stock figures in either
// order, a store with none (the summary page alone), pages of 59 items, the arguments and their
// messages, and an item master that cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reports/report_fixture.h"

namespace report_test {
namespace {

using corvasel_test::Outcome;

// The title arrives already right-aligned to 15 characters, so "%15s" leaves it unchanged. The
// date is a literal: the comparison holds only if the program takes that day as today. No line end
// closes the text, because each item row brings its own "\r\n" in front.
std::string header(const std::string& title, int page) {
  char first[120];
  std::snprintf(first, sizeof first,
                "\rSunday, December 20, 2026            COUNTING FORM LISTING: %15s    Page %d",
                title.c_str(), page);
  return first + std::string(
                     "\r\nControl   D e s c r i p t i o n     Stock#    Retail Price Count OnHnd "
                     "MinSk/MaxSk OnOrd Rk  Vendor Name"
                     "\r\n=======   =====================     ======    ============ ===== ===== "
                     "===== ===== ===== ==  ===========");
}

// The summary page: the title as printed ("%15s") and the eleven amounts.
std::string summary(const std::string& title, const std::vector<std::string>& amounts) {
  // The amounts are taken by position in printing order, cost before retail, with purchase orders
  // last at a[10]. No index is checked, so a caller has to pass eleven texts, each already 16
  // wide.
  const std::vector<std::string>& a = amounts;
  return "\r\n\f  Sunday, December 20, 2026                    SUMMARY PAGE TOTALS:" + title +
         " \r\n\n"
         "    Current Sales - Cost       = " +
         a[0] + "     Cost of Year to Date Sales    = " + a[1] + "\r\n" +
         "    Current Sales - Retail     = " + a[2] +
         "     Retail  Year to Date Sales    = " + a[3] + "\r\n\n" +
         "    Inventory on Hand - Cost   = " + a[4] +
         "        Inventory on Hand - Retail = " + a[5] + "\r\n\n" +
         "    Minimum Inventory - Cost   = " + a[6] + "\r\n" +
         "    Minimum Inventory - Retail = " + a[7] + "\r\n\n" +
         "    Maximum Inventory - Cost   = " + a[8] + "\r\n" +
         "    Maximum Inventory - Retail = " + a[9] + "\r\n\n" +
         "Open Purchase Orders at Cost   = " + a[10] + "\r\r\n\f";
}

// Right-aligns an amount: "0.00" gets 12 blanks in front. A text longer than 16 would wrap the
// unsigned subtraction and make the string constructor throw.
std::string money16(const std::string& text) { return std::string(16 - text.size(), ' ') + text; }

std::vector<std::string> zeros() { return std::vector<std::string>(11, money16("0.00")); }

// GoogleTest builds a new fixture for each test, so a test may rewrite or remove the shop's files
// without affecting another.
class CntformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shop_.writeTitles({"Main Street", "Riverside"});  // a short file: stores 1 and 2
    shop_.writeItems(threeItems());
  }
  Shop shop_;
};

TEST_F(CntformTest, ListsTheItemsWithStockFiguresInTheStoreAndItsSummary) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // The amounts are units times price. In store 1 the hammer costs 9.67 and sells at 18.49: 28
  // sold in the period give 270.76 and 517.72, and 4 on hand give 38.68 and 73.96. In store 2 the
  // hose gives 1 x 5.00 for the year at retail although its stored ytd_sales is 0, so that figure
  // has to come from the units.
  const Case cases[] = {
      {{"1", "C"},
       header("    Main Street", 1) +
           "\r\n00001 Claw Hammer                          HW-1      18.49 [   ]     4     2/   10"
           "     3  A   ACME TOOLS" +
           summary("    Main Street",
                   {money16("270.76"), money16("1,992.02"), money16("517.72"), money16("3,808.94"),
                    money16("38.68"), money16("73.96"), money16("19.34"), money16("36.98"),
                    money16("96.70"), money16("184.90"), money16("29.01")})},
      {{"2", "s"},
       header("      Riverside", 1) +
           "\r\n00003 Hose                                 GD-3       5.00 [   ]     7     0/    0"
           "     0       NORTHWIND" +
           summary("      Riverside",
                   {money16("0.00"), money16("2.50"), money16("0.00"), money16("5.00"),
                    money16("17.50"), money16("35.00"), money16("0.00"), money16("0.00"),
                    money16("0.00"), money16("0.00"), money16("0.00")})},
      // Period sales alone do not list an item, and add nothing to any total; the store has no
      // title in the short file.
      {{"3", "C"}, summary(std::string(15, ' '), zeros())},
      // An order letter other than C or S: the summary page alone.
      {{"1", "X"}, summary("    Main Street", zeros())},
  };
  for (const Case& c : cases) {
    // run() deletes the previous printer output first, so each comparison sees only this case's
    // report.
    const Outcome o = shop_.run("cntform", c.args);
    EXPECT_EQ(o.status, 0) << c.args[0] << o.err;
    EXPECT_EQ(visible(shop_.printed()), visible(c.expected)) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(o.screen.find_first_not_of(" \n"), std::string::npos) << o.screen;
  }
}

TEST_F(CntformTest, The60thListedItemStartsPage2) {
  std::vector<common::ItemRecord> items = numberedItems(60);
  // One unit on order is enough to list an item, so all 60 qualify, one more than a page holds.
  for (common::ItemRecord& r : items) r.store(4).on_order = 1;
  shop_.writeItems(items);
  shop_.writeTitles({"A", "B", "C", "Fourth"});
  ASSERT_EQ(shop_.run("cntform", {"4", "S"}).status, 0);
  const std::string printed = shop_.printed();
  const std::string page2 = "\r\n\f" + header("         Fourth", 2);
  const size_t at = printed.find(page2);
  ASSERT_NE(at, std::string::npos) << visible(printed);
  EXPECT_EQ(printed.compare(0, header("         Fourth", 1).size(), header("         Fourth", 1)),
            0);
  // Searching backwards from the page break finds the last row of page 1, which has to be item
  // 00059.
  EXPECT_EQ(printed.rfind("\r\n0", at), printed.find("\r\n00059 "));
  EXPECT_EQ(printed.compare(at + page2.size(), 8, "\r\n00060 "), 0);
  EXPECT_EQ(printed.find("\f"), at + 2);  // no form feed before page 1
  // The summary page has no page number, so "Page 3" could only come from another listing page.
  EXPECT_EQ(printed.find("Page 3"), std::string::npos);
}

TEST_F(CntformTest, ArgumentsAndTheirMessages) {
  struct Case {
    std::vector<std::string> args;
    bool titles;
    const char* shown;  // nullptr: nothing at all
  };
  // The cases without titles have to stay last: the file is removed for them and not written
  // again.
  const Case cases[] = {
      {{}, true, nullptr},
      // A store without an order letter: the letter is not read.
      {{"1"}, true, "Usage: cntform [store 1 thru 5] [C or S] "},
      {{"0", "C"}, true, "invalid store code -- use [store number 1 thru  5]"},
      {{"6", "S"}, true, "invalid store code -- use [store number 1 thru  5]"},
      {{"ALL", "S"}, true, "invalid store code -- use [store number 1 thru  5]"},
      // The titles file is tested before the store number.
      {{"1", "C"}, false, "Missing file TITLES.NFO"},
      {{"6", "C"}, false, "Missing file TITLES.NFO"},
  };
  for (const Case& c : cases) {
    // Removing a file that is already gone is no error, so the second such case may repeat this.
    if (!c.titles) std::filesystem::remove(shop_.vendor() + "/../titles.nfo");
    for (int run = 0; run < 2; ++run) {  // the same again: the tests create nothing
      const Outcome o = shop_.run("cntform", c.args, "<Enter>");
      std::string label;
      for (const std::string& a : c.args) label += "[" + a + "]";
      EXPECT_EQ(o.status, 1) << label;
      if (c.shown == nullptr) {
        EXPECT_EQ(o.screen.find_first_not_of(" \n"), std::string::npos) << label;
      } else {
        EXPECT_TRUE(o.shows(c.shown)) << label << "\n" << o.screen;
      }
      EXPECT_TRUE(shop_.printedNothing()) << label;
    }
    // The program must neither remove the titles file nor create it where it was missing.
    EXPECT_EQ(corvasel_test::fileExists(shop_.vendor() + "/../titles.nfo"), c.titles);
  }
}

TEST_F(CntformTest, APrinterThatCannotBeWrittenStopsTheReportWithAMessage) {
  // The overload with separate arguments cannot pass an environment, so a whole Run is given. The
  // printer path lies below directories that do not exist, and store 1 has an item to list.
  const Outcome o = shop_.run({.program = "cntform",
                               .args = {"1", "C"},
                               .keys = "<Enter>",
                               .env = {{"CORVASEL_PRINTER", shop_.vendor() + "/no/such/dir"}}});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("Printer error: the report is not complete ")) << o.screen;
}

// A plain TEST, since CntformTest would write an item master in SetUp. The titles are written so
// that their own missing-file message cannot come up instead.
TEST(CntformUnreadable, AnItemMasterThatCannotBeReadIsToldAndNothingIsPrintedOrMade) {
  Shop shop;
  shop.writeTitles({"Main Street"});
  const Outcome o = shop.run("cntform", {"1", "C"}, "<Enter>");
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("Can't read the item master DATAFILE.DAT: ")) << o.screen;
  EXPECT_TRUE(shop.printedNothing());
  // titles.nfo lies above the vendor directory and is not listed, so the list is empty unless the
  // program left a file behind.
  EXPECT_TRUE(shop.files().empty());
}

}  // namespace
}  // namespace report_test
