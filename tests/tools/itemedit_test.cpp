// The item editor through key scripts: add, change of both keys, delete (the indexes agree with
// the records after each), refusals of wrong values, and finding and stepping in both orders.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "common/order_file.h"
#include "common/store_titles.h"
#include "storage/transaction.h"
#include "tests/support/shop.h"
#include "storage/directory_lock.h"

namespace corvasel_test {
namespace {

using corvasel_test::Outcome;

std::string repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key;
  return keys;
}

// Clears the field the cursor is in (the cursor stands at its start).
const std::string kClear = repeat("<Del>", 16);

// Screen row `wanted` (0-24) of every snapshot taken before a key was read.
std::vector<std::string> snapshotRows(const Outcome& o, int wanted) {
  std::vector<std::string> lines;
  for (const auto& shot : corvasel_test::snapshots(o.screenlog)) {
    if (wanted < static_cast<int>(shot.rows.size())) lines.push_back(shot.rows[wanted]);
  }
  return lines;
}

constexpr int kMessageRow = 23;
constexpr int kStatusRow = 24;

std::vector<std::string> statusLines(const Outcome& o) { return snapshotRows(o, kStatusRow); }

class ItemEditTest : public ::testing::Test {
 protected:
  Outcome edit(const std::string& keys) { return shop_.run("itemedit", {}, keys); }
  void seed(const std::string& csv) {
    corvasel_test::writeFile(shop_.path("seed.csv"), csv);
    Outcome o = shop_.run("itemedit", {"--import", "../seed.csv"});
    ASSERT_EQ(o.status, 0) << o.out;
  }
  Installation shop_;
};

TEST_F(ItemEditTest, AddChangeOfBothKeysAndDeleteKeepTheIndexesInStep) {
  Outcome added = edit("12<Tab>Widget<Tab>W-1<F10><Esc>");
  ASSERT_EQ(added.status, 0) << added.err << added.screen;
  std::vector<common::ItemRecord> items = readItems(shop_.vendor());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].control_number.str(), "00012");
  EXPECT_EQ(items[0].description.str(), "Widget");
  EXPECT_EQ(items[0].stock_number.str(), "W-1");
  EXPECT_EQ(indexDisagreement(shop_.vendor()), "");
  EXPECT_EQ(readIndex(shop_.vendor() + "/datafile.ndx", 5), (IndexEntries{{"00012", 1}}));

  Outcome changed = edit(kClear + "34<Tab><Tab>" + kClear + "W-2<F10><Esc>");
  ASSERT_EQ(changed.status, 0) << changed.screen;
  items = readItems(shop_.vendor());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].control_number.str(), "00034");
  EXPECT_EQ(items[0].stock_number.str(), "W-2");
  EXPECT_EQ(readIndex(shop_.vendor() + "/datafile.ndx", 5), (IndexEntries{{"00034", 1}}));
  EXPECT_EQ(readIndex(shop_.vendor() + "/datafile.stx", 12), (IndexEntries{{"W-2", 1}}));

  Outcome second = edit("<F3>56<Tab>Gadget<Tab>W-2<F10><Esc>");
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(readItems(shop_.vendor()).size(), 2u);
  EXPECT_EQ(indexDisagreement(shop_.vendor()), "");
  EXPECT_EQ(readIndex(shop_.vendor() + "/datafile.stx", 12),
            (IndexEntries{{"W-2", 1}, {"W-2", 2}}));  // stock numbers may repeat

  Outcome deleted = edit("<F4>Y<Esc>");
  ASSERT_EQ(deleted.status, 0);
  items = readItems(shop_.vendor());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].deleted());
  EXPECT_FALSE(items[1].deleted());
  EXPECT_EQ(indexDisagreement(shop_.vendor()), "");
  EXPECT_EQ(readIndex(shop_.vendor() + "/datafile.ndx", 5), (IndexEntries{{"00056", 2}}));
}

// Deleting an item that still has stock coming in - on order in a store, or on a line of an
// open purchase order - warns with the units and asks again.
TEST_F(ItemEditTest, DeletingAnItemWithStockOnOrderWarnsAndAsksAgain) {
  auto orderLine = [](const std::string& control, int quantity, const char* status) {
    common::OrderLine l;
    l.control_number.set(control);
    l.status.set(status);
    l.setQuantity(quantity);
    return l;
  };
  struct Case {
    const char* what;
    uint16_t on_order;                  // item 00012, store 3
    std::vector<common::OrderLine> lines;  // order p7#2
    std::string keys;
    const char* warning;  // nullptr: none
    bool deleted;
  };
  const Case cases[] = {
      {"on order in a store, kept", 4, {}, "<F4>Yn<Esc>",
       "Item 00012: 4 units on order, 0 on 0 open order lines. Y deletes it anyway", false},
      {"on order in a store, deleted", 4, {}, "<F4>Yy<Esc>", "4 units on order", true},
      {"on an open order line", 0, {orderLine("00012", 6, "P")}, "<F4>YN<Esc>",
       "Item 00012: 0 units on order, 6 on 1 open order line. Y deletes it anyway", false},
      {"on a suggested line", 0, {orderLine("00012", 2, "")}, "<F4>YY<Esc>", "2 on 1 open", true},
      {"a cancelled line only", 0, {orderLine("00012", 6, "D")}, "<F4>Y<Esc>", nullptr, true},
      {"another item's line", 0, {orderLine("00034", 6, "P")}, "<F4>Y<Esc>", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(shop_.vendor() + "/p7#2.dat");
    std::filesystem::remove(shop_.vendor() + "/p7#2.ndx");
    common::ItemRecord item = corvasel_test::item("00012", "W-1", "Widget");
    item.store(3).on_order = c.on_order;
    writeDataFile(shop_.vendor(), {item, corvasel_test::item("00034", "W-2", "Other")});
    if (!c.lines.empty()) {
      platform::Status status;
      auto dir = storage::DataDirectory::open(shop_.vendor(), &status);
      ASSERT_TRUE(dir) << status.message;
      auto order = common::OrderFile::create(*dir, common::orderNames("7", 2), &status);
      ASSERT_TRUE(order) << status.message;
      ASSERT_TRUE(status = dir->begin()) << status.message;
      uint32_t n = 0;
      for (const auto& l : c.lines) ASSERT_TRUE(status = order->add(l, &n)) << status.message;
      ASSERT_TRUE(status = dir->commit()) << status.message;
    }
    Outcome o = edit(c.keys);
    ASSERT_EQ(o.status, 0) << o.err << o.screen;
    EXPECT_EQ(o.screenlog.find(c.warning ? c.warning : "units on order") != std::string::npos,
              c.warning != nullptr);
    EXPECT_EQ(readItems(shop_.vendor())[0].deleted(), c.deleted);
  }
}

// Store titles of up to 15 characters over store columns of 12: a long one is broken over the
// rule row and the title row, between words where it can be, and no character is lost.
TEST_F(ItemEditTest, LongStoreTitlesAreShownWhole) {
  common::StoreTitles titles = common::emptyStoreTitles();
  const char* names[] = {"Main", "Airport Kiosk B", "Harbourfront123", "Twelve chars", "North Mall"};
  for (int store = 1; store <= common::kStoreCount; ++store) {
    common::setStoreTitle(&titles, store, names[store - 1]);
  }
  ASSERT_TRUE(common::writeStoreTitles(shop_.path("titles.nfo"), titles));
  Outcome o = edit("<Esc>");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string above = o.line(6), row = o.line(7);
  // The title row at the store columns; the row above (the rule, in line characters) holds the
  // first parts of the long ones.
  EXPECT_EQ(row.substr(14, 65), "Main         Kiosk B      123          Twelve chars North Mall   ")
      << row;
  EXPECT_NE(above.find("─ Airport ─"), std::string::npos) << above;
  EXPECT_NE(above.find("─ Harbourfront ─"), std::string::npos) << above;
  EXPECT_EQ(above.find("Twelve"), std::string::npos) << above;
}

TEST_F(ItemEditTest, AControlNumberInUseIsRefused) {
  seed("control_number,description,stock_number\r\n1,First,A\r\n2,Second,B\r\n");
  const std::string before = corvasel_test::readFile(shop_.vendor() + "/datafile.dat");
  // A new item with item 1's number, then item 2 changed to it.
  Outcome o = edit("<F3>1<Tab>Copy<F10><F3>Y<F8>2<Enter>" + kClear + "1<F10><Esc>Y");
  EXPECT_EQ(o.status, 0) << o.screen;
  std::string log = o.screenlog;
  size_t first = log.find("Control number 00001 is in use (First): not saved");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("Control number 00001 is in use (First): not saved", first + 1),
            std::string::npos);
  EXPECT_EQ(corvasel_test::readFile(shop_.vendor() + "/datafile.dat"), before);
}

TEST_F(ItemEditTest, WrongValuesAreRefusedAsTheFieldIsLeft) {
  seed("control_number,description,case_quantity,cost\r\n7,Bolt,12,1.50\r\n");
  const std::string before = corvasel_test::readFile(shop_.vendor() + "/datafile.dat");
  struct Case {
    int field;  // 1-based field of the form
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {12, "40000", "Store 1 on hand: a count cannot be above 32767"},
      {12, "-1", "Store 1 on hand: a count cannot be negative"},
      {4, "12x", "Case quantity: not a whole number"},
      {6, "1.234", "Cost: more than two decimals"},
      {7, "99999999.99", "Retail price: beyond the money range"},
      {5, "2026-02-30", "First day: not a date (YYYY-MM-DD)"},
      {65, "12,34", "Store 5 current sales: not an amount"},
  };
  for (const Case& c : cases) {
    Outcome o = edit(repeat("<Tab>", c.field - 1) + kClear + c.typed + "<Tab><F10><Esc>");
    EXPECT_EQ(o.status, 0) << c.typed;
    // Told on the screen that waits for the key after F10 (Esc then leaves).
    const std::vector<std::string> messages = snapshotRows(o, kMessageRow);
    ASSERT_FALSE(messages.empty()) << c.typed;
    EXPECT_NE(messages.back().find(c.message), std::string::npos) << c.typed << "\n" << o.screenlog;
    EXPECT_EQ(corvasel_test::readFile(shop_.vendor() + "/datafile.dat"), before) << c.typed;
  }
}

TEST_F(ItemEditTest, SavesMoneyDatesAndCountsInTheirRecordForm) {
  seed("control_number,description\r\n7,Bolt\r\n");
  Outcome o = edit("<Tab><Tab><Tab>" + kClear + "32767<Tab>" + kClear + "2026-03-04<Tab>" + kClear +
                   "1234.5<Tab>" + repeat("<Tab>", 5) + kClear + "3<F10><Esc>");
  ASSERT_EQ(o.status, 0) << o.screen;
  const common::ItemRecord saved = readItems(shop_.vendor()).at(0);
  EXPECT_EQ(saved.case_quantity, 32767);
  EXPECT_EQ(saved.first_day, 20260304);
  EXPECT_EQ(saved.cost, 123450);
  EXPECT_EQ(saved.store(1).on_hand, 3);
  EXPECT_TRUE(o.shows("Cost        1,234.50")) << o.screen;
}

TEST_F(ItemEditTest, TypingIntoAValueReplacesItWhileTypingIntoATextOverwritesIt) {
  seed("control_number,description,case_quantity,cost,retail_price\r\n7,Bolt,24,12.34,15.00\r\n");
  // Straight from the previous field, with no key to clear: "9" over 12.34 is 9.00, not 92.34.
  Outcome o = edit("<Tab>N<Tab><Tab>6<Tab><Tab>9<Tab>1<F10><Esc>");
  ASSERT_EQ(o.status, 0) << o.screen;
  const common::ItemRecord saved = readItems(shop_.vendor()).at(0);
  EXPECT_EQ(saved.description.str(), "Nolt");
  EXPECT_EQ(saved.case_quantity, 6);
  EXPECT_EQ(saved.cost, 900);
  EXPECT_EQ(saved.retail_price, 100);
}

TEST_F(ItemEditTest, FindsByEitherNumberAndStepsInThatOrder) {
  seed("control_number,stock_number\r\n1,C\r\n2,A\r\n3,B\r\n");
  Outcome o = edit("<F8>3<Enter><PgUp><F9>A<Enter><PgDn><PgDn><PgDn><F8>9<Enter><Esc>");
  ASSERT_EQ(o.status, 0);
  const std::vector<std::string> seen = statusLines(o);
  const std::vector<std::string> expected_starts = {
      " Item 00001, record 1     Order: control number",  // shown first
      " Item 00003, record 3     Order: control number",  // found
      " Item 00002, record 2     Order: control number",  // PgUp
      " Item 00002, record 2     Order: stock number",    // found by stock A
      " Item 00003, record 3     Order: stock number",    // B
      " Item 00001, record 1     Order: stock number",    // C
      " Item 00001, record 1     Order: stock number",    // nothing after C
  };
  std::vector<std::string> distinct;
  for (const std::string& line : seen) {
    if (line.find(" Item ") == 0)
      distinct.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  }
  // Each key read shows a status; the find fields' reads repeat the last one.
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<std::string> expected = expected_starts;
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  EXPECT_EQ(distinct, expected) << o.screenlog;
  EXPECT_NE(o.screenlog.find("No more items in this direction"), std::string::npos);
  EXPECT_NE(o.screenlog.find("No item with control number 00009"), std::string::npos);
}

TEST_F(ItemEditTest, AMessageStaysOnlyUntilTheNextKeyIsActedOn) {
  seed("control_number\r\n1\r\n2\r\n");
  // A step, an order switch and a find after "no more items" each show a screen without it.
  Outcome o = edit("<PgUp><PgDn><PgDn><F7><PgDn><F8>1<Enter><Esc>");
  ASSERT_EQ(o.status, 0) << o.screenlog;
  std::vector<std::string> messages;
  for (const std::string& row : snapshotRows(o, kMessageRow)) {
    const size_t from = row.find_first_not_of(' ');
    messages.push_back(
        from == std::string::npos ? "" : row.substr(from, row.find_last_not_of(' ') + 1 - from));
  }
  const std::string end = "No more items in this direction";
  const std::vector<std::string> expected = {
      "",   // item 1
      end,  // PgUp
      "",   // PgDn: item 2
      end,  // PgDn
      "",   // F7: stock number order
      end,  // PgDn
      "",   // F8: the find field
      "",   // 1 typed
      "",   // Enter: item 1 found
  };
  EXPECT_EQ(messages, expected) << o.screenlog;
}

TEST_F(ItemEditTest, AVendorDirectoryWithoutAnItemMasterGetsAnEmptyOne) {
  // A vendor directory the menu shell has just made: the editor starts an empty item master
  // and keys the first item into it; the import does the same; export creates nothing.
  const std::string second = shop_.path("SECOND");
  std::filesystem::create_directory(second);
  Outcome keyed = corvasel_test::runProgram(
      {.program = "itemedit", .keys = "12<Tab>Widget<Tab>W-1<F10><Esc>", .cwd = second});
  ASSERT_EQ(keyed.status, 0) << keyed.screen;
  std::vector<common::ItemRecord> items = readItems(second);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].control_number.str(), "00012");
  EXPECT_EQ(indexDisagreement(second), "");

  const std::string third = shop_.path("THIRD");
  std::filesystem::create_directory(third);
  corvasel_test::writeFile(shop_.path("one.csv"), "control_number,description\r\n7,Seven\r\n");
  Outcome imported = corvasel_test::runProgram(
      {.program = "itemedit", .args = {"--import", "../one.csv"}, .use_keys = false, .cwd = third});
  ASSERT_EQ(imported.status, 0) << imported.out;
  EXPECT_NE(imported.out.find("Imported ../one.csv: 1 item added, 0 changed"), std::string::npos)
      << imported.out;
  ASSERT_EQ(readItems(third).size(), 1u);
  EXPECT_EQ(indexDisagreement(third), "");

  const std::string fourth = shop_.path("FOURTH");
  std::filesystem::create_directory(fourth);
  Outcome exported = corvasel_test::runProgram({.program = "itemedit",
                                                .args = {"--export", "../out.csv"},
                                                .use_keys = false,
                                                .cwd = fourth});
  EXPECT_EQ(exported.status, 1) << exported.out;
  for (const auto& entry : std::filesystem::directory_iterator(fourth)) {
    EXPECT_EQ(entry.path().filename(), storage::kLockName) << "only the lock file is made";
  }
}

TEST_F(ItemEditTest, AFailureToOpenIsToldOnAClearedScreenAndWaitsForAKey) {
  // An index without its records is not a directory to start afresh: the editor, started by
  // ADD/CHANGE/VIEW in that vendor directory, refuses it on a screen of its own (not scrolled
  // over the menu's frame) and waits for a key before the menu comes back.
  const std::string odd = shop_.path("ODD");
  std::filesystem::create_directory(odd);
  corvasel_test::writeFile(odd + "/datafile.ndx", "");
  Outcome o = corvasel_test::runProgram(
      {.program = "frontdsk", .args = {"ODD", "R"}, .keys = "<Enter>x<Esc>", .cwd = shop_.dir()});
  EXPECT_EQ(o.status, 0) << o.err;
  const size_t at = o.screenlog.find("@@ itemedit\n");
  ASSERT_NE(at, std::string::npos) << o.screenlog;
  std::istringstream editor(o.screenlog.substr(at));
  std::string row;
  std::getline(editor, row);  // the snapshot's head
  std::getline(editor, row);
  EXPECT_TRUE(row.starts_with("Cannot open the item master: datafile.dat")) << o.screenlog;
  for (int n = 1; n < 25 && std::getline(editor, row); ++n) {
    const std::string expected = n == 2 ? "Press any key to continue..." : "";
    EXPECT_EQ(row, expected + std::string(80 - expected.size(), ' ')) << "row " << n << "\n"
                                                                      << o.screenlog;
  }
  EXPECT_FALSE(std::filesystem::exists(odd + "/datafile.dat"));
}

TEST_F(ItemEditTest, AnIndexLostWhileTheRecordsStayIsRefusedUntilRepaired) {
  seed("control_number,description,stock_number\r\n1,First,A\r\n2,Second,B\r\n");
  for (const char* index : {"datafile.ndx", "datafile.stx"}) {
    std::remove((shop_.vendor() + "/" + index).c_str());
    const std::string before = corvasel_test::readFile(shop_.vendor() + "/datafile.dat");
    const std::string message = std::string(index) + ": the index is missing";
    // The editor waits for a key so that its message is read; adding "00001" again, which the
    // empty index would have let through, never happens.
    Outcome o = edit("<Enter><F3>1<Tab>Copy<F10><Esc>");
    EXPECT_EQ(o.status, 1) << index;
    EXPECT_TRUE(o.shows(message)) << index << "\n" << o.screen;
    corvasel_test::writeFile(shop_.path("more.csv"), "control_number\r\n1\r\n");
    Outcome imported = shop_.run("itemedit", {"--import", "../more.csv"});
    EXPECT_EQ(imported.status, 1) << index;
    EXPECT_NE(imported.out.find(message), std::string::npos) << imported.out;
    EXPECT_EQ(corvasel_test::readFile(shop_.vendor() + "/datafile.dat"), before);
    Outcome exported = shop_.run("itemedit", {"--export", "../out.csv"});
    EXPECT_EQ(exported.status, 0) << exported.out;

    ASSERT_EQ(shop_.run("fixfiles", {}).status, 0);
    EXPECT_EQ(indexDisagreement(shop_.vendor()), "");
    EXPECT_EQ(edit("<Esc>").status, 0) << index;
  }
}

}  // namespace
}  // namespace corvasel_test
