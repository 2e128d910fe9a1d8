// tillin end to end: key scripts on a real installation, the screen read back from the screen
// log (one snapshot per key read) and the store's sales file from disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "tests/sales/sales_fixture.h"

namespace sales_test {
namespace {

using corvasel_test::Outcome;
using corvasel_test::Snapshot;

// What a field of the form shows: the text between the brackets after its label.
std::string shown(const Snapshot& shot, const std::string& label) {
  for (const std::string& row : shot.rows) {
    const size_t at = row.find(label);
    if (at == std::string::npos) continue;
    const size_t open = row.find('[', at), close = row.find(']', at);
    return row.substr(open + 1, close - open - 1);
  }
  return "<no " + label + ">";
}
const char kControl[] = "Control Number";
const char kNew[] = "New On Hand";
const char kSold[] = "Units Sold";
const char kAdd[] = "Units To Add";

std::string messageLine(const Snapshot& shot) { return shot.rows[23]; }
std::string statusLine(const Snapshot& shot) { return shot.rows[24]; }
std::string line(const std::string& text) {
  return "  " + text + std::string(78 - text.size(), ' ');
}

class TillinTest : public ::testing::Test {
 protected:
  // Store 1: item 1 holds 10, items 2 and 4 have no figures in the store, item 3 only a reorder
  // point. Stock numbers run in the same order as the control numbers.
  void SetUp() override {
    common::ItemRecord c = stockedItem("00003", "C-3", 300);
    c.store(1).reorder_point = 2;
    items_ = {stockedItem("00001", "A-1", 150, 1, 10), stockedItem("00002", "B-2", 200), c,
              stockedItem("00004", "D-4", 400)};
    shop_.writeItems(items_);
  }
  Outcome entry(const std::string& keys, const std::string& store = "1") {
    Outcome o = shop_.run("tillin", {store}, keys);
    shots_ = corvasel_test::snapshots(o.screenlog);
    return o;
  }
  const Snapshot& last() const { return shots_.back(); }

  Shop shop_;
  std::vector<common::ItemRecord> items_;
  std::vector<Snapshot> shots_;
};

TEST_F(TillinTest, ACountGivesTheUnitsSoldAndTheLineIsStoredOnLeaving) {
  struct Case {
    const char* what;
    std::string keys;                      // after the lookup of item 1 (previous on hand 10)
    std::string stored_new, stored_units;  // "" : no line stored
  };
  const Case cases[] = {
      {"count 7", "7<Enter>", "     7", "     3"},
      {"count 12 accepted", "12<Enter>Y", "    12", "    -2"},
      {"count 12 accepted by y", "12<Enter>y", "    12", "    -2"},
      {"count 12 refused", "12<Enter>n<F1>", "", ""},
      {"count equal to the stock", "10<Enter>", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(shop_.file("SLTRX#1.dat").c_str());
    Outcome o = entry("00001<Enter>" + c.keys + "<Esc>");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<common::SalesLine> lines = shop_.sales(1);
    if (c.stored_units.empty()) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].control_number.str(), "00001");
    EXPECT_EQ(lines[0].unit_price, 150);
    EXPECT_EQ(lines[0].previous_on_hand.str(), "    10");
    EXPECT_EQ(lines[0].new_on_hand.str(), c.stored_new);
    EXPECT_EQ(lines[0].units_sold.str(), c.stored_units);
  }
}

TEST_F(TillinTest, TheInvalidSalesQuestionAndItsCancelAreShownAtTheirKeyReads) {
  entry("00001<Enter>12<Enter>n<Esc>");
  ASSERT_EQ(shots_.size(), 11u);  // one for each key read
  const Snapshot& question = shots_[shots_.size() - 2];
  EXPECT_EQ(messageLine(question), line("INVALID SALES, press <Y>es to accept"));
  EXPECT_EQ(shown(question, kNew), "12    ");
  EXPECT_EQ(statusLine(last()), line("Canceled Sales                       "));
  EXPECT_EQ(shown(last(), kNew), "      ");
  EXPECT_EQ(shown(last(), kSold), "      ");

  entry("00001<Enter>7<Enter><Esc>");
  // After the count: the units, and item 2 shown (Enter in the last field steps as F10).
  EXPECT_EQ(shown(last(), kControl), "00002");
  EXPECT_EQ(shown(last(), kNew), "      ");
}

// A stored line passed over with the keys is neither asked about again nor changed: a return
// (count above the stock, accepted) stays stored after the user comes back to it and leaves.
TEST_F(TillinTest, AStoredLinePassedOverIsNotAskedAboutAgain) {
  shop_.writeItems({stockedItem("00111", "K-1", 100, 1, 4), stockedItem("00112", "K-2", 100, 1, 6),
                    stockedItem("00113", "K-3", 100, 1, 2)});
  struct Case {
    const char* what;
    std::string keys;
    const char* stored_new;
    const char* stored_units;
    int questions;  // times INVALID SALES was asked
  };
  const Case cases[] = {
      {"count, back and on", "112<Enter>9<Enter>y<F9><F10><F10><F10><Esc>", "     9", "    -3", 1},
      {"back with Enter through the field", "112<Enter>9<Enter>y<F9><F10><Enter><Esc>", "     9",
       "    -3", 1},
      // Units beyond the stock leave a count below 0 in the count field: passed over, not refused.
      {"units, then the count field passed over", "112<Enter><F8>8<Tab>y<F8><F10><F9><F10><Esc>",
       "    -2", "     8", 1},
      // Typing in the field again is checked again.
      {"count typed again", "112<Enter>9<Enter>y<F9><F10><F9>8<Enter>y<Esc>", "     8", "    -2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shop_.writeSales(1, {});
    Outcome o = entry(c.keys);
    ASSERT_EQ(o.status, 0) << o.err;
    int questions = 0;
    for (const Snapshot& shot : shots_) {
      questions += messageLine(shot) == line("INVALID SALES, press <Y>es to accept");
    }
    EXPECT_EQ(questions, c.questions);
    const std::vector<common::SalesLine> lines = shop_.sales(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].control_number.str(), "00112");
    EXPECT_EQ(lines[0].previous_on_hand.str(), "     6");
    EXPECT_EQ(lines[0].new_on_hand.str(), c.stored_new);
    EXPECT_EQ(lines[0].units_sold.str(), c.stored_units);
  }
}

// "Canceled ..." tells of the entry just refused; the next accepted entry clears it.
TEST_F(TillinTest, AnAcceptedEntryClearsTheCanceledStatus) {
  struct Case {
    std::string keys;
    const char* status_before;  // at the key read before the last accepted entry's key
  };
  const Case cases[] = {
      {"00001<Enter>12<Enter>n7<Enter><Esc>", "Canceled Sales                       "},
      {"00001<Enter><F8>11<Tab>n3<Tab><Esc>", "Canceled Transaction              "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(entry(c.keys).status, 0);
    ASSERT_GE(shots_.size(), 3u);
    EXPECT_EQ(statusLine(shots_[shots_.size() - 3]), line(c.status_before));
    EXPECT_EQ(statusLine(last()), line(""));
  }
}

TEST_F(TillinTest, UnitsAddUpAndTheStockThatWouldGoNegativeIsAsked) {
  // F8 opens the units field; Tab goes round to it again.
  Outcome o = entry("00001<Enter><F8>3<Tab>4<Tab>4<Tab>n<F1><Esc>");
  ASSERT_EQ(o.status, 0);
  const Snapshot& question = shots_[shots_.size() - 3];
  EXPECT_EQ(messageLine(question), line("INVALID SALES, press <Y>es to accept"));
  EXPECT_EQ(shown(question, kSold), "     7");
  EXPECT_EQ(shown(question, kNew), "     3");
  const Snapshot& canceled = shots_[shots_.size() - 2];
  EXPECT_EQ(statusLine(canceled), line("Canceled Transaction              "));
  EXPECT_EQ(shown(canceled, kAdd), "     ");
  const std::vector<common::SalesLine> lines = shop_.sales(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].units_sold.str(), "     7");
  EXPECT_EQ(lines[0].new_on_hand.str(), "     3");
}

// Counts beyond the 16-bit range would wrap (a count of 70000 stored units of -4454); they are
// refused, and a stored line always keeps previous on hand - new on hand = units sold.
TEST_F(TillinTest, CountsAndUnitsBeyondTheSixteenBitRangeAreRefused) {
  struct Case {
    std::string keys;
    const char* message;
  };
  const Case cases[] = {
      {"70000<Enter>", "Enter a count from 0 to 32767"},
      {"32768<Enter>", "Enter a count from 0 to 32767"},
      {"-1<Enter>", "Enter a count from 0 to 32767"},
      {"<F8>40000<Tab>", "Enter units from -32767 to 32767"},
      {"<F8>99999<Tab>", "Enter units from -32767 to 32767"},
      {"<F8>30000<Tab>Y3000<Tab>", "Units sold must stay from -32767 to 32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::remove(shop_.file("SLTRX#1.dat").c_str());
    entry("00001<Enter>" + c.keys + "<F1><Esc>");
    bool seen = false;
    for (const Snapshot& shot : shots_) seen = seen || messageLine(shot) == line(c.message);
    EXPECT_TRUE(seen);
    for (const common::SalesLine& l : shop_.sales(1)) {
      EXPECT_EQ(l.previousOnHand() - l.newOnHand(), l.unitsSold());
      EXPECT_LE(l.unitsSold(), 32767);
    }
  }
  // The largest count that is accepted.
  std::remove(shop_.file("SLTRX#1.dat").c_str());
  entry("00001<Enter>32767<Enter>Y<Esc>");
  ASSERT_EQ(shop_.sales(1).size(), 1u);
  EXPECT_EQ(shop_.sales(1)[0].units_sold.str(), "-32757");
}

TEST_F(TillinTest, ALineIsStoredOnceThenRewrittenAndShownAgainWithItsStoredPrice) {
  items_[3].store(1).on_hand = 10;
  shop_.writeItems(items_);
  // Item 4 is the last: Enter (as F10) there stays on it with "End of data file".
  entry("<F10><F10><F10><F10>5<Enter><F8>1<Tab><F10><Esc>");
  EXPECT_EQ(messageLine(last()), line("End of data file"));
  std::vector<common::SalesLine> lines = shop_.sales(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].control_number.str(), "00004");
  EXPECT_EQ(lines[0].units_sold.str(), "     6");
  EXPECT_EQ(lines[0].new_on_hand.str(), "     4");

  // A new retail price: the line keeps the price it was made with, and shows its figures.
  items_[3].retail_price = 999;
  shop_.writeItems(items_);
  entry("00004<Enter><F1><Esc>");
  ASSERT_EQ(shots_.size(), 8u);
  EXPECT_EQ(shown(shots_[6], kSold), "     6");
  EXPECT_EQ(shown(shots_[6], kNew), "4     ");  // in the open field, being edited
  lines = shop_.sales(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].unit_price, 400);
}

TEST_F(TillinTest, StepsInBothOrdersWithTheirEndMessages) {
  struct Case {
    std::string keys;
    const char* control;  // shown at the last key read
    const char* message;
  };
  const Case cases[] = {
      {"<F9>", "     ", "Beginning of file"},
      {"<F10><F10><F9>", "00001", ""},
      {"<F5>", "     ", "First Stock Number"},
      {"<F6><F6><F6><F6><F6>", "00004", "Last Stock Number"},
      {"<F6><F6><F5>", "00001", ""},
      // Match Inv Form: only items stocked in the store stop the stepping.
      {"<F7>", "     ", "Match Inv Form: ON"},
      {"<F7><F10><F10>", "00003", ""},
      {"<F7><F10><F10><F10>", "00004", "End of data file"},  // passed over, still shown
      {"<F7><F7>", "     ", "Match Inv Form: OFF"},
      {"<F7><F6><F6>", "00002", ""},  // F5 and F6 do not skip
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(entry(c.keys + "<Esc>").status, 0);
    EXPECT_EQ(shown(last(), kControl), c.control);
    EXPECT_EQ(messageLine(last()), line(c.message));
  }
}

TEST_F(TillinTest, ControlAndStockNumberLookups) {
  struct Case {
    std::string keys;
    const char* control;
    const char* message;
    const char* status;
  };
  const Case cases[] = {
      {"<Enter>", "     ", "Enter Control Number or Press F10", ""},
      {"9<Enter>", "00009", "Item not in file", ""},
      {"3<Enter>", "00003", "", ""},  // zero-filled
      {"<F4>C-3<Enter>", "00003", "", "Enter Stock Number..."},
      {"<F4>C-3<Tab>", "00003", "Press Function key again", "Enter Stock Number..."},
      {"<F4>Z-9<Enter>", "     ", "Invalid Stock Number", "Enter Stock Number..."},
      // Enter in stock-number mode finds again; F1 leaves the mode (Enter then steps).
      {"<F4>C-3<Enter><Enter>", "00003", "", "Enter Stock Number..."},
      {"<F4>C-3<Enter><F1><F10><Enter>", "00002", "", "Enter Stock Number..."},
      {"1<Enter><F3>", "00001", "Invalid Function", ""},
      {"1<Enter><PgDn>", "00001", "Invalid Function", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(entry(c.keys + "<Esc>").status, 0);
    EXPECT_EQ(shown(last(), kControl), c.control);
    EXPECT_EQ(messageLine(last()), line(c.message));
    EXPECT_EQ(statusLine(last()), line(c.status));
  }
  // After a lookup field 1 is closed: digits typed go to the count.
  entry("1<Enter>8<Enter><Esc>");
  ASSERT_EQ(shop_.sales(1).size(), 1u);
  EXPECT_EQ(shop_.sales(1)[0].units_sold.str(), "     2");
}

TEST_F(TillinTest, HelpComesFromTheHelpFileOfTheField) {
  // A key for each page of the topic of field 1, then one for that of field 8.
  entry("<F2>xxx<F10><F8><F2>x<Esc>");
  auto text = [](const Snapshot& shot) {
    std::string all;
    for (const std::string& row : shot.rows) all += row;
    return all;
  };
  ASSERT_GE(shots_.size(), 3u);
  EXPECT_NE(text(shots_[1]).find("SALES ENTRY"), std::string::npos);
  EXPECT_NE(text(shots_[shots_.size() - 2]).find("UNITS TO ADD"), std::string::npos);
  EXPECT_EQ(text(last()).find("UNITS TO ADD"), std::string::npos) << "the window went";
  EXPECT_EQ(shown(last(), kAdd), "     ") << "field 8 is edited again";
}

TEST_F(TillinTest, StartAndEnd) {
  // Escape at once leaves the store's two files, empty; one snapshot for the one key read.
  Outcome o = entry("<Esc>", "2");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(shots_.size(), 1u);
  EXPECT_EQ(shown(shots_[0], "Store"), "2");
  EXPECT_EQ(o.screen.find_first_not_of(" \n"), std::string::npos) << "cleared at the end";
  EXPECT_EQ(corvasel_test::readFile(shop_.file("SLTRX#2.dat")).size(), 10u);
  EXPECT_TRUE(shop_.hasSalesFiles(2));

  EXPECT_EQ(shop_.run("tillin", {}, "<Esc>").status, 1);
  for (const char* store : {"0", "6", "x", "1/../../y", ""}) {
    SCOPED_TRACE(store);
    o = entry("x", store);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.shows("The store must be a number from 1 to 5")) << o.screen;
  }
  for (int store : {1, 3, 4, 5}) EXPECT_FALSE(shop_.hasSalesFiles(store));

  std::remove(shop_.file("datafile.ndx").c_str());
  o = entry("x", "3");
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("datafile.ndx: the index is missing")) << o.screen;
  EXPECT_TRUE(o.shows("run REPAIR (Maint menu; fixfiles)")) << o.screen;
  EXPECT_EQ(o.err.find("Cannot find program"), std::string::npos) << o.err;
  EXPECT_FALSE(corvasel_test::fileExists(shop_.file("datafile.ndx")));
  std::remove(shop_.file("datafile.dat").c_str());
  o = entry("x", "3");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("Error ts006: Cannot find program"), std::string::npos) << o.err;
  EXPECT_FALSE(shop_.hasSalesFiles(3));
}

// The index of a sales file copied without it is made anew: the item keyed again edits its
// line instead of storing a second one.
TEST_F(TillinTest, ALostSalesIndexIsMadeAnewSoNoItemIsStoredTwice) {
  shop_.writeSales(1, {saleOf(items_[0], 1, 4)});
  std::remove(shop_.file("SLTRX#1.ndx").c_str());
  entry("00001<Enter>5<Enter><Esc>");
  const std::vector<common::SalesLine> lines = shop_.sales(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].units_sold.str(), "     5");
  EXPECT_TRUE(shop_.hasSalesFiles(1));
}

// A sales file of a few thousand lines keyed in no order (an index of several levels): the entry
// opens over it without reading its lines, finds a stored line by the index and rewrites it in
// place, adds a new one at the end, and leaves every other line as it was. The same file copied
// without its index gets it made anew from the lines.
TEST_F(TillinTest, ABigSalesFileIsEditedInPlaceAndItsLostIndexMadeAnew) {
  constexpr int kItems = 3000;
  std::vector<common::ItemRecord> items;
  for (int n = 1; n <= kItems; ++n) {
    items.push_back(stockedItem(controlNumber(n), "S-" + std::to_string(n), 100 + n, 1, 50));
  }
  shop_.writeItems(items);
  std::vector<int> keyed;  // every item but the last, in a shuffled order
  for (int n = 1; n < kItems; ++n) keyed.push_back(n);
  std::shuffle(keyed.begin(), keyed.end(), std::mt19937(5));
  std::vector<common::SalesLine> lines;
  for (int n : keyed) lines.push_back(saleOf(items[n - 1], 1, 1 + n % 7));
  const size_t at = std::find(keyed.begin(), keyed.end(), 1234) - keyed.begin();

  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "index lost" : "index there");
    shop_.writeSales(1, lines);
    if (lost) std::remove(shop_.file("SLTRX#1.ndx").c_str());
    // Item 1234's line shows its stored units; a count of 40 makes them 10.
    Outcome o = entry("01234<Enter>40<F1>03000<Enter>45<F1><Esc>");
    ASSERT_EQ(o.status, 0) << o.err;
    bool shown_stored = false;
    for (const Snapshot& shot : shots_) {
      shown_stored |=
          shown(shot, kControl) == "01234" && shown(shot, kSold) == lines[at].units_sold.str();
    }
    EXPECT_TRUE(shown_stored);
    std::vector<common::SalesLine> expected = lines;
    common::setCount(&expected[at].new_on_hand, 40);
    common::setCount(&expected[at].units_sold, 10);
    expected.push_back(saleOf(items[kItems - 1], 1, 5));
    const std::vector<common::SalesLine> stored = shop_.sales(1);
    ASSERT_EQ(stored.size(), expected.size());
    for (size_t i = 0; i < stored.size(); ++i) {
      ASSERT_EQ(stored[i], expected[i]) << "line " << i + 1;
    }
    const corvasel_test::IndexEntries entries =
        corvasel_test::readIndex(shop_.file("SLTRX#1.ndx"), common::sales_line::kControlKeyLength);
    ASSERT_EQ(entries.size(), stored.size());
    for (const auto& [key, n] : entries) {
      ASSERT_EQ(stored[n - 1].controlKey(), key) << "record " << n;
    }
  }
}

// The entry reads no more of the sales file at its start than it needs. Lines swapped behind the
// index's back are told: the first or last line out of its place at the start, one between at
// the lookup that meets it (found by control number, by a step in the item master, by stock
// number). The program ends with status 1 and nothing is written: the count typed would
// otherwise have gone over the other item's line, or the item's own line been stored twice.
TEST_F(TillinTest, LinesOutOfStepWithTheIndexAreToldAndNothingIsWritten) {
  const std::vector<std::string> files = {"SLTRX#1.dat", "SLTRX#1.ndx"};
  auto entryOf = [](int record, const char* key, const char* held) {
    return "SLTRX#1.ndx: its entry for record " + std::to_string(record) +
           " of SLTRX#1.dat has the key \"" + key + "\" but the record holds \"" + held +
           "\"; run REPAIR (Maint menu; fixfiles)";
  };
  struct Case {
    int swapped;  // lines `swapped` and `swapped` + 1 change places
    const char* keys;
    std::string told;
  };
  const Case cases[] = {
      {1, "x",
       "SLTRX#1.ndx: the index is out of step with SLTRX#1.dat (line 1 is not in it); run REPAIR"},
      {3, "x",
       "SLTRX#1.ndx: the index is out of step with SLTRX#1.dat (line 4 is not in it); run REPAIR"},
      {2, "00003<Enter>7<F1><Esc>x", entryOf(3, "00003", "00002")},
      {2, "<F10><F10>7<F1><Esc>x", entryOf(2, "00002", "00003")},
      {2, "<F4>C-3<Enter>7<F1><Esc>x", entryOf(3, "00003", "00002")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::vector<common::SalesLine> lines;
    for (const common::ItemRecord& item : items_) lines.push_back(saleOf(item, 1, 1));
    shop_.writeSales(1, lines);
    std::string bytes = corvasel_test::readFile(shop_.file("SLTRX#1.dat"));
    const size_t size = common::sales_line::kSize;
    const size_t first = storage::kRecordHeaderSize + (c.swapped - 1) * size;
    const std::string line_one = bytes.substr(first, size);
    bytes.replace(first, size, bytes.substr(first + size, size));
    bytes.replace(first + size, size, line_one);
    corvasel_test::writeFile(shop_.file("SLTRX#1.dat"), bytes);
    const Shop::Files before = shop_.snapshot(files);
    const Outcome o = entry(c.keys);
    std::string screen = o.screen;
    std::erase(screen, '\n');
    EXPECT_EQ(o.status, 1) << o.screen;
    EXPECT_NE(screen.find(c.told), std::string::npos) << o.screen;
    EXPECT_EQ(shop_.snapshot(files), before);
  }
}

}  // namespace
}  // namespace sales_test
