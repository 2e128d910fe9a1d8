// rankcode end to end on real files: the codes of one store written into datafile.dat and nothing
// else, the limits of the company file setup and firminfo write, the refusals and their screens,
// and a run killed at random instants over a full sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/company_file.h"
#include "common/item_record.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "tests/support/harness.h"
#include "tests/support/kill_safety.h"
#include "tests/support/shop.h"

namespace {

using corvasel_test::Outcome;
using corvasel_test::Installation;

constexpr size_t kSize = common::item_record::kSize;

// An item whose every store has old code "Q" and some figures; store `store` has `sales`
// cents of current sales.
common::ItemRecord itemSelling(int n, int store, int32_t sales) {
  char control[8];
  std::snprintf(control, sizeof control, "%05d", n);
  common::ItemRecord r = corvasel_test::item(control, std::string("S") + control, "Item");
  r.unused = {0xAB, 0xCD};
  for (int k = 1; k <= 5; ++k) {
    common::StoreBlock& b = r.store(k);
    b.sort_code.set("Q");
    b.on_hand = static_cast<uint16_t>(k);
    b.period_sales = static_cast<uint16_t>(n % 100);
    b.current_sales = 1000 * k + n;
  }
  r.store(store).current_sales = sales;
  return r;
}

common::ItemRecord deletedItem(int store, int32_t sales) {
  common::ItemRecord r = itemSelling(99999, store, sales);
  r.control_number.bytes[0] = r.control_number.bytes[1] = '\xFF';
  return r;
}

// `before` with the sort code of store `store` set in the records named (from 1).
std::string withCodes(std::string before, int store, const std::map<uint32_t, char>& codes) {
  for (const auto& [number, code] : codes) {
    const size_t at = 10 + (number - 1) * kSize + common::item_record::storeOffset(store) +
                      common::store_block::kSortCode;
    before[at] = code;
    before[at + 1] = '\0';
  }
  return before;
}

std::string companyFile(int a, int b, int c) {
  common::company::CompanyValues values = common::company::defaultValues(2026);
  values[common::company::kLimitA] = a;
  values[common::company::kLimitB] = b;
  values[common::company::kLimitC] = c;
  return common::company::formatCompanyFile(values);
}

class RankcodeTest : public ::testing::Test {
 protected:
  std::string dataFile() const { return shop_.vendor() + "/datafile.dat"; }
  // Writes the item master and returns its bytes.
  std::string write(const std::vector<common::ItemRecord>& items, const std::string& tail = "") {
    corvasel_test::writeDataFile(shop_.vendor(), items, tail);
    return corvasel_test::readFile(dataFile());
  }
  Outcome run(const std::vector<std::string>& args, const std::string& keys = "") {
    return corvasel_test::runProgram(
        {.program = "rankcode", .args = args, .keys = keys, .cwd = shop_.vendor()});
  }
  // Runs rankcode for `store` and expects a finished run.
  void rank(int store) {
    Outcome o = run({std::to_string(store)});
    ASSERT_EQ(o.status, 0) << o.err << o.screen;
    EXPECT_FALSE(o.shows("Press ENTER")) << o.screen;
  }
  void expectNoWorkFiles() {
    EXPECT_FALSE(corvasel_test::fileExists(shop_.vendor() + "/sortwork.001"));
    EXPECT_FALSE(corvasel_test::fileExists(shop_.vendor() + "/sortwork.002"));
  }

  Installation shop_;
};

TEST_F(RankcodeTest, SetupsLimitsCodeEveryItemWithSalesAndOnlyThatStoresField) {
  // Store 2: 500, 300, 100, 50, 30, 20 (total 1,000): 50 %, 80 %, 90 %, 95 %, 98 %, 100 %.
  const std::vector<common::ItemRecord> items = {
      itemSelling(1, 2, 100), itemSelling(2, 2, 0),   itemSelling(3, 2, 500), deletedItem(2, 7000),
      itemSelling(5, 2, 50),  itemSelling(6, 2, 300), itemSelling(7, 2, 30),  itemSelling(8, 2, 20),
  };
  const std::string before = write(items);
  rank(2);
  const std::string expected =
      withCodes(before, 2, {{1, 'B'}, {2, 'Z'}, {3, 'A'}, {5, 'B'}, {6, 'A'}, {7, 'C'}, {8, 'C'}});
  const std::string after = corvasel_test::readFile(dataFile());
  EXPECT_EQ(after, expected);
  expectNoWorkFiles();
  EXPECT_FALSE(corvasel_test::journalToRecover(shop_.vendor() + "/" + storage::kJournalName));
}

TEST_F(RankcodeTest, TheBoxAndTextsOfAFinishedRun) {
  write({itemSelling(1, 3, 10), itemSelling(2, 3, 0), itemSelling(3, 3, 5)});
  Outcome o = run({"3"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Row `row` of the box: `left`, `fill` between, `right`, with `text` at `column`.
  auto boxRow = [](const char* left, const char* fill, const char* right, int column,
                   const std::string& text) {
    std::string row(5, ' ');
    row += left;
    for (int x = 6; x < 63; ++x) {
      if (x >= column && x < column + static_cast<int>(text.size())) {
        row += text[x - column];
      } else {
        row += fill;
      }
    }
    return row + right + std::string(16, ' ');
  };
  EXPECT_EQ(o.line(19), boxRow("╔", "═", "╗", 0, ""));
  // "  Sorted" over " Sorting Store # 3", the last counter of the write pass at column 35.
  EXPECT_EQ(o.line(20),
            boxRow("║", " ", "║", 6, "  Sorted Store # 3           Writing Data :     0"));
  EXPECT_EQ(o.line(21), boxRow("╚", "═", "╝", 0, ""));
  for (int row : {0, 18, 22, 24}) EXPECT_EQ(o.line(row), std::string(80, ' ')) << row;
}

TEST_F(RankcodeTest, EdgeCasesOfTheAnalysis) {
  struct Case {
    const char* label;
    std::string company;         // "" : setup's own file
    std::vector<int32_t> sales;  // of store 4, record by record
    const char* codes;           // expected codes, record by record ('Q' the old one)
  };
  const Case cases[] = {
      {"nothing sold", "", {0, 0, 0}, "ZZZ"},
      {"one top seller above A", "", {900, 100}, "BC"},
      {"C below 100 keeps old codes", companyFile(50, 70, 90), {50, 20, 15, 10, 5}, "ABCQQ"},
      {"returns beyond sales count as none", "", {-500, 100, 300}, "ZCA"},
      {"one item", "", {1}, "C"},
  };
  for (const Case& c : cases) {
    corvasel_test::writeFile(shop_.path("company.nfo"),
                             c.company.empty() ? companyFile(80, 95, 100) : c.company);
    std::vector<common::ItemRecord> items;
    for (size_t i = 0; i < c.sales.size(); ++i)
      items.push_back(itemSelling(static_cast<int>(i + 1), 4, c.sales[i]));
    const std::string before = write(items);
    rank(4);
    std::map<uint32_t, char> codes;
    for (size_t i = 0; i < c.sales.size(); ++i) codes[static_cast<uint32_t>(i + 1)] = c.codes[i];
    EXPECT_EQ(corvasel_test::readFile(dataFile()), withCodes(before, 4, codes)) << c.label;
  }
}

TEST_F(RankcodeTest, TiesMayFallOnEitherSideOfALimit) {
  // Four items of 25 against A = 50: two of them get A and two B, C in some order.
  corvasel_test::writeFile(shop_.path("company.nfo"), companyFile(50, 75, 100));
  write(
      {itemSelling(1, 1, 25), itemSelling(2, 1, 25), itemSelling(3, 1, 25), itemSelling(4, 1, 25)});
  rank(1);
  std::string codes;
  for (const common::ItemRecord& r : corvasel_test::readItems(shop_.vendor()))
    codes += r.store(1).sort_code.str();
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, "AABC");
}

TEST_F(RankcodeTest, AFileOfOnlyTheHeaderStaysAsItIs) {
  const std::string before = write({});
  rank(5);
  EXPECT_EQ(corvasel_test::readFile(dataFile()), before);
}

TEST_F(RankcodeTest, DosSpellingsOfBothFilesAreFound) {
  const std::string company = corvasel_test::readFile(shop_.path("company.nfo"));
  std::remove(shop_.path("company.nfo").c_str());
  corvasel_test::writeFile(shop_.path("COMPANY.NFO"), company);
  const std::string before = write({itemSelling(1, 1, 10)});
  std::rename(dataFile().c_str(), (shop_.vendor() + "/DATAFILE.DAT").c_str());
  rank(1);
  EXPECT_EQ(corvasel_test::readFile(shop_.vendor() + "/DATAFILE.DAT"),
            withCodes(before, 1, {{1, 'C'}}));
}

TEST_F(RankcodeTest, RefusalsShowTheirTextsAndWriteNothing) {
  const std::string before = write({itemSelling(1, 1, 10)});
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string company;  // "\x01": no company file at all
    int status;
    std::vector<std::string> shown;  // texts on the final screen
  };
  const std::string bad_store = "invalid store code -- use [store number 1 thru  5]";
  const std::string no_file = "Could not find your Company File";
  const std::string no_limits = "Your Company File company.nfo holds no A, B and C limits";
  const Case cases[] = {
      {"no argument", {}, "", 1, {}},
      {"store 0", {"0"}, "", 0, {bad_store, "Press ENTER to continue..."}},
      {"store 6", {"6"}, "", 0, {bad_store}},
      {"store ALL", {"ALL"}, "", 0, {bad_store}},
      {"no company file",
       {"1"},
       "\x01",
       2,
       {no_file, " Go to \"Set-Up Company Information\" selection", "Press ENTER"}},
      {"no limits", {"1"}, "2026 12 1\n", 2, {no_limits, "(firminfo)", "Press ENTER"}},
      {"a limit not a number", {"1"}, "2026 12 1\n80 9x 100 5\n", 2, {no_limits}},
  };
  for (const Case& c : cases) {
    std::remove(shop_.path("company.nfo").c_str());
    if (c.company != "\x01") {
      corvasel_test::writeFile(shop_.path("company.nfo"),
                               c.company.empty() ? companyFile(80, 95, 100) : c.company);
    }
    Outcome o = run(c.args, "<Enter>");
    EXPECT_EQ(o.status, c.status) << c.label << o.err;
    for (const std::string& text : c.shown) {
      EXPECT_TRUE(o.shows(text)) << c.label << "\n" << o.screen;
    }
    if (c.shown.empty()) {
      EXPECT_EQ(o.screen.find_first_not_of(" \n"), std::string::npos) << c.label;
    }
    EXPECT_FALSE(o.shows("Sorting")) << c.label;
    EXPECT_EQ(corvasel_test::readFile(dataFile()), before) << c.label;
  }
  // Without an item master.
  corvasel_test::writeFile(shop_.path("company.nfo"), companyFile(80, 95, 100));
  std::remove(dataFile().c_str());
  Outcome o = run({"1"}, "<Enter>");
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.shows("Can't open DATAFILE.DAT")) << o.screen;
  EXPECT_FALSE(corvasel_test::fileExists(dataFile()));
}

TEST_F(RankcodeTest, AnotherProgramHoldingTheDirectoryIsToldAndNothingIsWritten) {
  const std::string before = write({itemSelling(1, 1, 10), itemSelling(2, 1, 0)});
  platform::Status status;
  std::unique_ptr<storage::DataDirectory> other =
      storage::DataDirectory::open(shop_.vendor(), &status);
  ASSERT_TRUE(other) << status.message;
  ASSERT_TRUE(other->begin()) << "the other program's unit of work";
  Outcome o = corvasel_test::runProgram({.program = "rankcode",
                                         .args = {"1"},
                                         .keys = "<Enter>",
                                         .cwd = shop_.vendor(),
                                         .env = {{"CORVASEL_LOCK_WAIT_MS", "200"}}});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_TRUE(o.shows(storage::kDirectoryBusyMessage)) << o.screen;
  EXPECT_TRUE(o.shows("Press ENTER to continue...")) << o.screen;
  EXPECT_EQ(corvasel_test::readFile(dataFile()), before);
  expectNoWorkFiles();
  other->rollback();

  // Once the other program is done, the same run goes through.
  rank(1);
  EXPECT_EQ(corvasel_test::readFile(dataFile()), withCodes(before, 1, {{1, 'C'}, {2, 'Z'}}));
}

TEST_F(RankcodeTest, OnlyItemsThatSoldCountAgainstTheSortLimit) {
  // 32,768 items that sold are more than one sort takes: refused, nothing written.
  std::vector<common::ItemRecord> items;
  for (int n = 1; n <= 32768; ++n) items.push_back(itemSelling(n, 2, n % 1000 + 1));
  const std::string before = write(items);
  Outcome refused = run({"2"}, "<Enter>");
  EXPECT_EQ(refused.status, 0);
  EXPECT_TRUE(refused.shows("Over 32,767 items sold in this store: too many to sort"))
      << refused.screen;
  EXPECT_EQ(corvasel_test::readFile(dataFile()), before);
  expectNoWorkFiles();

  // 32,767 that sold among 40,000: every item is coded.
  items.resize(32767);
  for (int n = 32768; n <= 40000; ++n) items.push_back(itemSelling(n, 2, 0));
  write(items);
  rank(2);
  std::map<char, int> counts;
  for (const common::ItemRecord& r : corvasel_test::readItems(shop_.vendor()))
    ++counts[r.store(2).sort_code.str()[0]];
  EXPECT_EQ(counts['Z'], 40000 - 32767);
  EXPECT_GT(counts['A'], 0);
  EXPECT_GT(counts['B'], 0);
  EXPECT_EQ(counts['A'] + counts['B'] + counts['C'], 32767);
  EXPECT_EQ(counts['Q'], 0);
  expectNoWorkFiles();
}

// The whole run is one unit of work: killed at any instant, it leaves datafile.dat exactly as
// before or exactly as after (once the next program has opened the directory). A few dozen
// kills here; RANKCODE_KILLS=300 asks for more (see bench/rankcode/run.sh).
TEST(RankcodeKill, AKilledRunLeavesTheItemMasterAsBeforeOrAsAfter) {
  std::vector<common::ItemRecord> items;
  for (int n = 1; n <= 32767; ++n) items.push_back(itemSelling(n, 1, (n * 7919) % 100000));
  Installation shop;
  corvasel_test::KillSafety k;
  k.vendor = shop.vendor();
  k.reset = [&] { corvasel_test::writeDataFile(shop.vendor(), items); };
  k.run = [&](int kill_ms) {
    return corvasel_test::runProgram({.program = "rankcode",
                                      .args = {"1"},
                                      .use_keys = kill_ms != 0,
                                      .cwd = shop.vendor(),
                                      .kill_after_milliseconds = kill_ms});
  };
  k.files = [&] {
    return corvasel_test::FileContents{
        {"datafile.dat", corvasel_test::readFile(shop.vendor() + "/datafile.dat")}};
  };
  const char* asked = std::getenv("RANKCODE_KILLS");
  k.kills = asked != nullptr ? std::atoi(asked) : 24;
  const corvasel_test::KillSafetyResult r = corvasel_test::checkKillSafety(k);
  EXPECT_NE(r.after, r.before);
  RecordProperty("as_before", r.as_before);
  RecordProperty("as_after", r.as_after);
  RecordProperty("full_run_ms", r.whole_run_ms);
}

}  // namespace
