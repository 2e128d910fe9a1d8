// Two terminals on one vendor directory: an entry program or editor held at a chosen point of
// its key script (<Signal:...><Await:...>) while another program runs, then let go. The files
// end as the two runs one after the other would leave them: no update lost, none applied twice;
// the program refused says that the set is open on another terminal and writes nothing; a killed
// entry program frees its claim at once; fixfiles finds the files sound after each.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "common/sales_file.h"
#include "storage/directory_lock.h"
#include "storage/transaction.h"
#include "tests/orders/order_fixture.h"
#include "tests/sales/sales_fixture.h"
#include "tests/support/shop.h"

namespace {

using common::ItemRecord;
using common::OrderLine;
using corvasel_test::Outcome;
namespace fs = std::filesystem;

constexpr char kHold[] = "{HOLD}";

// Every file of the vendor directory but the lock file, by name.
using Files = std::map<std::string, std::string>;

Files filesOf(const std::string& dir) {
  Files files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (entry.is_regular_file() && !corvasel_test::isStorageFile(entry.path()) &&
        name != "printer.out") {
      files[name] = corvasel_test::readFile(entry.path());
    }
  }
  return files;
}

// A program run in a thread whose key script stops at kHold until release().
class Held {
 public:
  explicit Held(corvasel_test::Run run) {
    const size_t at = run.keys.find(kHold);
    EXPECT_NE(at, std::string::npos);
    run.keys.replace(at, sizeof kHold - 1,
                     "<Signal:" + signals_ / "ready" + "><Await:" + signals_ / "go" + ">");
    running_ = std::async(std::launch::async, [run] { return corvasel_test::runProgram(run); });
  }
  ~Held() {
    release();
    if (running_.valid()) running_.wait();
  }
  // True once the program has come to the hold (false when it ended first or took too long).
  bool reached() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!corvasel_test::fileExists(signals_ / "ready")) {
      if (running_.wait_for(std::chrono::milliseconds(2)) == std::future_status::ready ||
          std::chrono::steady_clock::now() > deadline) {
        return false;
      }
    }
    return true;
  }
  void release() { corvasel_test::writeFile(signals_ / "go", ""); }
  Outcome finish() {
    release();
    return running_.get();
  }
  // Waits for the end without letting it go on (a killed program).
  Outcome ended() { return running_.get(); }

 private:
  corvasel_test::TempDir signals_;
  std::future<Outcome> running_;
};

// fixfiles finds every file sound: status 0, nothing repaired, no record file changed.
void expectSound(const std::string& vendor) {
  const Files before = filesOf(vendor);
  const Outcome o =
      corvasel_test::runProgram({.program = "fixfiles", .use_keys = false, .cwd = vendor});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("All files are sound or repaired."), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find(": repaired"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("REPAIRED"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("rewritten"), std::string::npos) << o.out;
  const Files after = filesOf(vendor);
  for (const auto& [name, bytes] : before) {
    if (name.ends_with(".dat")) {
      EXPECT_EQ(after.at(name), bytes) << name;
    }
  }
  EXPECT_EQ(corvasel_test::indexDisagreement(vendor), "");
}

bool anyScreenShows(const Outcome& o, const std::string& text) {
  if (o.shows(text)) return true;
  for (const auto& shot : corvasel_test::snapshots(o.screenlog)) {
    for (const std::string& row : shot.rows) {
      if (row.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

ItemRecord itemOf(const std::vector<ItemRecord>& items, const std::string& control) {
  for (const ItemRecord& item : items) {
    if (item.controlKey() == control) return item;
  }
  ADD_FAILURE() << "no item " << control;
  return {};
}

// ---- Sales entry and posting ----

class SalesTerminals : public ::testing::Test {
 protected:
  void SetUp() override {
    ItemRecord a = sales_test::stockedItem("00101", "S101", 250, 1, 31);
    a.store(1).period_sales = 33;
    ItemRecord b = sales_test::stockedItem("00102", "S102", 400, 1, 20);
    shop_.writeItems({a, b});
    shop_.writeSales(1, {sales_test::saleOf(a, 1, 6)});
  }
  Outcome post(const std::string& keys = "<Enter>") { return shop_.run("tillpost", {"1", "P"}, keys); }
  corvasel_test::Run entry(const std::string& keys) {
    return {.program = "tillin", .args = {"1"}, .keys = keys, .cwd = shop_.vendor()};
  }

  sales_test::Shop shop_;
};

TEST_F(SalesTerminals, APostingWaitsForSalesEntryAndThenPostsEveryLineOnce) {
  // tillin keys a sale of 5 of item 00102 (count 15) and is held before it saves the line.
  Held tillin(entry("00102<Enter>15" + std::string(kHold) + "<Enter><Esc>"));
  ASSERT_TRUE(tillin.reached());
  const Files before = filesOf(shop_.vendor());

  const Outcome refused = post();
  EXPECT_EQ(refused.status, 1) << refused.screen;
  EXPECT_TRUE(anyScreenShows(
      refused, "Sales entry for store 1 is open on another terminal; post when it has ended"))
      << refused.screen;
  EXPECT_EQ(filesOf(shop_.vendor()), before) << "the refused posting wrote nothing";
  // The edit list takes no claim.
  EXPECT_EQ(shop_.run("tillpost", {"1", "L"}).status, 0);

  const Outcome entered = tillin.finish();
  ASSERT_EQ(entered.status, 0) << entered.err << entered.screen;
  ASSERT_EQ(shop_.sales(1).size(), 2u);

  const Outcome posted = post();
  ASSERT_EQ(posted.status, 0) << posted.screen;
  EXPECT_FALSE(shop_.hasSalesFiles(1));
  const std::vector<ItemRecord> items = shop_.items();
  EXPECT_EQ(itemOf(items, "00101").store(1).on_hand, 25);
  EXPECT_EQ(itemOf(items, "00101").store(1).period_sales, 39);
  EXPECT_EQ(itemOf(items, "00102").store(1).on_hand, 15);
  EXPECT_EQ(itemOf(items, "00102").store(1).period_sales, 5);
  expectSound(shop_.vendor());
}

TEST_F(SalesTerminals, AKilledSalesEntryFreesItsClaimAtOnce) {
  corvasel_test::Run run = entry("00102<Enter>15" + std::string(kHold));
  run.kill_after_milliseconds = 4000;  // long enough to reach the hold on a slow machine
  Held tillin(run);
  ASSERT_TRUE(tillin.reached());
  EXPECT_EQ(post().status, 1);
  EXPECT_EQ(tillin.ended().status, 128 + 9);
  const auto start = std::chrono::steady_clock::now();
  const Outcome posted = post();
  EXPECT_EQ(posted.status, 0) << posted.screen;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(itemOf(shop_.items(), "00101").store(1).on_hand, 25);
  EXPECT_FALSE(shop_.hasSalesFiles(1));
}

TEST_F(SalesTerminals, TwoEntriesOnOneStoreNeverOverwriteEachOthersLine) {
  // Both key a count for item 00102; the second to save finds the line stored meanwhile.
  Held first(entry("00102<Enter>15" + std::string(kHold) + "<Enter><Esc>"));
  ASSERT_TRUE(first.reached());
  ASSERT_EQ(shop_.run("tillin", {"1"}, "00102<Enter>12<Enter><Esc>").status, 0);
  const Outcome late = first.finish();
  ASSERT_EQ(late.status, 0) << late.screen;
  EXPECT_TRUE(anyScreenShows(late, "Changed by another program meanwhile")) << late.screenlog;
  const std::vector<common::SalesLine> lines = shop_.sales(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].controlKey(), "00102");
  EXPECT_EQ(lines[1].unitsSold(), 8) << "the line saved first stays";
  expectSound(shop_.vendor());
}

// ---- The item editor and a posting ----

TEST_F(SalesTerminals, AnItemEditorSaveKeepsAPostingMadeMeanwhile) {
  struct Case {
    const char* what;
    std::string keys;  // from the first item shown (00101), after the hold
    bool saved;
    uint16_t case_quantity;
    uint16_t on_hand;
  };
  const Case cases[] = {
      // The case quantity (field 4): the posting's figures stay beside it.
      {"case quantity", "<Tab><Tab><Tab>12<F10>", true, 12, 25},
      // Store 1's on hand (field 12), which the posting changed too: nothing is written.
      {"on hand", std::string(11, '\t') + "40<F10>", false, 0, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::string keys;
    for (char k : c.keys) keys += k == '\t' ? std::string("<Tab>") : std::string(1, k);
    Held editor({.program = "itemedit", .keys = std::string(kHold) + keys + "<Esc>y", .cwd = shop_.vendor()});
    ASSERT_TRUE(editor.reached());
    const Outcome posted = post();
    ASSERT_EQ(posted.status, 0) << posted.screen;
    const Outcome edited = editor.finish();
    ASSERT_EQ(edited.status, 0) << edited.screen;
    const ItemRecord item = itemOf(shop_.items(), "00101");
    EXPECT_EQ(item.store(1).on_hand, c.on_hand);
    EXPECT_EQ(item.store(1).period_sales, 39) << "the sale is posted once and kept";
    EXPECT_EQ(item.case_quantity, c.case_quantity);
    EXPECT_EQ(anyScreenShows(edited, "Changed by another program meanwhile"), !c.saved)
        << edited.screenlog;
    EXPECT_EQ(anyScreenShows(edited, "Item 00101 saved"), c.saved);
    if (!c.saved) {
      // The item is shown as it is now.
      EXPECT_TRUE(anyScreenShows(edited, "25")) << edited.screen;
    }
    expectSound(shop_.vendor());
  }
}

}  // namespace

namespace {

// ---- Order entry and receiving ----

const common::OrderNames kOrder = common::orderNames("1001", 1);

class OrderTerminals : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in for ordprint, which receiving starts for an order that is not finished.
    corvasel_test::writeFile(standin_ / "ordprint", "#!/bin/sh\nexit 0\n");
    fs::permissions(standin_ / "ordprint", fs::perms::owner_all);
  }
  Outcome receive(const std::string& program, const std::string& letter) {
    return shop_.run(program, {letter, "1"}, "1001<Enter>x",
                     {{"PATH", standin_.path() + ":/usr/bin:/bin"}});
  }
  corvasel_test::Run entry(const std::string& keys) {
    return {.program = "ordentry", .args = {"1"}, .keys = "1001<Enter>" + keys, .cwd = shop_.vendor()};
  }
  // Store 1 of item `control`.
  common::StoreBlock store(const std::string& control) { return itemOf(shop_.items(), control).store(1); }
  std::vector<common::NumberedLine> lines() { return shop_.orderLines(kOrder); }
  // While order entry holds the order, every receiving program is refused and writes nothing.
  void expectReceivingRefused() {
    const Files before = filesOf(shop_.vendor());
    for (const auto& [program, letter] : {std::pair{"rcvorder", "P"}, std::pair{"rcvorder", "R"},
                                         std::pair{"rcvitem", "X"}}) {
      const Outcome refused = receive(program, letter);
      EXPECT_EQ(refused.status, 1) << program << " " << letter << refused.screen;
      EXPECT_TRUE(anyScreenShows(
          refused, "Order entry for p1001#1 is open on another terminal; receive when it has ended."))
          << program << " " << letter << "\n" << refused.screen;
      EXPECT_EQ(filesOf(shop_.vendor()), before) << program << " " << letter;
    }
  }

  order_test::Shop shop_;
  corvasel_test::TempDir standin_;
};

TEST_F(OrderTerminals, AnOrderOpenForEntryIsPostedOnOrderOnceAfterTheEntryEnds) {
  common::ItemRecord item = order_test::item("00001", 49);
  shop_.writeItems({item});
  shop_.writeOrder(kOrder, {order_test::line("00001", 9, "")});
  // The line is loaded, its quantity changed to 12, and entry held before it saves.
  Held ordentry(entry("00001<Enter>12" + std::string(kHold) + "<Esc>"));
  ASSERT_TRUE(ordentry.reached());
  expectReceivingRefused();
  const Outcome entered = ordentry.finish();
  ASSERT_EQ(entered.status, 0) << entered.screen;
  ASSERT_EQ(lines().size(), 1u);
  const int quantity = lines()[0].line.quantityValue();
  EXPECT_EQ(quantity, 12) << lines()[0].line.quantity.str();

  // Posted once now; a second posting finds the line posted and leaves it.
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(receive("rcvorder", "P").status, 0) << run;
    EXPECT_EQ(store("00001").on_order, 49 + quantity) << run;
    EXPECT_EQ(store("00001").orders_placed, 1) << run;
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].line.status.str(), "P");
  }
  expectSound(shop_.vendor());
}

TEST_F(OrderTerminals, AnOrderOpenForEntryIsReceivedOnceAfterTheEntryEnds) {
  shop_.writeItems({order_test::item("00001", 33)});
  shop_.writeOrder(kOrder, {order_test::line("00001", 33, "P")});
  Held ordentry(entry("00001<Enter>" + std::string(kHold) + "<Esc>"));
  ASSERT_TRUE(ordentry.reached());
  expectReceivingRefused();
  ASSERT_EQ(ordentry.finish().status, 0);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].line.status.str(), "P") << "the entry's save brought back nothing";

  ASSERT_EQ(receive("rcvorder", "R").status, 0);
  EXPECT_EQ(store("00001").on_hand, 33);
  EXPECT_EQ(store("00001").on_order, 0);
  EXPECT_FALSE(shop_.exists(kOrder.records)) << "the finished order is removed";
  // Received once: a second run finds no order.
  receive("rcvorder", "R");
  EXPECT_EQ(store("00001").on_hand, 33);
  expectSound(shop_.vendor());
}

TEST_F(OrderTerminals, TwoEntriesOnOneOrderNeverOverwriteEachOthersChange) {
  shop_.writeItems({order_test::item("00001"), order_test::item("00002")});
  shop_.writeOrder(kOrder, {order_test::line("00001", 9, ""), order_test::line("00002", 4, "")});
  struct Case {
    const char* what;
    std::string held_keys;   // the held entry, after the order is chosen
    std::string other_keys;  // the other entry, run to its end meanwhile
    int quantity1, quantity2;
    bool changed_message;
  };
  const Case cases[] = {
      // Both change the quantity of line 00001: the first saved stays, the other is told.
      {"same field", "00001<Enter>12", "00001<Enter>15<Esc>", 15, 4, true},
      // The held entry's line was not changed by the other one: both changes are kept.
      {"other line", "00001<Enter>12", "00002<Enter>7<Esc>", 12, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(shop_.path(kOrder.records));
    std::filesystem::remove(shop_.path(kOrder.index));
    shop_.writeOrder(kOrder, {order_test::line("00001", 9, ""), order_test::line("00002", 4, "")});
    Held held(entry(c.held_keys + kHold + "<Esc><Esc>"));
    ASSERT_TRUE(held.reached());
    ASSERT_EQ(shop_.run("ordentry", {"1"}, "1001<Enter>" + c.other_keys).status, 0);
    const Outcome late = held.finish();
    ASSERT_EQ(late.status, 0) << late.screen;
    EXPECT_EQ(anyScreenShows(late, "Changed by another program meanwhile"), c.changed_message)
        << late.screenlog;
    const std::vector<common::NumberedLine> now = lines();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].line.quantityValue(), c.quantity1);
    EXPECT_EQ(now[1].line.quantityValue(), c.quantity2);
    expectSound(shop_.vendor());
  }
}

// ---- A restore beside sales entry ----

TEST_F(SalesTerminals, ARestoreWaitsForTheSalesEntryOfAFileItWouldReplace) {
  const std::string backups = fs::path(shop_.vendor()).parent_path() / "backups";
  ASSERT_EQ(corvasel_test::runProgram({.program = "savedisk",
                                       .args = {"*.dat", "*.ndx", "*.stx"},
                                       .cwd = shop_.vendor()})
                .status,
            0);
  Held tillin(entry("00102<Enter>15" + std::string(kHold) + "<Enter><Esc>"));
  ASSERT_TRUE(tillin.reached());
  const Files before = filesOf(shop_.vendor());
  const Outcome refused = shop_.run("loaddisk", {}, "<Enter>Yx<Esc>");
  EXPECT_TRUE(anyScreenShows(
      refused, "Sales entry for store 1 is open on another terminal; restore when it has ended"))
      << refused.screen;
  EXPECT_TRUE(anyScreenShows(refused, "Nothing was changed.")) << refused.screen;
  EXPECT_EQ(filesOf(shop_.vendor()), before);
  ASSERT_EQ(tillin.finish().status, 0);
  ASSERT_EQ(shop_.sales(1).size(), 2u);

  // Once the entry has ended the same restore goes through: the back-up's single line is back.
  const Outcome restored = shop_.run("loaddisk", {}, "<Enter>Y");
  EXPECT_TRUE(restored.shows("files restored from")) << restored.screen;
  EXPECT_EQ(shop_.sales(1).size(), 1u);
  expectSound(shop_.vendor());
}

// ---- Min/max levels beside a period clearing and another level change ----

class LevelTerminals : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<ItemRecord> items;
    for (const char* control : {"00001", "00002"}) {
      ItemRecord item = corvasel_test::item(control, std::string("S") + control, "Item");
      common::StoreBlock& b = item.store(2);
      b.on_hand = 30;
      b.reorder_point = 5;
      b.stock_level = 20;
      b.period_sales = 12;
      b.current_sales = 3600;
      item.current_sales = 3600;
      items.push_back(item);
    }
    corvasel_test::writeDataFile(shop_.vendor(), items);
    ASSERT_EQ(shop_.run("fixfiles", {}).status, 0);
  }
  common::StoreBlock block(const std::string& control) {
    return itemOf(corvasel_test::readItems(shop_.vendor()), control).store(2);
  }
  corvasel_test::Installation shop_;
};

TEST_F(LevelTerminals, ALevelSavedAfterAnotherProgramsChangeKeepsItOrIsRefused) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string keys;
    int reorder_point, stock_level, period_sales;
    bool changed_message;
  };
  const Case cases[] = {
      // The clearing changes figures the list does not edit: both changes stay.
      {"perreset", "perreset", {"C", "A", "ALL"}, "<F5>", 25, 20, 0, false},
      // Another stocklvl changes the stock level only: the reorder point goes onto it.
      {"other level", "stocklvl", {"2"}, "<Tab>40<Down><Esc>", 25, 40, 12, false},
      // Another stocklvl changes the same reorder point: the first saved stays.
      {"same level", "stocklvl", {"2"}, "9<Down><Esc>", 9, 20, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Held levels({.program = "stocklvl",
                 .args = {"2"},
                 .keys = "25" + std::string(kHold) + "<Down><Esc>y",
                 .cwd = shop_.vendor()});
    ASSERT_TRUE(levels.reached());
    const Outcome other = shop_.run(c.program, c.args, c.keys);
    ASSERT_EQ(other.status, 0) << other.screen;
    const Outcome late = levels.finish();
    ASSERT_EQ(late.status, 0) << late.screen;
    const common::StoreBlock b = block("00001");
    EXPECT_EQ(b.reorder_point, c.reorder_point);
    EXPECT_EQ(b.stock_level, c.stock_level);
    EXPECT_EQ(b.period_sales, c.period_sales);
    EXPECT_EQ(anyScreenShows(late, "Changed by another program meanwhile"), c.changed_message)
        << late.screenlog;
    EXPECT_EQ(block("00002").reorder_point, 5);
    expectSound(shop_.vendor());
  }
}

}  // namespace
