// histxfer end to end: the first year on the first run, the period questions and their checks,
// replace and add, one store and the combined stores, new and changed items, refusals that
// write nothing, and a run killed at random that leaves the history as before or as after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/history_file.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "tests/history/history_fixture.h"
#include "tests/support/kill_safety.h"

namespace history_test {
namespace {

using common::HistoryRecord;
using corvasel_test::Outcome;

// March of year slot 2.
constexpr char kMarchOfSlot2[] = "3<Enter>2<Enter>y";
constexpr size_t kMarch2 = common::history_record::element(2, 3);

std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

class HistxferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shop_.writeFirstYear(1991);
    shop_.writeItems({item("00002", "HOSE", 3), item("00001", "AXE", 100)});
  }
  Outcome transfer(const std::string& store, const std::string& mode,
                   const std::string& keys = kMarchOfSlot2) {
    Outcome o = shop_.run("histxfer", {store, mode}, keys);
    EXPECT_EQ(o.status, 0) << store << " " << mode << o.err << o.screen;
    return o;
  }

  Shop shop_;
};

TEST_F(HistxferTest, TheFirstRunAsksTheYearAndWritesItWithTheHistory) {
  std::filesystem::remove(shop_.path("CORVASEL.GPH"));
  // Any key but Enter after the year asks for it again.
  Outcome o = shop_.run("histxfer", {"3", "r"},
                        "1990<Enter>x1991<Enter><Enter>" + std::string(kMarchOfSlot2));
  ASSERT_EQ(o.status, 0) << o.err << o.screen;
  EXPECT_EQ(corvasel_test::readFile(shop_.path("CORVASEL.GPH")), "1991");
  const std::vector<corvasel_test::Snapshot> shots = corvasel_test::snapshots(o.screenlog);
  ASSERT_GE(shots.size(), 12u);
  // The year overwrites the Xs; Enter goes to the next line.
  EXPECT_EQ(shots[0].rows[1], padded("Initializing Graphics"));
  EXPECT_EQ(shots[0].rows[2], padded("Enter the Current Year as XXXX"));
  EXPECT_EQ(shots[4].rows[2], padded("Enter the Current Year as 1990"));
  EXPECT_EQ(shots[5].rows[2], padded("Enter the Current Year as 1990"));
  EXPECT_EQ(shots[5].rows[5], padded(" 1990 will be the first year used"));
  EXPECT_EQ(shots[5].rows[6], padded("Press [ENTER] to accept or [ESCAPE] to redo"));
  EXPECT_EQ(shots[6].rows[2], padded("Enter the Current Year as XXXX"));  // asked again
  // The period questions with the years of the five slots.
  EXPECT_EQ(o.line(0), padded("                    SALES HISTORY"));
  EXPECT_EQ(o.line(1), padded("       Transfer data from Data File to History File"));
  EXPECT_EQ(o.line(4), padded("    Unit Sales figures will be transferred from the"));
  EXPECT_EQ(o.line(5), padded("CURRENT SALES figures in the Master Data file for the"));
  EXPECT_EQ(o.line(7), padded("that the data represents:"));
  EXPECT_EQ(o.line(8), padded("Enter the Month number [1-12]: [3 ]"));
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(o.line(8 + k), padded("    " + std::to_string(k) + " - " + std::to_string(1990 + k)));
  }
  EXPECT_EQ(o.line(15), padded("Enter the Year Number [1-5] [2]"));
  EXPECT_EQ(o.line(16), padded("Is the Month = March     and the year = 1992 correct?"));
  EXPECT_EQ(o.line(18), padded(std::string(16, ' ') + " <Y>es,<N>o or <Esc>ape [y]"));
  EXPECT_EQ(o.line(19), padded("Processing...."));

  // A new record: zero but for the month written, and the item's own texts and figures.
  const std::vector<HistoryRecord> records = shop_.history("3");
  ASSERT_EQ(records.size(), 2u);
  const HistoryRecord& axe = records[0];  // stock-number order: AXE first
  EXPECT_EQ(axe.description.str(), "Item 00001");
  EXPECT_EQ(axe.vendor_name.str(), "Vendor AXE");
  EXPECT_EQ(axe.stock_number.str(), "AXE");
  EXPECT_EQ(axe.cost, 100 + '1');
  EXPECT_EQ(axe.retail_price, 250);
  EXPECT_EQ(axe.on_hand, 30);
  EXPECT_EQ(axe.reorder_point, 60);
  EXPECT_EQ(axe.stock_level, 90);
  EXPECT_EQ(axe.on_order, 120);
  for (size_t e = 0; e < common::history_record::kElements; ++e) {
    EXPECT_EQ(axe.unit_sales[e], e == kMarch2 ? 103 : 0) << "element " << e;
  }
  EXPECT_EQ(records[1].unit_sales[kMarch2], 6);
  EXPECT_EQ(shop_.historyCount("3"), 2);
  EXPECT_EQ(shop_.stockIndex("3"), (IndexEntries{{"AXE", 1}, {"HOSE", 2}}));
  EXPECT_EQ(shop_.controlIndex("3"), (IndexEntries{{"00001", 1}, {"00002", 2}}));
}

TEST_F(HistxferTest, AddModeAddsToTheMonthAndReplaceModeSetsIt) {
  struct Case {
    const char* second_mode;
    uint16_t expected;
  };
  // Only a lower-case "r" replaces: "R" or "replace" with a capital adds.
  for (const Case& c : {Case{"a", 206}, Case{"R", 206}, Case{"Replace", 206}, Case{"r", 103},
                        Case{"rx", 103}, Case{"", 206}}) {
    Shop shop;
    shop.writeFirstYear(1991);
    shop.writeItems({item("00001", "AXE", 100)});
    ASSERT_EQ(shop.run("histxfer", {"3", "r"}, kMarchOfSlot2).status, 0);
    ASSERT_EQ(shop.run("histxfer", {"3", c.second_mode}, kMarchOfSlot2).status, 0);
    const std::vector<HistoryRecord> records = shop.history("3");
    ASSERT_EQ(records.size(), 1u) << c.second_mode;
    EXPECT_EQ(records[0].unit_sales[kMarch2], c.expected) << c.second_mode;
  }
}

TEST_F(HistxferTest, TheCombinedHistoryHoldsTheSumsOfTheFiveStores) {
  common::ItemRecord big = item("00003", "BIG", 0);
  for (int k = 1; k <= 5; ++k) {
    big.store(k).period_sales = 20000;  // 100000 wraps to 34464
    big.store(k).on_hand = 65535;       // 5 x 65535 wraps to 65531
  }
  shop_.writeItems({item("00001", "AXE", 100), big});
  transfer("ALL", "r");
  std::vector<HistoryRecord> all = shop_.history("ALL");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].unit_sales[kMarch2], 5 * 100 + 15);
  EXPECT_EQ(all[0].on_hand, 150);
  EXPECT_EQ(all[0].reorder_point, 300);
  EXPECT_EQ(all[0].stock_level, 450);
  EXPECT_EQ(all[0].on_order, 600);
  EXPECT_EQ(all[1].unit_sales[kMarch2], 100000 % 65536);
  EXPECT_EQ(all[1].on_hand, (5 * 65535) % 65536);
  // Store 1 has files of its own; the combined figures are not in them.
  EXPECT_FALSE(corvasel_test::fileExists(shop_.path("history/hist#1.dat")));
  transfer("1", "r");
  EXPECT_EQ(shop_.history("1")[0].unit_sales[kMarch2], 101);
  EXPECT_EQ(shop_.history("1")[0].on_hand, 10);
  EXPECT_EQ(shop_.history("ALL")[0].unit_sales[kMarch2], 515);
}

TEST_F(HistxferTest, ItemsComeGoAndChangeTheirControlNumber) {
  transfer("2", "r");
  common::ItemRecord removed = item("00001", "AXE", 0);
  removed.control_number.bytes[0] = removed.control_number.bytes[1] = '\xFF';
  // HOSE gets control number 00009; AXE is deleted; CART is new; NOSALE has no sales at all.
  common::ItemRecord nosale = item("00005", "NOSALE", 0);
  for (common::StoreBlock& s : nosale.stores) s.period_sales = 0;
  shop_.writeItems({item("00009", "HOSE", 7), removed, item("00004", "CART", 1), nosale});
  transfer("2", "a", "1<Enter>1<Enter>y");
  const std::vector<HistoryRecord> records = shop_.history("2");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].stock_number.str(), "AXE");  // stays in the data file
  EXPECT_EQ(records[1].stock_number.str(), "HOSE");
  EXPECT_EQ(records[1].unit_sales[kMarch2], 5);
  EXPECT_EQ(records[1].sales(1, 1), 9);
  EXPECT_EQ(records[2].stock_number.str(), "CART");
  EXPECT_EQ(records[3].stock_number.str(), "NOSALE");
  EXPECT_EQ(records[3].unit_sales, (std::array<uint16_t, 60>{}));
  EXPECT_EQ(shop_.stockIndex("2"),
            (IndexEntries{{"AXE", 1}, {"CART", 3}, {"HOSE", 2}, {"NOSALE", 4}}));
  EXPECT_EQ(shop_.controlIndex("2"), (IndexEntries{{"00004", 3}, {"00005", 4}, {"00009", 2}}));
  // The description and vendor stay as they were first taken.
  common::ItemRecord renamed = item("00009", "HOSE", 7);
  renamed.description.set("Renamed");
  renamed.cost = 777;
  shop_.writeItems({renamed});
  transfer("2", "a");
  EXPECT_EQ(shop_.history("2")[1].description.str(), "Item 00002");
  EXPECT_EQ(shop_.history("2")[1].cost, 777);
  EXPECT_EQ(shop_.controlIndex("2"), (IndexEntries{{"00009", 2}}));
}

TEST_F(HistxferTest, ItemsSharingAStockNumberShareOneRecord) {
  for (const char* mode : {"a", "r"}) {
    Shop shop;
    shop.writeFirstYear(1991);
    // In stock-number order (the record order among equal stock numbers) 00002 comes last.
    shop.writeItems(
        {item("00007", "SAME", 10), item("00002", "SAME", 20), item("00002", "SAME", 20)});
    ASSERT_EQ(shop.run("histxfer", {"4", mode}, kMarchOfSlot2).status, 0) << mode;
    const std::vector<HistoryRecord> records = shop.history("4");
    ASSERT_EQ(records.size(), 1u) << mode;
    EXPECT_EQ(records[0].unit_sales[kMarch2], mode[0] == 'a' ? 14 + 24 + 24 : 24) << mode;
    EXPECT_EQ(shop.controlIndex("4"), (IndexEntries{{"00002", 1}, {"00007", 1}})) << mode;
  }
}

// An item master of several read blocks whose file order is far from its stock-number order,
// with deleted records and stock numbers shared: the history takes the items in stock-number
// order (new records appended so), each with its own figures.
TEST_F(HistxferTest, ALargeItemMasterGoesInStockNumberOrderWhateverItsFileOrder) {
  constexpr int kItems = 12000;
  std::vector<common::ItemRecord> items;
  std::map<std::string, std::vector<int>> by_stock;  // stock number -> live items, in file order
  for (int k = 0; k < kItems; ++k) {
    char control[6], stock[12];
    std::snprintf(control, sizeof control, "%05d", k);
    // A permutation of the file order; every 50th item shares the stock number of the one before.
    const int shuffled = (k * 7919) % kItems;
    std::snprintf(stock, sizeof stock, "S%05d", k % 50 == 49 ? ((k - 1) * 7919) % kItems : shuffled);
    common::ItemRecord it = item(control, stock, k % 300);
    if (k % 97 == 13) {
      it.control_number.bytes[0] = it.control_number.bytes[1] = '\xFF';
    } else {
      by_stock[stock].push_back(k);
    }
    items.push_back(it);
  }
  shop_.writeItems(items);
  transfer("ALL", "a");
  const std::vector<HistoryRecord> records = shop_.history("ALL");
  ASSERT_EQ(records.size(), by_stock.size());
  IndexEntries control, stock;
  size_t n = 0;
  for (const auto& [number, sharing] : by_stock) {
    const HistoryRecord& record = records[n++];
    ASSERT_EQ(record.stock_number.str(), number) << n;
    EXPECT_EQ(record.description.str(), items[sharing[0]].description.str()) << number;
    // Added up over the items of the stock number, each the sum of its five stores.
    int sold = 0;
    for (int k : sharing) sold += 5 * (k % 300) + 15;
    EXPECT_EQ(record.unit_sales[kMarch2], sold) << number;
    stock.emplace_back(number, n);
    for (int k : sharing) control.emplace_back(items[k].control_number.str(), n);
  }
  std::sort(control.begin(), control.end());
  EXPECT_EQ(shop_.stockIndex("ALL"), stock);
  EXPECT_EQ(shop_.controlIndex("ALL"), control);
}

// An index entry naming a record of another stock number is told, and the one told is the first
// met in stock-number order, not in the order of the records in the file; nothing is written.
TEST_F(HistxferTest, ADamagedStockIndexOfTheItemMasterIsToldAtItsFirstBadEntry) {
  // Records 1-5 hold E, D, C, B, A: the walk takes record 5 first and record 1 last.
  shop_.writeItems({item("00001", "E"), item("00002", "D"), item("00003", "C"),
                    item("00004", "B"), item("00005", "A")});
  transfer("1", "r");
  std::string data = corvasel_test::readFile(shop_.path("datafile.dat"));
  constexpr size_t kHeader = 10;
  data[kHeader + 0 * common::item_record::kSize + common::item_record::kStock] = 'Z';  // E -> Z
  data[kHeader + 3 * common::item_record::kSize + common::item_record::kStock] = 'Y';  // B -> Y
  corvasel_test::writeFile(shop_.path("datafile.dat"), data);
  const std::map<std::string, std::string> before = shop_.files();
  Outcome o = shop_.run("histxfer", {"1", "a"}, kMarchOfSlot2 + std::string("<Enter>"));
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("Cannot read the item master: datafile.stx: its entry for record 4 of"))
      << o.screen;
  EXPECT_TRUE(o.shows("has the key \"B\" but the record holds \"Y\"; run REPAIR")) << o.screen;
  EXPECT_TRUE(o.shows("The history files are unchanged.")) << o.screen;
  EXPECT_EQ(shop_.files(), before);
}

// Control numbers as a hand-made or damaged item master may hold them: a byte above 127, bytes
// after the zero byte. The index holds each pair once, by the key up to its zero byte.
TEST_F(HistxferTest, OddControlNumbersAreIndexedByTheirKeys) {
  common::ItemRecord high = item("0\xE9" "001", "HIGH", 1), after_zero = item("00003", "TAIL", 2),
                     again = item("00003", "TAIL2", 2);
  after_zero.control_number.bytes[2] = '\0';  // "00", then "03"
  again.control_number.bytes[2] = '\0';
  again.control_number.bytes[4] = '9';  // "00" as well, then "09"
  shop_.writeItems({item("00002", "HOSE", 3), high, after_zero, again, item("00001", "AXE", 100)});
  transfer("2", "r");
  EXPECT_EQ(shop_.stockIndex("2"),
            (IndexEntries{{"AXE", 1}, {"HIGH", 2}, {"HOSE", 3}, {"TAIL", 4}, {"TAIL2", 5}}));
  EXPECT_EQ(shop_.controlIndex("2"), (IndexEntries{{"00", 4},
                                                   {"00", 5},
                                                   {"00001", 1},
                                                   {"00002", 3},
                                                   {"0\xE9"
                                                    "001",
                                                    2}}));
}

TEST_F(HistxferTest, AnEmptyItemMasterEmptiesTheControlIndexOnly) {
  transfer("5", "r");
  shop_.writeItems({});
  transfer("5", "r");
  EXPECT_EQ(shop_.historyCount("5"), 2);
  EXPECT_EQ(shop_.stockIndex("5").size(), 2u);
  EXPECT_TRUE(shop_.controlIndex("5").empty());
}

TEST_F(HistxferTest, TheQuestionsComeAgainForNoAWrongMonthOrAWrongSlot) {
  // "n", a month of 13 or 0, a slot of 6 or 0: each shows the questions again from row 4.
  Outcome o = transfer("1", "r",
                       "4<Enter>1<Enter>n"
                       "13<Enter>0<Enter>"
                       "12<Enter>6<Enter>12<Enter>0<Enter>"
                       "12<Enter>5<Enter>Y");
  EXPECT_EQ(o.line(16), padded("Is the Month = December  and the year = 1995 correct?"));
  const std::vector<HistoryRecord> records = shop_.history("1");
  ASSERT_EQ(records.size(), 2u);
  for (const HistoryRecord& r : records) {
    for (size_t e = 0; e < common::history_record::kElements; ++e) {
      EXPECT_EQ(r.unit_sales[e] != 0, e == common::history_record::element(5, 12)) << e;
    }
  }
  // Each wrong answer rang the bell and went back to the month.
  const std::vector<corvasel_test::Snapshot> shots = corvasel_test::snapshots(o.screenlog);
  int month_questions = 0;
  for (size_t i = 1; i < shots.size(); ++i) {
    if (shots[i].rows[8] == padded("Enter the Month number [1-12]: [  ]") &&
        shots[i - 1].rows[8] != shots[i].rows[8]) {
      ++month_questions;
    }
  }
  EXPECT_EQ(month_questions, 5);
}

TEST_F(HistxferTest, RefusalsWriteNothing) {
  shop_.writeItems({item("00001", "AXE", 1)});
  transfer("ALL", "r");
  std::filesystem::remove(shop_.path("CORVASEL.GPH"));
  const std::map<std::string, std::string> before = shop_.files();
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    int status;
    const char* shown;  // on the final screen; nullptr: nothing below the title
  };
  const Case cases[] = {
      {{}, "2026<Enter><Enter>", 1, "Usage: histxfer [store] [replace/add]"},
      {{"ALL"}, "2026<Enter><Enter>", 1, "Usage: histxfer [store] [replace/add]"},
      {{"0", "r"}, "2026<Enter><Enter>", 1, "There is no store \"0\": the store is 1 to 5 or ALL"},
      {{"X", "r"}, "2026<Enter><Enter>", 1, "There is no store \"X\": the store is 1 to 5 or ALL"},
      {{"6", "r"}, "2026<Enter><Enter>", 1, "There is no store \"6\": the store is 1 to 5 or ALL"},
      {{"1/../../x", "r"}, "2026<Enter><Enter>", 1, "There is no store \"1/../../x\""},
      {{"ALL", "r"}, "2026<Enter><Enter>3<Enter>2<Enter><Esc>", 1, nullptr},
  };
  for (const Case& c : cases) {
    const std::string label = c.args.empty() ? "no arguments" : c.args[0];
    Outcome o = shop_.run("histxfer", c.args, c.keys);
    EXPECT_EQ(o.status, c.status) << label << o.err;
    if (c.shown) {
      EXPECT_TRUE(o.shows(c.shown)) << label << o.screen;
    } else if (c.keys.find("<Esc>") == std::string::npos) {
      EXPECT_EQ(o.screen.substr(2 * 81).find_first_not_of(" \n"), std::string::npos) << label;
    }
    EXPECT_EQ(shop_.files(), before) << label;
  }
}

// Every question of the extract can be left with Escape: status 1 and nothing made, neither the
// graph settings file nor any history file.
TEST_F(HistxferTest, EscapeLeavesEveryQuestionAndMakesNothing) {
  std::filesystem::remove(shop_.path("CORVASEL.GPH"));
  const std::map<std::string, std::string> before = shop_.files();
  const char* cases[] = {
      "<Esc>",                                        // the first year
      "20<Esc>",                                      // the first year, half typed
      "2026<Enter><Esc>",                             // its confirmation
      "2026<Enter><Enter><Esc>",                      // the month
      "2026<Enter><Enter>3<Enter><Esc>",              // the year slot
      "2026<Enter><Enter>3<Enter>2<Enter><Esc>",      // the confirmation of the period
      "2026<Enter><Enter>3<Enter>2<Enter>n1<Esc>",    // the month asked again
  };
  for (const char* keys : cases) {
    SCOPED_TRACE(keys);
    Outcome o = shop_.run("histxfer", {"1", "r"}, keys);
    EXPECT_EQ(o.status, 1) << o.err << o.screen;
    EXPECT_EQ(shop_.files(), before);
    EXPECT_FALSE(corvasel_test::fileExists(shop_.path("CORVASEL.GPH")));
  }
  // With the graph settings file there already, the month and the slot are left the same way.
  shop_.writeFirstYear(1991);
  const std::map<std::string, std::string> with_year = shop_.files();
  for (const char* keys : {"<Esc>", "3<Enter><Esc>"}) {
    SCOPED_TRACE(keys);
    EXPECT_EQ(shop_.run("histxfer", {"ALL", "a"}, keys).status, 1);
    EXPECT_EQ(shop_.files(), with_year);
  }
}

// A first year outside 1900-2099 would name the wrong years for good: it is asked again.
TEST_F(HistxferTest, AFirstYearOutsideItsCenturiesIsAskedAgain) {
  for (const char* typed : {"26", "1899", "2100", "-1"}) {
    SCOPED_TRACE(typed);
    std::filesystem::remove(shop_.path("CORVASEL.GPH"));
    Outcome o = shop_.run("histxfer", {"3", "r"},
                          std::string(typed) + "<Enter>2026<Enter><Enter>" + kMarchOfSlot2);
    ASSERT_EQ(o.status, 0) << o.err << o.screen;
    EXPECT_EQ(corvasel_test::readFile(shop_.path("CORVASEL.GPH")), "2026");
    EXPECT_EQ(o.line(16), padded("Is the Month = March     and the year = 2027 correct?"));
    // No "will be the first year used" for the wrong one.
    for (const corvasel_test::Snapshot& shot : corvasel_test::snapshots(o.screenlog)) {
      EXPECT_NE(shot.rows[5], padded(" " + std::string(typed) + " will be the first year used"));
    }
  }
}

TEST_F(HistxferTest, WithoutTheItemMasterEveryHistoryFileStaysAsItWas) {
  transfer("2", "r");
  // A lost index is damage to repair; a missing data file is missing.
  const std::map<std::string, std::string> told = {
      {"datafile.stx", "datafile.stx: the index is missing"},
      {"datafile.dat", "datafile.dat: No such file or directory"}};
  for (const char* name : {"datafile.stx", "datafile.dat"}) {
    std::filesystem::remove(shop_.path(name));
    const std::map<std::string, std::string> before = shop_.files();
    Outcome o = shop_.run("histxfer", {"2", "a"}, kMarchOfSlot2 + std::string("<Enter>"));
    EXPECT_EQ(o.status, 1) << name;
    EXPECT_TRUE(o.shows("Cannot open the item master: ")) << name << o.screen;
    EXPECT_TRUE(o.shows(told.at(name))) << name << o.screen;
    EXPECT_TRUE(o.shows("The history files are unchanged.")) << o.screen;
    EXPECT_EQ(shop_.files(), before) << name;
    EXPECT_EQ(shop_.controlIndex("2").size(), 2u) << name;
  }
}

TEST_F(HistxferTest, WhileAnotherProgramHoldsTheFilesNothingIsWritten) {
  transfer("ALL", "r");
  std::filesystem::remove(shop_.path("CORVASEL.GPH"));
  const std::map<std::string, std::string> before = shop_.files();
  platform::Status status;
  auto other = storage::DataDirectory::open(shop_.vendor(), &status);
  ASSERT_TRUE(other) << status.message;
  ASSERT_TRUE(other->begin());  // another program's unit of work
  Outcome o = shop_.run("histxfer", {"ALL", "a"},
                        "2026<Enter><Enter>" + std::string(kMarchOfSlot2) + "<Enter>", 0,
                        {{"CORVASEL_LOCK_WAIT_MS", "200"}});
  other->rollback();
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows(storage::kDirectoryBusyMessage)) << o.screen;
  EXPECT_TRUE(o.shows("The history files are unchanged.")) << o.screen;
  EXPECT_EQ(shop_.files(), before);
}

TEST_F(HistxferTest, ADamagedHistoryIsToldAndLeftForTheRepair) {
  transfer("3", "r");
  // The count says one record where the file holds two.
  std::string data = corvasel_test::readFile(shop_.path("history/hist#3.dat"));
  data[0] = 1;
  corvasel_test::writeFile(shop_.path("history/hist#3.dat"), data);
  const std::map<std::string, std::string> before = shop_.files();
  Outcome o = shop_.run("histxfer", {"3", "a"}, kMarchOfSlot2 + std::string("<Enter>"));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("history/hist#3.dat: its record count 1 does not fit its size"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(shop_.files(), before);
  // The repair makes the count whole again, and the next transfer goes through.
  ASSERT_EQ(shop_.run("fixfiles", {}, "").status, 0);
  transfer("3", "a");
  EXPECT_EQ(shop_.history("3")[1].unit_sales[kMarch2], 12);
}

TEST_F(HistxferTest, TheRepairRebuildsTheIndexesTheTransferMade) {
  shop_.writeItems({item("00002", "HOSE", 3), item("00001", "AXE", 100), item("00008", "HOSE")});
  transfer("ALL", "r");
  transfer("4", "r");
  const std::map<std::string, std::string> made = shop_.files();
  for (const char* store : {"ALL", "4"}) {
    const common::HistoryNames names = common::historyNames(store);
    const IndexEntries control = shop_.controlIndex(store), stock = shop_.stockIndex(store);
    std::filesystem::remove(shop_.path(names.control_index));
    corvasel_test::writeFile(shop_.path(names.stock_index), "garbage");
    Outcome o = shop_.run("fixfiles", {}, "");
    EXPECT_EQ(o.status, 0) << o.screen;
    EXPECT_EQ(shop_.controlIndex(store), control) << store;
    EXPECT_EQ(shop_.stockIndex(store), stock) << store;
    EXPECT_EQ(shop_.files().at(names.data), made.at(names.data)) << store;
  }
}

// The whole extract is one unit of work: killed at any instant, the history files and the graph
// settings file are exactly as before or exactly as after, once the next program has opened the
// directory. (Hundreds of kills on 100,000 items: bench/history.)
TEST(HistxferKill, AKilledExtractLeavesTheHistoryAsBeforeOrAsAfter) {
  Shop shop;
  std::vector<common::ItemRecord> items;
  for (int n = 0; n < 20000; ++n) {
    char control[6], stock[12];
    std::snprintf(control, sizeof control, "%05d", (n * 7919) % 100000);
    std::snprintf(stock, sizeof stock, "S%07d", (n * 104729) % 1000003);
    items.push_back(item(control, stock, n % 50));
  }
  shop.writeItems(items);
  shop.writeFirstYear(2024);
  ASSERT_EQ(shop.run("histxfer", {"ALL", "r"}, kMarchOfSlot2).status, 0);
  std::filesystem::remove(shop.path("CORVASEL.GPH"));
  const std::string keys = "2026<Enter><Enter>" + std::string(kMarchOfSlot2);
  const std::map<std::string, std::string> before = shop.files();
  corvasel_test::KillSafety k;
  k.vendor = shop.vendor();
  // Back to the state before, as the files were copied aside.
  k.reset = [&] {
    for (const auto& [name, bytes] : shop.files()) {
      if (!before.count(name)) std::filesystem::remove(shop.path(name));
    }
    for (const auto& [name, bytes] : before) corvasel_test::writeFile(shop.path(name), bytes);
  };
  k.run = [&](int kill_ms) { return shop.run("histxfer", {"ALL", "a"}, keys, kill_ms); };
  k.files = [&] { return shop.files(); };
  k.kills = 30;
  // Most kills land while the files are written, at the end of the run; a few after its end.
  k.window = [](int whole_ms) { return std::pair<int, int>(whole_ms / 4, whole_ms * 13 / 10 + 2); };
  corvasel_test::KillSafetyResult r = corvasel_test::checkKillSafety(k);
  // On a loaded machine the timed whole run can be much faster than the killed ones, so every
  // kill may fall after the commit; then the kills are tried again earlier in the run, so that
  // some of them do fall while the files are written.
  for (int again = 0; again < 2 && r.as_before == 0 && !HasFailure(); ++again) {
    k.window = [](int whole_ms) { return std::pair<int, int>(1, whole_ms / 2 + 2); };
    r = corvasel_test::checkKillSafety(k);
  }
  EXPECT_NE(r.before, r.after);
  RecordProperty("full_ms", r.whole_run_ms);
  RecordProperty("as_before", r.as_before);
  RecordProperty("as_after", r.as_after);
  EXPECT_GT(r.as_before, 0);
}

}  // namespace
}  // namespace history_test
