// tillin --counts end to end: a count file gives the very sales file keying the same counts on
// the entry screen gives, every refused row is told with its line and nothing is written, and a
// load killed at any instant leaves the sales file as before it or as after it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "common/entry_claims.h"
#include "storage/transaction.h"
#include "tests/sales/sales_fixture.h"
#include "toolkit/csv.h"

namespace sales_test {
namespace {

using corvasel_test::Outcome;

const std::vector<std::string> kSalesFiles = {"SLTRX#1.dat", "SLTRX#1.ndx"};

class CountImportTest : public ::testing::Test {
 protected:
  // Store 1: item 1 holds 10, item 2 holds 5, item 3 none, item 4 holds 40000 (beyond what one
  // line's units sold can take). Item 2 already has a line, keyed on the screen: count 3, units
  // sold 2.
  void SetUp() override {
    items_ = {stockedItem("00001", "A-1", 150, 1, 10), stockedItem("00002", "B-2", 200, 1, 5),
              stockedItem("00003", "C-3", 300), stockedItem("00004", "D-4", 400, 1, 40000)};
    shop_.writeItems(items_);
    Outcome keyed = shop_.run("tillin", {"1"}, "00002<Enter>3<F1><Esc>");
    ASSERT_EQ(keyed.status, 0) << keyed.err;
    ASSERT_EQ(shop_.sales(1).size(), 1u);
    // Then item 2 was received into stock and repriced: its stored line keeps the price and the
    // stock on hand it was made with, and a count goes against those.
    items_[1].store(1).on_hand = 8;
    items_[1].retail_price = 250;
    shop_.writeItems(items_);
    start_ = shop_.snapshot(kSalesFiles);
  }

  Outcome load(const std::string& csv, std::vector<std::string> flags = {}) {
    corvasel_test::writeFile(shop_.file("counts.csv"), csv);
    std::vector<std::string> args = {"1", "--counts", "counts.csv"};
    args.insert(args.end(), flags.begin(), flags.end());
    return shop_.batch("tillin", args);
  }

  Shop shop_;
  std::vector<common::ItemRecord> items_;
  Shop::Files start_;
};

TEST_F(CountImportTest, ACountFileGivesTheSalesFileKeyingTheSameCountsGives) {
  // Item 1 counted 7 (a new line), item 2 counted 1 (its stored line updated: units 4), item 3
  // counted 2 with none on hand (a return, accepted with Y on the screen).
  Outcome keyed =
      shop_.run("tillin", {"1"}, "00001<Enter>7<F1>00002<Enter>1<F1>00003<Enter>2<F1>Y<Esc>");
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  const Shop::Files by_keys = shop_.snapshot(kSalesFiles);
  const std::vector<common::SalesLine> lines = shop_.sales(1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].units_sold.str(), "     4");  // item 2's line, rewritten in place
  EXPECT_EQ(lines[0].unit_price, 200);
  EXPECT_EQ(lines[1].units_sold.str(), "     3");
  EXPECT_EQ(lines[2].units_sold.str(), "    -2");

  struct Case {
    const char* what;
    std::string csv;
  };
  const Case cases[] = {
      {"control numbers, CRLF", "control_number,count\r\n00001,7\r\n00002,1\r\n00003,2\r\n"},
      {"control numbers as a spreadsheet writes them: a byte order mark, short numbers, quotes, "
       "the columns swapped",
       "\xEF\xBB\xBF\"count\",\"control_number\"\r\n7,1\r\n\"1\",\"2\"\r\n 2 , 3 \r\n"},
      {"stock numbers, LF, no line end at the end", "stock_number,count\nA-1,7\nB-2,1\nC-3,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shop_.restore(kSalesFiles, start_);
    Outcome o = load(c.csv, {"--accept-negative"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.out, "3 counts entered, 1 item with a count above the stock on hand\n");
    EXPECT_TRUE(shop_.snapshot(kSalesFiles) == by_keys) << "the sales file differs from keying";
  }
}

TEST_F(CountImportTest, RefusedRowsAreToldWithTheirLineAndNothingIsWritten) {
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> told;  // each somewhere in the output
    bool accept = false;
  };
  const Case cases[] = {
      {"unknown control number, unknown stock number",
       "control_number,count\r\n00001,7\r\n00099,1\r\n",
       {"counts.csv: line 3: control number 00099 is not in the item master"}},
      {"unknown stock number",
       "stock_number,count\r\nA-1,7\r\nZ-9,1\r\nB-2,1\r\n",
       {"counts.csv: line 3: stock number \"Z-9\" is not in the item master"}},
      {"counts that are not 0 to 32767, each with its line",
       "control_number,count\r\n1,-1\r\n2,32768\r\n3,\r\n1,x\r\n2,3.5\r\n",
       {"line 2: count \"-1\" is not a number from 0 to 32767",
        "line 3: count \"32768\" is not a number from 0 to 32767",
        "line 4: count \"\" is not a number from 0 to 32767",
        "line 5: count \"x\" is not a number from 0 to 32767",
        "line 6: count \"3.5\" is not a number from 0 to 32767"}},
      {"an item named twice, once zero-filled",
       "control_number,count\r\n1,7\r\n2,1\r\n00001,6\r\n",
       {"line 4: item 00001 is named a second time (first at line 2)"}},
      {"a control number that is not 1 to 5 digits",
       "control_number,count\r\n000001,7\r\n",
       {"line 2: control number \"000001\" is not 1 to 5 digits"}},
      {"units sold beyond a line's range",
       "control_number,count\r\n4,0\r\n",
       {"line 2: count 0 of item 00004 against 40000 on hand gives units sold outside -32767 to "
        "32767"}},
      {"a row with a field too many after a quoted line break",
       "control_number,count\r\n\"1\r\n\",7\r\n2,1,9\r\n",
       {"line 2: control number: control character U+000D in a text",
        "line 4: 3 fields where the header has 2"}},
      {"a header without a count",
       "control_number,counted\r\n1,7\r\n",
       {"line 1: unknown column \"counted\"", "line 1: no \"count\" column"}},
      {"both kinds of item number",
       "control_number,stock_number,count\r\n1,A-1,7\r\n",
       {"line 1: name the items by control_number or by stock_number, not by both"}},
      {"a broken quote",
       "control_number,count\r\n1,7\r\n\"2,1\r\n",
       {"counts.csv: line 3: a quoted field is never closed"}},
      {"an empty file", "", {"line 1: no header"}},
      {"counts above the stock on hand, not accepted: listed, nothing written",
       "control_number,count\r\n1,7\r\n2,6\r\n3,2\r\n",
       {"Counts above the stock on hand:\n",
        "counts.csv: line 3: 00002 Item 00002: count 6, 5 on hand\n",
        "counts.csv: line 4: 00003 Item 00003: count 2, 0 on hand\n",
        "No count was entered: 2 counts above the stock on hand (--accept-negative enters them)"}},
      {"accepting counts above the stock does not let a refused row through",
       "control_number,count\r\n3,2\r\n9,1\r\n",
       {"line 3: control number 00009 is not in the item master",
        "No count was entered: 1 row "
        "refused"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shop_.restore(kSalesFiles, start_);
    Outcome o = load(c.csv, c.accept ? std::vector<std::string>{"--accept-negative"}
                                     : std::vector<std::string>{});
    EXPECT_EQ(o.status, 1) << o.out;
    for (const std::string& told : c.told) {
      EXPECT_NE(o.out.find(told), std::string::npos) << "no \"" << told << "\" in\n" << o.out;
    }
    EXPECT_EQ(o.out.find("counts entered"), std::string::npos) << o.out;
    EXPECT_TRUE(shop_.snapshot(kSalesFiles) == start_) << "the sales file changed";
  }
}

TEST_F(CountImportTest, AStoreWithoutASalesFileGetsOneAndACountEqualToTheStockStoresNoLine) {
  std::remove(shop_.file("SLTRX#1.dat").c_str());
  std::remove(shop_.file("SLTRX#1.ndx").c_str());
  Outcome o = load("control_number,count\r\n1,10\r\n2,8\r\n");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "2 counts entered\n");
  EXPECT_TRUE(shop_.hasSalesFiles(1));
  EXPECT_TRUE(shop_.sales(1).empty());

  // A store that is not 1 to 5 is refused before any file is looked at.
  corvasel_test::writeFile(shop_.file("counts.csv"), "control_number,count\r\n1,7\r\n");
  Outcome wrong = shop_.batch("tillin", {"6", "--counts", "counts.csv"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.out.find("There is no store \"6\""), std::string::npos) << wrong.out;
  EXPECT_FALSE(corvasel_test::fileExists(shop_.file("SLTRX#6.dat")));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"1", "--counts"}, {"1", "--counts", "counts.csv", "--accept"}}) {
    Outcome usage = shop_.batch("tillin", args);
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.out.find("Usage: tillin STORE"), std::string::npos) << usage.out;
  }
  EXPECT_TRUE(shop_.sales(1).empty());

  // A file that cannot be read is told as such, whether it opens or not.
  std::filesystem::create_directory(shop_.file("folder.csv"));
  for (const char* name : {"folder.csv", "absent.csv"}) {
    SCOPED_TRACE(name);
    Outcome unread = shop_.batch("tillin", {"1", "--counts", name});
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.out.rfind(std::string("\aCannot read ") + name + ": ", 0), 0u) << unread.out;
    EXPECT_EQ(unread.out.find("entered"), std::string::npos) << unread.out;
  }
  EXPECT_TRUE(shop_.sales(1).empty());
}

// A program replacing the store's sales file (a posting, a restore) holds its claim: the load
// waits for it like the entry screen, and past the wait enters nothing; once it has ended the same
// load goes through.
TEST_F(CountImportTest, AStoreBeingPostedIsToldAndNothingIsEntered) {
  platform::Status status;
  auto dir = storage::DataDirectory::open(shop_.vendor(), &status);
  ASSERT_TRUE(dir) << status.message;
  auto posting = common::claimForReplacing(*dir, {common::salesClaimName(1)}, "post", &status);
  ASSERT_TRUE(posting) << status.message;
  corvasel_test::writeFile(shop_.file("counts.csv"), "control_number,count\r\n1,7\r\n");
  Outcome o = corvasel_test::runProgram({.program = "tillin",
                                         .args = {"1", "--counts", "counts.csv"},
                                         .use_keys = false,
                                         .cwd = shop_.vendor(),
                                         .env = {{"CORVASEL_LOCK_WAIT_MS", "200"}}});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("No count was entered: "), std::string::npos) << o.out;
  EXPECT_TRUE(shop_.snapshot(kSalesFiles) == start_) << "the sales file changed";
  posting.reset();
  Outcome again = shop_.batch("tillin", {"1", "--counts", "counts.csv"});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out, "1 count entered\n");
}

// A count file many times the reader's block: rows and their line numbers come out the same
// wherever a block ends (inside a row, at a line end, in the blanks of a fixed-width export), and
// of a great many refused rows the first fifty are told and the rest counted.
TEST(CountImportBlocks, AFileOfManyReadBlocksIsLoadedRowByRowWithTheLinesOfItsRows) {
  constexpr int kItems = 12000;
  Shop shop;
  std::vector<common::ItemRecord> items;
  std::string compact = "control_number,count\r\n";
  for (int n = 1; n <= kItems; ++n) {
    items.push_back(stockedItem(controlNumber(n), "S" + controlNumber(n), 100, 1,
                                static_cast<uint16_t>(20 + n % 40)));
    compact += controlNumber(n) + "," + std::to_string(n % 20) + "\r\n";
  }
  shop.writeItems(items);
  const std::vector<std::string> args = {"1", "--counts", "counts.csv"};
  const Shop::Files before = shop.snapshot(kSalesFiles);
  corvasel_test::writeFile(shop.file("counts.csv"), compact);
  Outcome whole = shop.batch("tillin", args);
  ASSERT_EQ(whole.status, 0) << whole.out;
  ASSERT_EQ(whole.out, "12000 counts entered\n");
  const Shop::Files after = shop.snapshot(kSalesFiles);

  // The same counts as a scanner exports them: columns swapped, values padded to 24 characters,
  // LF line ends, an empty line after every 997th row. `bad` rows get a count that is no number.
  auto fixedWidth = [&](int first_bad, int bad, std::vector<int>* bad_lines) {
    auto pad = [](const std::string& text) { return std::string(24 - text.size(), ' ') + text; };
    std::string csv = "count,control_number\n";
    int line = 2;
    for (int n = 1; n <= kItems; ++n, ++line) {
      const bool wrong = n >= first_bad && n < first_bad + bad;
      if (wrong) bad_lines->push_back(line);
      csv += pad(wrong ? "x" : std::to_string(n % 20)) + "," + pad(controlNumber(n)) + "\n";
      if (n % 997 == 0) {
        csv += "\n";
        ++line;
      }
    }
    return csv;
  };
  std::vector<int> no_lines;
  const std::string padded = fixedWidth(0, 0, &no_lines);
  ASSERT_GT(padded.size(), 2 * toolkit::CsvReader::kBlockBytes);
  shop.restore(kSalesFiles, before);
  corvasel_test::writeFile(shop.file("counts.csv"), padded);
  Outcome loaded = shop.batch("tillin", args);
  ASSERT_EQ(loaded.status, 0) << loaded.out;
  EXPECT_EQ(loaded.out, "12000 counts entered\n");
  EXPECT_TRUE(shop.snapshot(kSalesFiles) == after) << "the sales file differs from the compact file's";

  // 70 wrong rows past the second block.
  std::vector<int> bad_lines;
  shop.restore(kSalesFiles, before);
  corvasel_test::writeFile(shop.file("counts.csv"), fixedWidth(11001, 70, &bad_lines));
  Outcome refused = shop.batch("tillin", args);
  EXPECT_EQ(refused.status, 1);
  std::string told;
  for (size_t i = 0; i < 50; ++i) {
    told += "counts.csv: line " + std::to_string(bad_lines[i]) + ": count \"" +
            std::string(23, ' ') + "x\" is not a number from 0 to 32767\n";
  }
  told += "... and 20 more\n\aNo count was entered: 70 rows refused\n";
  EXPECT_EQ(refused.out, told);
  EXPECT_TRUE(shop.snapshot(kSalesFiles) == before) << "the sales file changed";
}

// A load of 20,000 counts killed with SIGKILL at random instants: once the next program has
// opened the directory, the sales files are exactly as before the load or exactly as after it.
TEST(CountImportKill, AKilledLoadLeavesTheSalesFileAsBeforeOrAsAfter) {
  constexpr int kItems = 20000;
  constexpr int kKills = 12;
  Shop shop;
  std::vector<common::ItemRecord> items;
  std::string csv = "control_number,count\r\n";
  for (int n = 1; n <= kItems; ++n) {
    items.push_back(stockedItem(controlNumber(n), "S" + controlNumber(n), 100, 1,
                                static_cast<uint16_t>(20 + n % 40)));
    csv += controlNumber(n) + "," + std::to_string(n % 20) + "\r\n";
  }
  shop.writeItems(items);
  shop.writeSales(1, {saleOf(items[4], 1, 3)});
  corvasel_test::writeFile(shop.file("counts.csv"), csv);
  const std::vector<std::string> args = {"1", "--counts", "counts.csv"};
  const Shop::Files before = shop.snapshot(kSalesFiles);

  const auto started = std::chrono::steady_clock::now();
  Outcome whole = shop.batch("tillin", args);
  ASSERT_EQ(whole.status, 0) << whole.out;
  const int full_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count());
  const Shop::Files after = shop.snapshot(kSalesFiles);
  ASSERT_EQ(shop.sales(1).size(), static_cast<size_t>(kItems));

  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> delay(1, full_ms + 20);
  int as_before = 0, as_after = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    shop.restore(kSalesFiles, before);
    const int kill_ms = delay(random);
    shop.batch("tillin", args, kill_ms);
    SCOPED_TRACE("killed after " + std::to_string(kill_ms) + " ms");
    platform::Status status;
    ASSERT_TRUE(storage::DataDirectory::open(shop.vendor(), &status)) << status.message;
    const Shop::Files now = shop.snapshot(kSalesFiles);
    if (now == before) {
      ++as_before;
    } else {
      ASSERT_TRUE(now == after) << "neither as before nor as after";
      ++as_after;
    }
  }
  RecordProperty("as_before", as_before);
  RecordProperty("as_after", as_after);
}

}  // namespace
}  // namespace sales_test
