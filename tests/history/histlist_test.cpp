// histlist end to end: the printed listing line for line, slots without sales, signed year
// totals, pages, Escape between items, the store name, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/history_file.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "tests/history/history_fixture.h"

namespace history_test {
namespace {

using common::HistoryRecord;
using corvasel_test::Outcome;

// The long date of 2026-12-20 in its 30 characters.
const std::string kDate = "Sunday, December 20, 2026     ";
const std::string kColumns =
    "\r\nD e s c r i p t i o n         Stock#     OnHnd MnSk/MaxSk OnOrd Jan  Feb  Mar  Apr  May  "
    "Jun  Jul  Aug  Sep  Oct  Nov  Dec Year Totl";
const std::string kRule =
    "\r\n=====================         ======     ===== ==== ===== ===== ===  ===  ===  ===  ===  "
    "===  ===  ===  ===  ===  ===  === ==== ====";
// An item line is 62 characters wide up to the on-order figure, so this starts a new line under
// the first month column.
const std::string kIndent = "\r\n" + std::string(62, ' ');

std::string pageTitle(const std::string& name, int page) {
  return "\r" + kDate + "         SALES HISTORY LISTING -- For: " + name + "         Page " +
         std::to_string(page) + kColumns + kRule;
}

// The keyboard polls of a printout of `items` items, none finding a key.
std::string noKeys(int items) {
  // The listing polls the keyboard once after an item, so the script needs one token for each item
  // printed.
  std::string keys;
  for (int i = 0; i < items; ++i) keys += "<Idle>";
  return keys;
}

// The four quantities show up in the expected lines as "    5    2/   10    3". Sales are left to
// the test, since they decide how many lines an item takes.
HistoryRecord record(const std::string& description, const std::string& stock) {
  HistoryRecord r;
  r.description.set(description);
  r.stock_number.set(stock);
  r.vendor_name.set("ACME");
  r.on_hand = 5;
  r.reorder_point = 2;
  r.stock_level = 10;
  r.on_order = 3;
  return r;
}

class HistlistTest : public ::testing::Test {
 protected:
  // With 1991 as the first year, slot 2 is printed as 1992 and slot 5 as 1995.
  void SetUp() override { shop_.writeFirstYear(1991); }
  Shop shop_;
};

TEST_F(HistlistTest, PrintsEachItemWithALineForEachYearThatHasSales) {
  HistoryRecord hose = record("Garden hose", "HOSE-1");
  for (int m = 1; m <= 12; ++m) hose.sales(2, m) = static_cast<uint16_t>(m);
  // As a signed 16-bit total 40000 becomes 40000 - 65536 = -25536. The month itself fills its five
  // characters, so it stands right against the 0 of November in the expected text.
  hose.sales(5, 12) = 40000;  // months unsigned, the year total signed
  HistoryRecord cancel = record("Cancelled out", "ZERO");
  cancel.sales(1, 1) = 40000;  // the slot sums to 0 modulo 65536: no line
  cancel.sales(1, 2) = 25536;
  HistoryRecord gone = record("Left the item master", "GONE");
  gone.sales(1, 1) = 1;
  // The record of the item that left the master has no index entry and must not be printed. The
  // other two come out in key order, 00002 before 00007, though their records lie the other way
  // round.
  shop_.writeHistory("3", {gone, hose, cancel}, {{"00007", 2}, {"00002", 3}});
  Outcome o = shop_.run("histlist", {"3", "Main Street"}, noKeys(2));
  ASSERT_EQ(o.status, 0) << o.err << o.screen;
  // A year line is followed by the indent for a next one, so the last indent stays in the output
  // with nothing after it but the line end and the form feed.
  const std::string expected =
      pageTitle("Main Street", 1) +
      "\r\nCancelled out                        ZERO    5    2/   10    3" +
      "\r\nGarden hose                        HOSE-1    5    2/   10    3" +
      "    1    2    3    4    5    6    7    8    9   10   11   12 1992   78" + kIndent +
      "    0    0    0    0    0    0    0    0    0    0    040000 1995-25536" + kIndent +
      "\r\n\f";
  EXPECT_EQ(shop_.printed(), expected);
}

TEST_F(HistlistTest, AFullPageStartsTheNextWithAFormFeed) {
  std::vector<HistoryRecord> records;
  IndexEntries index;
  for (int n = 1; n <= 61; ++n) {
    char control[6];
    std::snprintf(control, sizeof control, "%05d", n);
    records.push_back(record("Item", "S" + std::to_string(n)));
    index.emplace_back(control, n);
  }
  // The first year goes on the item's own line and the indent after it opens a second, which
  // counts towards the page even though it stays blank.
  records[0].sales(1, 1) = 1;  // two lines for the first item
  shop_.writeHistory("ALL", records, index);
  ASSERT_EQ(shop_.run("histlist", {"ALL", "Combined"}, noKeys(61)).status, 0);
  const std::string printed = shop_.printed();
  // One search text spans the page break, so the last item of page 1, the form feed, the new title
  // and the first item of page 2 are checked as one unbroken run. S59 to S61 are left for page 2.
  EXPECT_EQ(printed.rfind(pageTitle("Combined", 1), 0), 0u);  // no form feed before page 1
  // Page 1 holds 59 counted lines: the first item's two and 57 more items, up to S58.
  const std::string last_of_page1 = "\r\nItem" + std::string(25 + 9, ' ') + "S58" +
                                    "    5    2/   10    3\r\n\f" + pageTitle("Combined", 2) +
                                    "\r\nItem";
  const size_t page2 = printed.find(last_of_page1);
  ASSERT_NE(page2, std::string::npos) << printed;
  EXPECT_EQ(printed.find("Page 3"), std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 3), "\r\n\f");
}

TEST_F(HistlistTest, EscapeBetweenItemsStopsThePrintoutAndOtherKeysAreSwallowed) {
  std::vector<HistoryRecord> records;
  IndexEntries index;
  for (int n = 1; n <= 5; ++n) {
    records.push_back(record("Item " + std::to_string(n), "S" + std::to_string(n)));
    index.emplace_back("0000" + std::to_string(n), n);
  }
  // The index values are record numbers counted from 1, in the order of the vector.
  shop_.writeHistory("1", records, index);
  // One poll after each item: none waiting, then "x" (swallowed), then Escape.
  Outcome o = shop_.run("histlist", {"1", "North"}, "<Idle>x<Esc>" + noKeys(5));
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string printed = shop_.printed();
  EXPECT_NE(printed.find("Item 3"), std::string::npos);
  EXPECT_EQ(printed.find("Item 4"), std::string::npos);
  // Escape is seen after the third item is complete, so the notice follows its on-order figure,
  // and the page is still ended with a form feed.
  const std::string end = "    3\r\nPrintout Terminated by Operator \r\n\r\n\f";
  EXPECT_EQ(printed.substr(printed.size() - end.size()), end);
}

TEST_F(HistlistTest, WithoutANameTheTitleShowsTheStoresOwnName) {
  shop_.writeHistory("2", {record("Item", "S1")}, {{"00001", 1}});
  shop_.writeHistory("ALL", {record("Item", "S1")}, {{"00001", 1}});
  shop_.writeHistory("4", {record("Item", "S1")}, {{"00001", 1}});
  // Titles go by store number, the first for store 1. Store 2 has leading spaces that the listing
  // must drop, and store 4 has an empty title, so its code is shown instead.
  shop_.writeStoreTitles({"North", "  South Side", "", "", "East"});
  struct Case {
    std::vector<std::string> args;
    std::string title;
  };
  const Case cases[] = {
      {{"2"}, "South Side"},
      {{"ALL"}, "Combined"},
      {{"4"}, "4"},  // no title for store 4
      {{"2", "A name of more than twenty-one characters"}, "A name of more than t"},
  };
  for (const Case& c : cases) {
    // The printer file lies beside the vendor directory. Removing it before a run makes the check
    // at position 0 see that run's output and no earlier one.
    std::filesystem::remove(shop_.vendor() + "/../printer.out");
    ASSERT_EQ(shop_.run("histlist", c.args, noKeys(1)).status, 0) << c.title;
    EXPECT_EQ(shop_.printed().rfind(pageTitle(c.title, 1), 0), 0u) << shop_.printed();
  }
}

TEST_F(HistlistTest, RefusalsTellWhatIsMissing) {
  shop_.writeHistory("1", {record("Item", "S1")}, {{"00001", 1}});
  // Taken before the refused runs, to show at the end that none of them changed, added or removed
  // a file.
  const std::map<std::string, std::string> before = shop_.files();
  struct Case {
    std::vector<std::string> args;
    const char* shown;
  };
  // A store without history, a code that is no store and a path that leads to an existing history
  // file all get the same message.
  const Case cases[] = {
      {{}, "Usage: histlist [store_code] [store_name]"},
      {{"2", "West"}, "Sorry, no data in file...Transfer data first"},
      {{"7", "Nowhere"}, "Sorry, no data in file...Transfer data first"},
      {{"../INVNTORY/history/hist#1", "X"}, "Sorry, no data in file...Transfer data first"},
  };
  for (const Case& c : cases) {
    Outcome o = shop_.run("histlist", c.args, "");
    EXPECT_EQ(o.status, 1) << c.shown;
    EXPECT_TRUE(o.shows(c.shown)) << o.screen;
  }
  std::filesystem::remove(shop_.path("CORVASEL.GPH"));
  Outcome o = shop_.run("histlist", {"1", "North"}, "<Enter>");
  EXPECT_EQ(o.status, 1);
  // The 23 characters of the message and 57 spaces make up the full row of 80, so nothing else may
  // stand on it.
  EXPECT_EQ(o.line(3), "Xtract Sales data first" + std::string(57, ' '));
  EXPECT_EQ(corvasel_test::snapshots(o.screenlog).size(), 1u);  // waited for a key
  EXPECT_FALSE(corvasel_test::fileExists(shop_.vendor() + "/../printer.out"));
  std::map<std::string, std::string> after = shop_.files();
  // The test itself removed this file, so it is put back into the map before the two are compared.
  after["CORVASEL.GPH"] = before.at("CORVASEL.GPH");
  EXPECT_EQ(after, before);
}

TEST_F(HistlistTest, WhileAnotherProgramHoldsTheFilesNothingIsPrinted) {
  shop_.writeHistory("1", {record("Item", "S1")}, {{"00001", 1}});
  platform::Status status;
  auto other = storage::DataDirectory::open(shop_.vendor(), &status);
  ASSERT_TRUE(other) << status.message;
  // The open unit of work holds the directory until the rollback below, which comes after the
  // program has ended. The program therefore cannot get in, and the short wait set for it keeps
  // the test quick.
  ASSERT_TRUE(other->begin());
  Outcome o =
      shop_.run("histlist", {"1", "North"}, "<Enter>", 0, {{"CORVASEL_LOCK_WAIT_MS", "200"}});
  other->rollback();
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows(storage::kDirectoryBusyMessage)) << o.screen;
  EXPECT_FALSE(corvasel_test::fileExists(shop_.vendor() + "/../printer.out"));
}

TEST_F(HistlistTest, AnIndexEntryBeyondTheRecordsIsToldNotPrinted) {
  // The second entry names record 9 where there is one record. The good item before it is still
  // printed and the page closed, while the status and the error output tell of the fault.
  shop_.writeHistory("5", {record("Item", "S1")}, {{"00001", 1}, {"00002", 9}});
  Outcome o = shop_.run("histlist", {"5", "Far"}, noKeys(2));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("Fseek failed: history/hist#5.dat: there is no history record 9"),
            std::string::npos)
      << o.err;
  const std::string printed = shop_.printed();
  EXPECT_NE(printed.find("Item"), std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 3), "\r\n\f");
}

// A listing longer than the batches the records are read in: every item in the index's order
// (not the records'), and an entry beyond the records deep in it told after the items before it.
TEST_F(HistlistTest, ALongListingPrintsInIndexOrderAndTellsABadEntryAfterTheItemsBeforeIt) {
  constexpr int kItems = 1200, kBad = 1100;
  std::vector<HistoryRecord> records;
  for (int n = 1; n <= kItems; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Item %04d", n);
    records.push_back(record(name, "S" + std::to_string(n)));
  }
  IndexEntries index;
  for (int i = 1; i <= kItems; ++i) {
    char control[6];
    std::snprintf(control, sizeof control, "%05d", i);
    // 7 and 1200 have no common factor, so the good entries lead to different records, in an order
    // unlike the records' own: entry 1 to record 8, entry 171 to 1198, entry 172 to 5. Record 5000
    // lies past the 1200 written.
    index.emplace_back(control, i == kBad ? 5000 : static_cast<uint32_t>((i * 7) % kItems + 1));
  }
  shop_.writeHistory("ALL", records, index);
  Outcome o = shop_.run("histlist", {"ALL", "Combined"}, noKeys(kItems));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("there is no history record 5000"), std::string::npos) << o.err;
  const std::string printed = shop_.printed();
  std::vector<std::string> names;
  for (size_t at = printed.find("\r\nItem "); at != std::string::npos;
       at = printed.find("\r\nItem ", at + 1)) {
    // Skips the line end and takes the nine characters of a name such as "Item 0008".
    names.push_back(printed.substr(at + 2, 9));
  }
  // 1099 names: all items before the bad entry and none after it. A wrong count ends the test
  // here, before the loop below uses it to index the names.
  ASSERT_EQ(names.size(), static_cast<size_t>(kBad - 1));
  for (int i = 1; i < kBad; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Item %04d", (i * 7) % kItems + 1);
    ASSERT_EQ(names[i - 1], name) << "item " << i;
  }
  EXPECT_EQ(printed.substr(printed.size() - 3), "\r\n\f");
}

}  // namespace
}  // namespace history_test
