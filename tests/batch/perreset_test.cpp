// perreset end to end: arguments and usage messages, the F5 confirmation, clearing of both
// kinds and both scopes on real files, deleted records, a file whose size and header stay, and a
// run killed at random on a large item master.
#include <gtest/gtest.h>


#include "storage/transaction.h"
#include "tests/support/kill_safety.h"
#include "tests/support/shop.h"

namespace corvasel_test {
namespace {

using corvasel_test::Outcome;

constexpr char kUsageKind[] = "Usage: perreset [ C or Y only] [o,a] [store] ";
constexpr char kUsageScope[] = "Usage: perreset [ c,y] [O or A only] [store]";

// An item with sales in every store: store k has period sales 10 k, year-to-date sold 100 k,
// current sales 1000 k cents and year-to-date sales 10000 k cents; the item totals are 500 and
// 5000 whatever the stores hold (they only have to move by the store's figures).
common::ItemRecord itemWithSales(const std::string& control) {
  common::ItemRecord r = item(control, "S" + control, "Item " + control);
  r.unused = {0xAB, 0xCD};
  r.current_sales = 50000;
  r.ytd_sales = 500000;
  for (int k = 1; k <= 5; ++k) {
    common::StoreBlock& s = r.store(k);
    s.on_hand = static_cast<uint16_t>(k);
    s.reorder_point = static_cast<uint16_t>(2 * k);
    s.stock_level = static_cast<uint16_t>(3 * k);
    s.on_order = static_cast<uint16_t>(4 * k);
    s.last_order_date = 20261101 + k;
    s.orders_placed = static_cast<uint16_t>(5 * k);
    s.period_sales = static_cast<uint16_t>(10 * k);
    s.ytd_sold = static_cast<uint16_t>(100 * k);
    s.sort_code.set("B");
    s.current_sales = 1000 * k;
    s.ytd_sales = 10000 * k;
  }
  return r;
}

common::ItemRecord deletedRecord() {
  common::ItemRecord r = itemWithSales("99999");
  r.control_number.bytes[0] = r.control_number.bytes[1] = '\xFF';
  return r;
}

class PerresetTest : public ::testing::Test {
 protected:
  // Records 1 and 3 live, 2 and 4 deleted. (A file cut short inside a record is refused, see
  // the damaged-file tests.)
  void SetUp() override {
    records_ = {itemWithSales("00001"), deletedRecord(), itemWithSales("00003"), deletedRecord()};
    writeDataFile(shop_.vendor(), records_);
    before_ = corvasel_test::readFile(dataFile());
  }
  std::string dataFile() const { return shop_.vendor() + "/datafile.dat"; }
  Outcome run(const std::vector<std::string>& args, const std::string& keys) {
    return shop_.run("perreset", args, keys);
  }
  void expectUntouched() { EXPECT_EQ(corvasel_test::readFile(dataFile()), before_); }

  Installation shop_;
  std::vector<common::ItemRecord> records_;
  std::string before_;
};

TEST_F(PerresetTest, RefusesBadArgumentsWithTheirUsageMessageAndStatus) {
  struct Case {
    std::vector<std::string> args;
    const char* shown;  // nullptr: nothing at all
    int status;
  };
  const Case cases[] = {
      {{}, nullptr, 1},
      {{"X", "A", "ALL"}, kUsageKind, 1},
      {{"", "A"}, kUsageKind, 1},
      {{"X"}, kUsageKind, 1},  // the scope is not looked at
      {{"C", "Z", "1"}, kUsageScope, 0},
      {{"C"}, kUsageScope, 0},            // no scope
      {{"Y", "O"}, kUsageScope, 0},       // no store
      {{"C", "O", "0"}, kUsageScope, 0},  // store outside 1-5
      {{"C", "O", "6"}, kUsageScope, 0},
      {{"C", "O", "ALL"}, kUsageScope, 0},
      {{"C", "O", "-2"}, kUsageScope, 0},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "]";
    Outcome o = run(c.args, "<Enter>");
    EXPECT_EQ(o.status, c.status) << label << o.err;
    if (c.shown == nullptr) {
      EXPECT_EQ(o.screen.find_first_not_of(" \n"), std::string::npos) << label;
    } else {
      EXPECT_EQ(o.line(1), std::string(c.shown) + std::string(80 - strlen(c.shown), ' ')) << label;
    }
    EXPECT_FALSE(o.shows("Press F5")) << label;
    expectUntouched();
  }
}

TEST_F(PerresetTest, AnyKeyButF5LeavesEverythingAsItWas) {
  for (const char* key : {"<Esc>", "<Enter>", "<F4>", "y"}) {
    Outcome o = run({"C", "A", "ALL"}, key);
    EXPECT_EQ(o.status, 0) << key;
    EXPECT_EQ(o.line(22), "      Press F5 to  ...Clear Current Sales Data for ALL stores" +
                              std::string(19, ' '))
        << key;
    EXPECT_FALSE(o.shows("Processing")) << key;
    expectUntouched();
  }
  // Scope A needs no store argument; the letters count in either case.
  Outcome all = run({"c", "a"}, "<Esc>");
  EXPECT_EQ(all.status, 0);
  EXPECT_TRUE(all.shows("Press F5 to  ...Clear Current Sales Data for ALL stores"));
  Outcome o = run({"Y", "O", "3"}, "<Esc>");
  EXPECT_EQ(o.line(22),
            "      Press F5 to Clear Year-To-Date and Current Sales Data for store # 3" +
                std::string(7, ' '));
}

TEST_F(PerresetTest, NothingIsOpenedBeforeTheConfirmation) {
  corvasel_test::TempDir empty;
  Outcome refused = corvasel_test::runProgram(
      {.program = "perreset", .args = {"C", "A", "ALL"}, .keys = "<Esc>", .cwd = empty.path()});
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.shows("Can not open"));

  Outcome confirmed = corvasel_test::runProgram({.program = "perreset",
                                                 .args = {"C", "A", "ALL"},
                                                 .keys = "<F5><Enter>",
                                                 .cwd = empty.path()});
  EXPECT_EQ(confirmed.status, 1);
  EXPECT_TRUE(confirmed.shows("Can not open DATAFILE.DAT ")) << confirmed.screen;
}

TEST_F(PerresetTest, CurrentOfOneStoreTakesItsSalesOutOfTheItemTotal) {
  Outcome o = run({"C", "O", "2"}, "<F5>");
  ASSERT_EQ(o.status, 0) << o.err << o.screen;
  const std::vector<common::ItemRecord> after = readItems(shop_.vendor());
  ASSERT_EQ(after.size(), 4u);
  for (int n : {0, 2}) {
    common::ItemRecord expected = records_[n];
    expected.current_sales = 50000 - 2000;
    expected.store(2).period_sales = 0;
    expected.store(2).current_sales = 0;
    EXPECT_EQ(after[n], expected) << "record " << n + 1;
  }
}

TEST_F(PerresetTest, YearToDateOfOneStoreTakesBothFiguresOutInEitherCase) {
  Outcome o = run({"y", "o", "3"}, "<F5>");
  ASSERT_EQ(o.status, 0) << o.err;
  common::ItemRecord expected = records_[0];
  expected.current_sales = 50000 - 3000;
  expected.ytd_sales = 500000 - 30000;
  common::StoreBlock& s = expected.store(3);
  s.period_sales = s.ytd_sold = 0;
  s.current_sales = s.ytd_sales = 0;
  EXPECT_EQ(readItems(shop_.vendor())[0], expected);
}

TEST_F(PerresetTest, AllStoresClearEverySalesFigureAndNothingElse) {
  struct Case {
    const char* kind;
    bool year;
  };
  for (const Case c : {Case{"C", false}, Case{"Y", true}}) {
    writeDataFile(shop_.vendor(), records_);
    Outcome o = run({c.kind, "A", "ALL"}, "<F5>");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<common::ItemRecord> after = readItems(shop_.vendor());
    for (int n : {0, 2}) {
      common::ItemRecord expected = records_[n];
      expected.current_sales = 0;
      if (c.year) expected.ytd_sales = 0;
      for (common::StoreBlock& s : expected.stores) {
        s.period_sales = 0;
        s.current_sales = 0;
        if (c.year) s.ytd_sold = s.ytd_sales = 0;
      }
      EXPECT_EQ(after[n], expected) << c.kind << " record " << n + 1;
    }
    EXPECT_EQ(after[0].unused, (std::array<uint8_t, 2>{0xAB, 0xCD}));
  }
}

TEST_F(PerresetTest, DeletedRecordsAreCountedNotShownAndKeptAsTheyAre) {
  Outcome o = run({"Y", "A", "ALL"}, "<F5>");
  ASSERT_EQ(o.status, 0);
  // Record 4 is deleted: the last line shown is record 3's, counted past deleted record 2.
  EXPECT_EQ(o.line(20).substr(0, 45), "                       Processing Record # 3 ");
  const std::string after = corvasel_test::readFile(dataFile());
  ASSERT_EQ(after.size(), before_.size());
  EXPECT_EQ(after.substr(0, 10), before_.substr(0, 10));  // the header
  for (int n : {2, 4}) {
    const size_t at = 10 + (n - 1) * common::item_record::kSize;
    EXPECT_EQ(after.substr(at, common::item_record::kSize),
              before_.substr(at, common::item_record::kSize))
        << "deleted record " << n;
  }
  EXPECT_FALSE(corvasel_test::journalToRecover(shop_.vendor() + "/corvasel.jnl"));
}

TEST_F(PerresetTest, AFileOfOnlyTheHeaderEndsAfterTheConfirmation) {
  writeDataFile(shop_.vendor(), {});
  const std::string header = corvasel_test::readFile(dataFile());
  Outcome o = run({"C", "A", "ALL"}, "<F5>");
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(o.shows("Processing"));
  EXPECT_EQ(corvasel_test::readFile(dataFile()), header);
}

TEST_F(PerresetTest, WhileAnotherProgramUpdatesTheFilesTheRunSaysSoAndEndsWithStatus1) {
  platform::Status status;
  auto other = storage::DataDirectory::open(shop_.vendor(), &status);
  ASSERT_TRUE(other) << status.message;
  ASSERT_TRUE(other->begin().ok);  // holds the vendor directory's lock
  Outcome o = corvasel_test::runProgram({.program = "perreset",
                                         .args = {"C", "A", "ALL"},
                                         .keys = "<F5><Enter>",
                                         .cwd = shop_.vendor(),
                                         .env = {{"CORVASEL_LOCK_WAIT_MS", "300"}}});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows(storage::kDirectoryBusyMessage)) << o.screen;
  EXPECT_FALSE(o.shows("Processing"));
  expectUntouched();
  other->rollback();
  EXPECT_EQ(run({"C", "A", "ALL"}, "<F5>").status, 0) << "once it has finished, the run goes through";
}

TEST_F(PerresetTest, ARunOnClearedFiguresChangesNothing) {
  ASSERT_EQ(run({"Y", "O", "4"}, "<F5>").status, 0);
  const std::string once = corvasel_test::readFile(dataFile());
  ASSERT_EQ(run({"Y", "O", "4"}, "<F5>").status, 0);
  EXPECT_EQ(corvasel_test::readFile(dataFile()), once);
}

// The whole run is one unit of work: killed at any moment, it leaves datafile.dat exactly as
// before or exactly as after (once the next program has opened the directory), never partly
// cleared, and its size and header never change.
TEST(PerresetKill, AKilledRunLeavesTheItemMasterAsBeforeOrAsAfter) {
  std::vector<common::ItemRecord> records;
  for (int n = 0; n < 50000; ++n) {
    char control[8];
    std::snprintf(control, sizeof control, "%05d", n);
    records.push_back(itemWithSales(control));
  }
  Installation shop;
  corvasel_test::KillSafety k;
  k.vendor = shop.vendor();
  k.reset = [&] { writeDataFile(shop.vendor(), records); };
  k.run = [&](int kill_ms) {
    return corvasel_test::runProgram({.program = "perreset",
                                      .args = {"Y", "A", "ALL"},
                                      .keys = "<F5>",
                                      .cwd = shop.vendor(),
                                      .kill_after_milliseconds = kill_ms});
  };
  k.files = [&] {
    return corvasel_test::FileContents{
        {"datafile.dat", corvasel_test::readFile(shop.vendor() + "/datafile.dat")}};
  };
  k.kills = 8;
  const corvasel_test::KillSafetyResult r = corvasel_test::checkKillSafety(k);
  const std::string& before = r.before.at("datafile.dat");
  ASSERT_EQ(r.after.count("datafile.dat"), 1u);
  const std::string& after = r.after.at("datafile.dat");
  EXPECT_NE(after, before);
  // Never partly cleared: what a kill leaves is one of the two, and they differ in no size or
  // header byte.
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 10), before.substr(0, 10));
  RecordProperty("as_before", r.as_before);
  RecordProperty("as_after", r.as_after);
}

}  // namespace
}  // namespace corvasel_test
