// ordprint end to end: a small order compared whole in both orders (a deleted line, a line past
// the header's count, two lines of one stock number), a 130-line order over three pages, an empty
// order, Escape and other keys between lines, both command-line forms and their messages, and the
// sort: its work file only past 588 lines, gone at every end, the 32,768-line refusal, a work file
// that cannot be made.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/order_line.h"
#include "storage/external_sort.h"
#include "storage/little_endian.h"
#include "storage/record_file.h"
#include "tests/reports/report_fixture.h"

namespace report_test {
namespace {

using common::OrderLine;
using corvasel_test::Outcome;

const std::vector<std::string> kNames = {"p1001#3", "p1001#3.ndx", "p1001#3.dat"};

std::vector<std::string> args(const char* order, std::vector<std::string> names = kNames) {
  std::vector<std::string> a = {order, "3"};
  a.insert(a.end(), names.begin(), names.end());
  return a;
}

// Record 2 is deleted; records 3 and 4 share a stock number.
std::vector<OrderLine> smallOrder() {
  return {orderLine("00005", "P", "ZX-9", 12, "Widget", 250, 499, "ACME"),
          orderLine("00002", "", "CC-2", 7, "Gone", 100, 200, "V"),
          orderLine("00001", "", "AB-1", 3, "Hammer", 967, 1849, "ACME TOOLS"),
          orderLine("00003", "X", "AB-1", 100, "Nails box", 123456, 200000, "BOLTWORKS"),
          orderLine("00004", "B", "MM-5", 1, "Free sample", 0, 0, "V")};
}

const std::string kHeading =
    "\r12/20/2026  Purchase Order Number:  p1001#3  For:       Northgate    Page 1 \r\n"
    "\r\nControl   D e s c r i p t i o n     Stock#   Status Quantity   Cost   Extension   Vendor"
    "\r\n=======   =====================     ======   ====== ========   ====   =========   ======";
const std::string kHammer =
    "\r\n00001 Hammer                               AB-1 [ ]     3      9.67       29.01  ACME "
    "TOOLS";
const std::string kNails =
    "\r\n00003 Nails box                            AB-1 [X]   100   1234.56   123456.00   "
    "BOLTWORKS";
const std::string kSample =
    "\r\n00004 Free sample                          MM-5 [B]     1      0.00        0.00           "
    "V";
const std::string kWidget =
    "\r\n00005 Widget                               ZX-9 [P]    12      2.50       30.00        "
    "ACME";
const std::string kControlEnd =
    "\r\n                                                   ORDER TOTAL  =    123,515.01"
    "\r\nStatus=: [ ]=Suggested, [P]=Posted, [B]=B/O, [?]=Missing, [D]=Del, [X]=Cancel \r\n\f";
const std::string kStockLegend =
    "\r\nStatus Code: [ ]=Suggested Order, [P]=Posted Order, [B]=Back Order, [?]=Missing Back "
    "Order, [D]=Deleted, [X]=Not Current\r\n\f";
const std::string kStockEnd =
    "\r\n                                                        ORDER TOTAL  =    123,515.01" +
    kStockLegend;

// Writes the record file of order p1001#3 directly: a header saying `next` (one above the last
// record), then the lines.
void writeRecordFile(const Shop& shop, const std::vector<OrderLine>& lines, uint32_t next) {
  std::string bytes(storage::kRecordHeaderSize, '\0');
  bytes[0] = 'C';
  bytes[1] = 'R';
  storage::putU16(reinterpret_cast<uint8_t*>(bytes.data()) + 2, common::order_line::kSize);
  storage::putU32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, next);
  for (const OrderLine& line : lines) {
    const common::OrderLineBytes b = common::encodeOrderLine(line);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  corvasel_test::writeFile(shop.path("p1001#3.dat"), bytes);
}

// `count` lines with stock numbers in falling order, so the sort has work to do.
std::vector<OrderLine> manyLines(int count) {
  std::vector<OrderLine> lines;
  for (int i = 0; i < count; ++i) {
    char control[8], stock[16];
    std::snprintf(control, sizeof control, "%05d", i % 100000);
    std::snprintf(stock, sizeof stock, "S%06d", count - i);
    lines.push_back(orderLine(control, "P", stock, 1, "Line", 100, 200, "V"));
  }
  return lines;
}

// One "no key waiting" answer for each of `lines` order lines: the program polls the keyboard
// before each (a used-up key script answers "waiting" and ends the run at the read).
std::string idles(int lines) {
  std::string keys;
  for (int i = 0; i < lines; ++i) keys += "<Idle>";
  return keys;
}

bool workFilesLeft(const Shop& shop) {
  return corvasel_test::fileExists(shop.path(storage::kSortWorkFile1)) ||
         corvasel_test::fileExists(shop.path(storage::kSortWorkFile2));
}

class OrdprintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shop_.writeTitles({"Main Street", "Riverside", "Northgate"});
    shop_.writeOrder("1001", 3, smallOrder(), {2});
  }
  Shop shop_;
};

TEST_F(OrdprintTest, PrintsTheOrderInControlOrStockNumberOrder) {
  EXPECT_EQ(shop_.run("ordprint", args("C"), idles(4)).status, 0);
  EXPECT_EQ(visible(shop_.printed()),
            visible(kHeading + kHammer + kNails + kSample + kWidget + kControlEnd));
  EXPECT_EQ(shop_.run("ordprint", args("s"), idles(4)).status, 0);
  // The two lines of stock number AB-1 may come in either order.
  const std::string printed = shop_.printed();
  EXPECT_TRUE(printed == kHeading + kHammer + kNails + kSample + kWidget + kStockEnd ||
              printed == kHeading + kNails + kHammer + kSample + kWidget + kStockEnd)
      << visible(printed);
  EXPECT_FALSE(workFilesLeft(shop_));
}

// A printer that cannot be written stops the printout in either order: the message, status 1,
// and no sort work file left behind.
TEST_F(OrdprintTest, APrinterThatCannotBeWrittenStopsThePrintoutWithAMessage) {
  for (const char* order : {"C", "S"}) {
    const Outcome o = shop_.run({.program = "ordprint",
                                 .args = args(order),
                                 .keys = idles(4) + "<Enter>",
                                 .env = {{"CORVASEL_PRINTER", shop_.vendor() + "/no/such/dir"}}});
    EXPECT_EQ(o.status, 1) << order;
    EXPECT_TRUE(o.shows("Printer error: the report is not complete ")) << order << o.screen;
    EXPECT_FALSE(workFilesLeft(shop_)) << order;
  }
}

TEST_F(OrdprintTest, TheSelectionDialogGivesTheNamesAndTheProgressLineShowsThem) {
  const Outcome o = shop_.run("ordprint", {"c", "3"}, "1001<Enter>" + idles(4));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(visible(shop_.printed()),
            visible(kHeading + kHammer + kNails + kSample + kWidget + kControlEnd));
  std::string progress = "      PRINTING Purchase Order: p1001#3   [Press <ESC> to quit] ";
  progress.resize(80, ' ');
  EXPECT_EQ(o.line(22), progress);  // from column 1
  // Escape in the dialog ends the program before anything is printed.
  const Outcome gave_up = shop_.run("ordprint", {"C", "3"}, "<Esc>");
  EXPECT_EQ(gave_up.status, 0);
  EXPECT_TRUE(shop_.printedNothing());
}

TEST_F(OrdprintTest, StockNumberOrderTakesOnlyRecordsBelowTheHeaderCount) {
  // A header of another system says two records; the file holds three, and the third is not
  // printed. (A header of ours that disagrees with the size is damage.)
  writeRecordFile(shop_, {smallOrder()[2], smallOrder()[0], smallOrder()[4]}, 3);
  std::string bytes = corvasel_test::readFile(shop_.path("p1001#3.dat"));
  bytes[0] = bytes[1] = '\0';
  corvasel_test::writeFile(shop_.path("p1001#3.dat"), bytes);
  EXPECT_EQ(shop_.run("ordprint", args("S"), idles(2)).status, 0);
  EXPECT_EQ(visible(shop_.printed()),
            visible(kHeading + kHammer + kWidget +
                    "\r\n                                                        ORDER TOTAL  = "
                    "        59.01" +
                    kStockLegend));
}

TEST_F(OrdprintTest, AnOrderWithoutLiveLinesPrintsTheTotalAndLegendOnly) {
  shop_.writeOrder("2", 3, {orderLine("00001", "", "A", 1, "x", 1, 1, "V")}, {1});
  EXPECT_EQ(shop_.run("ordprint", args("C", {"p2#3", "p2#3.ndx", "p2#3.dat"})).status, 0);
  EXPECT_EQ(visible(shop_.printed()),
            visible("\r\n                                                   ORDER TOTAL  =         "
                    " 0.00\r\nStatus=: [ ]=Suggested, [P]=Posted, [B]=B/O, [?]=Missing, [D]=Del, "
                    "[X]=Cancel \r\n\f"));
}

TEST_F(OrdprintTest, Line55StartsPage2AndA130LineOrderTakesThreePages) {
  std::vector<OrderLine> lines;
  for (int i = 1; i <= 130; ++i) {
    char control[6];
    std::snprintf(control, sizeof control, "%05d", i);
    lines.push_back(orderLine(control, "P", "S" + std::string(control), 2, "Line", 150, 300, "V"));
  }
  shop_.writeOrder("130", 3, lines);
  for (const char* order : {"C", "S"}) {
    ASSERT_EQ(shop_.run("ordprint", args(order, {"p130#3", "p130#3.ndx", "p130#3.dat"}), idles(130))
                  .status,
              0);
    const std::string printed = shop_.printed();
    for (int page = 1; page <= 3; ++page) {
      std::string heading =
          "\r12/20/2026  Purchase Order Number:   p130#3  For:       Northgate"
          "    Page " +
          std::to_string(page) + " \r\n";
      if (page > 1) heading = "\r\n\f" + heading;
      const size_t at = printed.find(heading);
      ASSERT_NE(at, std::string::npos) << order << " page " << page << visible(printed);
      // The first line after the page's heading lines: 1, 55, 109.
      char first[24];
      std::snprintf(first, sizeof first, "\r\n%05d ", 1 + 54 * (page - 1));
      EXPECT_EQ(printed.find("\r\n0", at + heading.size() + 2), printed.find(first))
          << order << " page " << page;
    }
    EXPECT_EQ(printed.find("Page 4"), std::string::npos);
    EXPECT_EQ(printed.find('\f'), printed.find("\r\n\f\r12/20") + 2);  // none before page 1
    EXPECT_NE(printed.find("ORDER TOTAL  =        390.00"), std::string::npos) << order;
  }
}

TEST_F(OrdprintTest, EscapeBetweenLinesEndsThePrintoutOtherKeysAreSwallowed) {
  for (const char* order : {"C", "S"}) {
    EXPECT_EQ(shop_.run("ordprint", args(order), "<Idle><Idle><Esc>").status, 0);
    const std::string printed = shop_.printed();
    EXPECT_EQ(printed.substr(printed.size() - 37), "\r\nPrintout Terminated by Operator \r\n\f")
        << order;
    EXPECT_EQ(printed.find("ORDER TOTAL"), std::string::npos) << order;
    EXPECT_NE(printed.find("\r\n00001 "), std::string::npos) << order;
    EXPECT_EQ(printed.find("\r\n00004 "), std::string::npos) << order;

    EXPECT_EQ(shop_.run("ordprint", args(order), "<Idle>x<Idle>y<Idle><Idle>").status, 0);
    EXPECT_NE(shop_.printed().find("ORDER TOTAL"), std::string::npos) << order;
    EXPECT_NE(shop_.printed().find("\r\n00005 "), std::string::npos) << order;
  }
}

TEST_F(OrdprintTest, CommandLinesAndTheirMessages) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* shown;  // nullptr: nothing at all
  };
  const Case cases[] = {
      {{}, 1, nullptr},
      {{"C"}, 1, "Usage: ordprint [C or S] [store] [display name] [index file] [record file] "},
      {{"C", "3", "p1001#3"}, 1, "Usage: ordprint [C or S] [store]"},
      {{"S", "3", "p1001#3", "p1001#3.ndx"}, 1, "Usage: ordprint [C or S] [store]"},
      // Any other order letter: the progress line, then the end.
      {args("X"), 0, "PRINTING Purchase Order: p1001#3   [Press <ESC> to quit] "},
      {args("C", {"p9#3", "p9#3.ndx", "p9#3.dat"}), 0,
       "    Can't find P.O. File named: p9#3, Press <ENTER>"},
      {args("S", {"p9#3", "p9#3.ndx", "p9#3.dat"}), 0,
       "     Can't find P.O. File named: p9#3, Press <ENTER>"},
      // Names that would lead out of the vendor directory are not opened.
      {args("S", {"x", "../p1001#3.ndx", "/etc/passwd"}), 0, "Can't find P.O. File named: x,"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "]";
    const Outcome o = shop_.run("ordprint", c.args, "<Enter>");
    EXPECT_EQ(o.status, c.status) << label << o.err;
    if (c.shown == nullptr) {
      EXPECT_EQ(o.screen.find_first_not_of(" \n"), std::string::npos) << label;
    } else {
      EXPECT_TRUE(o.shows(c.shown)) << label << "\n" << o.screen;
    }
    EXPECT_TRUE(shop_.printedNothing()) << label;
  }
  // The "Can't find" message starts one column left of the blanked message row.
  const Outcome o = shop_.run("ordprint", args("C", {"p9#3", "p9#3.ndx", "p9#3.dat"}), "<Enter>");
  EXPECT_EQ(o.line(22).substr(0, 56), "         Can't find P.O. File named: p9#3, Press <ENTER>");
  EXPECT_FALSE(corvasel_test::fileExists(shop_.path("p9#3.ndx")));

  std::filesystem::remove(shop_.vendor() + "/../titles.nfo");
  const Outcome no_titles = shop_.run("ordprint", args("C"), "<Enter>");
  EXPECT_EQ(no_titles.status, 1);
  EXPECT_TRUE(no_titles.shows("Missing file TITLES.NFO"));
  EXPECT_TRUE(shop_.printedNothing());
}

TEST_F(OrdprintTest, TheSortUsesAWorkFileOnlyPast588LinesAndLeavesNone) {
  for (int count : {588, 589, 3001}) {
    writeRecordFile(shop_, manyLines(count), count + 1);
    const Outcome o = shop_.run("ordprint", args("S"), idles(count));
    ASSERT_EQ(o.status, 0) << count << o.screen;
    const std::string printed = shop_.printed();
    // Stock numbers S000001 ... in rising order, every line once.
    size_t at = 0;
    for (int i = 1; i <= count; ++i) {
      char stock[24];
      std::snprintf(stock, sizeof stock, " S%06d [P]", i);
      at = printed.find(stock, at);
      ASSERT_NE(at, std::string::npos) << count << " line " << i;
    }
    EXPECT_FALSE(workFilesLeft(shop_)) << count;
  }
  // Escape part way through a merge removes the work file too.
  writeRecordFile(shop_, manyLines(3001), 3002);
  EXPECT_EQ(shop_.run("ordprint", args("S"), "<Idle><Idle><Idle><Esc>").status, 0);
  EXPECT_NE(shop_.printed().find("Printout Terminated by Operator"), std::string::npos);
  EXPECT_FALSE(workFilesLeft(shop_));
}

TEST_F(OrdprintTest, MoreThan32767LinesAreRefusedWithoutPrintingOrLeavingAWorkFile) {
  // A stale work file from a killed run is there as well.
  corvasel_test::writeFile(shop_.path(storage::kSortWorkFile1), std::string(5000, 'x'));
  writeRecordFile(shop_, manyLines(32768), 32769);
  const Outcome o = shop_.run("ordprint", args("S"), "<Enter>");
  EXPECT_EQ(o.status, 9);
  EXPECT_TRUE(o.shows("Can't sort the purchase order: more than 32,767 records to sort"))
      << o.screen;
  EXPECT_TRUE(shop_.printedNothing());
  EXPECT_FALSE(workFilesLeft(shop_));
}

TEST_F(OrdprintTest, AWorkFileThatCannotBeMadeIsToldAndNothingPrinted) {
  std::filesystem::create_directory(shop_.path(storage::kSortWorkFile1));
  writeRecordFile(shop_, manyLines(600), 601);
  const Outcome o = shop_.run("ordprint", args("S"), "<Enter>");
  EXPECT_EQ(o.status, 9);
  EXPECT_TRUE(o.shows("Can't sort the purchase order: can't make sort work file sortwork.001"))
      << o.screen;
  EXPECT_TRUE(shop_.printedNothing());
  EXPECT_FALSE(corvasel_test::fileExists(shop_.path(storage::kSortWorkFile2)));
}

}  // namespace
}  // namespace report_test
