// invsumm end to end: the printed summary compared whole (all vendors and one, both orders, a
// short titles file, money too wide for its field), the two questions on the screen and every
// way out of them, pages, and an item master that cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reports/report_fixture.h"

namespace report_test {
namespace {

using corvasel_test::Outcome;

const std::string kPage1 =
    "\r        Sunday, December 20, 2026      REPORT:    COMPLETE INVENTORY SUMMARY           "
    "             Page 1\r\n"
    "\n"
    "Cntrl     D e s c r i p t i o n     Stock Number Cas FirstDay       Cost    Retail    Vendor "
    "  Code\r\n"
    "=====     =====================     ============ === ========       ====    ====== ==========="
    " ====\r\n";
const std::string kStoreHeading =
    "\r\n"
    "\n"
    "Location      |  Stock | Reorder|  Stock | Quanty|lastOrdr|#Orders| Period| Y-T-D | Sort |   "
    "Current  |          Y-T-D\r\n"
    "              |  OnHand|  Point |  Level |OnOrder|  Date  | Placed| Sales |  Sold | Code |   "
    "  Sales  |          Sales\r\n";
const std::string kHammer =
    "\r\n"
    "00001 Claw Hammer                           HW-1  12 06/23/24       9.67     18.49  ACME TOOLS"
    "   HW" +
    kStoreHeading +
    "    Main Street       4       2 /     10       3  12/19/26       1      28     206    A       "
    "  517.72        3,808.94\r\n"
    "ITEM TOTALS===>       4       2 /     10       3                 1      28     206            "
    "  517.72        3,808.94\r\n"
    "\n";
const std::string kPaint =
    "\r\n"
    "00002 Paint Quart                           PT-2   0            ********    999.99    BIG ACME"
    "     " +
    kStoreHeading +
    "ITEM TOTALS===>       0       0 /      0       0                 0       0       0            "
    "    0.00            0.00\r\n"
    "\n";
const std::string kHose =
    "\r\n"
    "00003 Hose                                  GD-3   0                2.50      5.00   NORTHWIND"
    "     " +
    kStoreHeading +
    "      Riverside       7       0 /      0       0                 0       0       1            "
    "    0.00            0.00\r\n"
    "ITEM TOTALS===>       7       0 /      0       0                 0       0       1            "
    "    0.00            0.00\r\n"
    "\n";
const std::string kSummaryHeading =
    "\r\n"
    "\f                 SUMMARY PAGE TOTALS\r\n"
    "\r\n"
    "\n"
    "            |    Stock |    Reordr|    Stock |   Quanty|   Orders|   Period|   Y-T-D |        "
    "Current  |           Y-T-D\r\n"
    "            |    OnHand|    Point |    Level |   Onordr|   Placed|   Sales |    Sold |        "
    "  Sales  |           Sales\r\n";
// The summary page: its totals line and the eight inventory values.
std::string summaryPage(const std::string& totals, const std::vector<std::string>& v) {
  const auto pair = [&](const char* cost, const char* retail, int i, const char* end) {
    const auto field = [](const std::string& t) { return std::string(16 - t.size(), ' ') + t; };
    return std::string(cost) + " = " + field(v[i]) + "     " + retail + " = " + field(v[i + 1]) +
           end;
  };
  return kSummaryHeading + "ITEM TOTALS=> " + totals + "\r\n\n" +
         pair("Inventory on Hand - Cost  ", "Inventory on Hand - Retail", 0, "\r\n\n") +
         pair("Minimum Inventory - Cost  ", "Minimum Inventory - Retail", 2, "\r\n\n") +
         pair("Maximum Inventory - Cost  ", "Maximum Inventory - Retail", 4, "\r\n\n") +
         pair("Purchase Orders at Cost   ", "Purchase Orders at Retail ", 6, "\r\n\f");
}
const std::string kSummaryAll = summaryPage(
    "       11         2 /       10         3         1        28       207              517.72"
    "        3,808.94",
    {"56.18", "108.96", "19.34", "36.98", "96.70", "184.90", "29.01", "55.47"});
const std::string kSummaryHammerAndPaint = summaryPage(
    "        4         2 /       10         3         1        28       206              517.72"
    "        3,808.94",
    {"38.68", "73.96", "19.34", "36.98", "96.70", "184.90", "29.01", "55.47"});

// A screen row: the text and blanks up to 80 columns.
std::string row(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

class InvsummTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shop_.writeTitles({"Main Street", "Riverside"});  // a short file: stores 1 and 2
    shop_.writeItems(threeItems());
  }
  Shop shop_;
};

TEST_F(InvsummTest, PrintsEveryItemWithItsStoresTotalsAndTheSummaryPage) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    std::string expected;
  };
  const Case cases[] = {
      {{"C"}, "AY", kPage1 + kHammer + kPaint + kHose + kSummaryAll},
      {{"c"}, "Ay", kPage1 + kHammer + kPaint + kHose + kSummaryAll},
      {{"S"}, "xY", kPage1 + kHose + kHammer + kPaint + kSummaryAll},  // any key but S: all
      // A typed vendor is upper-cased and found anywhere in the vendor name.
      {{"S"}, "Sacme<Enter>Y", kPage1 + kHammer + kPaint + kSummaryHammerAndPaint},
      {{"C"},
       "sAc<Backspace><Backspace>CME<Enter>Y",
       kPage1 + kHammer + kPaint + kSummaryHammerAndPaint},
  };
  for (const Case& c : cases) {
    const Outcome o = shop_.run("invsumm", c.args, c.keys);
    EXPECT_EQ(o.status, 0) << c.keys << o.err;
    EXPECT_EQ(visible(shop_.printed()), visible(c.expected)) << c.args[0] << " " << c.keys;
  }
}

TEST_F(InvsummTest, APrinterThatCannotBeWrittenStopsTheReportWithAMessage) {
  const Outcome o = shop_.run({.program = "invsumm",
                               .args = {"C"},
                               .keys = "AY<Enter>",
                               .env = {{"CORVASEL_PRINTER", shop_.vendor() + "/no/such/dir"}}});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("Printer error: the report is not complete ")) << o.screen;
}

TEST_F(InvsummTest, AsksItsQuestionsAtTheirPlacesOnAScreenOfItsOwn) {
  const Outcome o = shop_.run("invsumm", {"S"}, "SAcx<Backspace>me<Enter>Y");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<corvasel_test::Snapshot> shots = corvasel_test::snapshots(o.screenlog);
  ASSERT_EQ(shots.size(), 9u);  // the letter, 6 keys of the name, the confirmation
  const std::string blank(80, ' ');
  for (int row : {0, 17, 19, 21, 24}) EXPECT_EQ(shots[0].rows[row], blank) << row;
  EXPECT_EQ(shots[0].rows[18],
            row("    Print for <A>ll vendors or <S>elect a vendor: Press [A or S] [_]"));
  EXPECT_EQ(shots[1].rows[20].substr(0, 60),
            "      Type Vendor name = ____________ <ENTER> or <ESC>ape   ");
  EXPECT_EQ(shots[1].rows[18],  // the answer echoed
            row("    Print for <A>ll vendors or <S>elect a vendor: Press [A or S] [S]"));
  EXPECT_EQ(shots[4].rows[20].substr(25, 12), "Acx_________");
  EXPECT_EQ(shots[5].rows[20].substr(25, 12), "Ac__________");  // Backspace took the x back
  EXPECT_EQ(shots[8].rows[20],
            row("    Print Listing for Vendor:         ACME? <Y>es or <N>o [_]"));
  EXPECT_EQ(o.line(20), row("    Print Listing for Vendor:         ACME? <Y>es or <N>o [Y]"));
  EXPECT_EQ(o.line(22), row("                    OK!    Printing in Progress...           "));
}

TEST_F(InvsummTest, TwelveTypedCharactersEndTheVendorName) {
  const Outcome o = shop_.run("invsumm", {"C"}, "Sabcdefghijklm");
  EXPECT_EQ(o.status, 0);
  // The thirteenth key answers the confirmation (not Y: nothing printed).
  EXPECT_EQ(o.line(20), row("    Print Listing for Vendor: ABCDEFGHIJKL? <Y>es or <N>o [_]"));
  EXPECT_TRUE(shop_.printedNothing());
}

TEST_F(InvsummTest, EveryWayOutOfTheQuestionsPrintsNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    int status;
  };
  const Case cases[] = {
      {{}, "", 1},             // no argument: at once, nothing shown
      {{"C"}, "<Esc>", 0},     // Escape at the first question
      {{"C"}, "Sac<Esc>", 0},  // Escape in the vendor name
      {{"C"}, "AN", 0},        // anything but Y at the confirmation
      {{"C"}, "A<Esc>", 0},
      {{"X"}, "AY", 0},  // an order letter other than C or S
      {{""}, "AY", 0},
  };
  for (const Case& c : cases) {
    const Outcome o = shop_.run("invsumm", c.args, c.keys);
    EXPECT_EQ(o.status, c.status) << c.keys << o.err;
    EXPECT_TRUE(shop_.printedNothing()) << c.keys;
    if (c.args.empty()) {
      EXPECT_EQ(o.screen.find_first_not_of(" \n"), std::string::npos);
    }
  }
}

TEST_F(InvsummTest, WithoutTheTitlesFileTheStoresAreNumbered) {
  std::filesystem::remove(shop_.vendor() + "/../titles.nfo");
  const Outcome o = shop_.run("invsumm", {"C"}, "AY");
  ASSERT_EQ(o.status, 0);
  const std::string printed = shop_.printed();
  EXPECT_NE(printed.find("\nStore Number 1        4"), std::string::npos) << visible(printed);
  EXPECT_NE(printed.find("\nStore Number 2        7"), std::string::npos) << visible(printed);
  EXPECT_EQ(printed.find("Main Street"), std::string::npos);
}

TEST_F(InvsummTest, ALineCountedPast61StartsAPageWithAFormFeedBeforeIt) {
  // Items without store figures count 7 lines each (item line, store heading, totals); the
  // header counts 4 and the line that started the page is not counted. The ninth item's store
  // heading runs past line 61: page 2 starts between its item line and its heading.
  shop_.writeItems(numberedItems(20));
  ASSERT_EQ(shop_.run("invsumm", {"C"}, "AY").status, 0);
  const std::string printed = shop_.printed();
  std::string page2 = "\r\n\f" + kPage1;
  page2.replace(page2.find("Page 1"), 6, "Page 2");
  const size_t at = printed.find(page2);
  ASSERT_NE(at, std::string::npos) << visible(printed);
  EXPECT_EQ(printed.rfind("\r\n00009 Item", at), printed.rfind("\r\n0000", at));
  const std::string heading = "\r\n\nLocation ";
  EXPECT_EQ(printed.compare(at + page2.size(), heading.size(), heading), 0) << visible(printed);
  EXPECT_EQ(printed.compare(0, kPage1.size(), kPage1), 0);
  EXPECT_EQ(printed.find("\f"), at + 2);  // no form feed before page 1
  EXPECT_NE(printed.find("Page 3"), std::string::npos);
  EXPECT_EQ(printed.find("Page 4"), std::string::npos);
}

TEST(InvsummUnreadable, AnItemMasterThatCannotBeReadIsToldAndNothingIsPrintedOrMade) {
  struct Case {
    const char* what;
    bool data, index;
  };
  for (const Case c : {Case{"no item master", false, false}, Case{"no index", true, false}}) {
    Shop shop;
    shop.writeTitles({"Main Street"});
    if (c.data) {
      shop.writeItems(threeItems());
      std::filesystem::remove(shop.path("datafile.stx"));
    }
    const std::vector<std::string> before = shop.files();
    const Outcome o = shop.run("invsumm", {"S"}, "AY<Enter>");
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_TRUE(o.shows("Can't read the item master DATAFILE.DAT: ")) << c.what << "\n" << o.screen;
    EXPECT_TRUE(shop.printedNothing()) << c.what;
    EXPECT_EQ(shop.files(), before) << c.what;
  }
}

}  // namespace
}  // namespace report_test
