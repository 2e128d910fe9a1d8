// stocklvl: the suggestion formula, and end to end the list with its edits, refusals, finds,
// scrolling and the F6 suggestion from the company file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "common/company_file.h"
#include "tests/support/shop.h"
#include "tools/stocklvl/levels.h"

namespace {

using corvasel_test::Outcome;
using corvasel_test::snapshots;

TEST(StockLevels, SuggestionsRoundUpAndStayInRange) {
  const struct {
    int sold;
    int64_t days;
    stocklvl::OrderPolicy policy;
    int reorder, level;
  } cases[] = {
      {354, 354, {14, 30, 20}, 17, 47},       // 1 a day: 16.8 -> 17, 17 + 30
      {100, 200, {14, 30, 0}, 7, 22},         // half a day: exact 7, 7 + 15
      {1, 365, {14, 30, 20}, 1, 2},           // any sale gives at least 1 of each
      {0, 100, {14, 30, 20}, 0, 0},           // nothing sold
      {3, 1, {999, 999, 999}, 32767, 32767},  // capped at 32767
  };
  for (const auto& c : cases) {
    const stocklvl::Levels l = stocklvl::suggestLevels(c.sold, c.days, c.policy);
    EXPECT_EQ(l.reorder_point, c.reorder) << c.sold << "/" << c.days;
    EXPECT_EQ(l.stock_level, c.level) << c.sold << "/" << c.days;
  }
  EXPECT_EQ(stocklvl::daysSoFar({2026, 1, 1}, {2026, 12, 20}), 354);
  EXPECT_EQ(stocklvl::daysSoFar({2024, 1, 1}, {2024, 12, 31}), 366);
  EXPECT_EQ(stocklvl::daysSoFar({2026, 7, 1}, {2027, 2, 28}), 243);
  EXPECT_EQ(stocklvl::daysSoFar({2026, 12, 20}, {2026, 12, 20}), 1);
  EXPECT_LT(stocklvl::daysSoFar({2027, 1, 1}, {2026, 12, 20}), 1);
}

constexpr int kFirstRow = 4, kMessageRow = 23;

class StocklvlTest : public ::testing::Test {
 protected:
  // Items 00001 .. 000nn, written in reverse order so that the file order is not the list's.
  void items(int count) {
    std::vector<common::ItemRecord> list;
    for (int i = count; i >= 1; --i) {
      char control[8];
      std::snprintf(control, sizeof control, "%05d", i);
      common::ItemRecord item =
          corvasel_test::item(control, std::string("S-") + control, std::string("Item ") + control);
      common::StoreBlock& b = item.store(2);
      b.on_hand = static_cast<uint16_t>(i);
      b.reorder_point = 5;
      b.stock_level = 20;
      b.ytd_sold = static_cast<uint16_t>(i == 1 ? 354 : 0);
      list.push_back(item);
    }
    corvasel_test::writeDataFile(shop_.vendor(), list);
    ASSERT_EQ(shop_.run("fixfiles", {}).status, 0);
  }
  // Store 2's levels of item `control`.
  std::pair<int, int> levels(const std::string& control) {
    for (const common::ItemRecord& item : corvasel_test::readItems(shop_.vendor())) {
      if (item.controlKey() == control) {
        return {item.store(2).reorder_point, item.store(2).stock_level};
      }
    }
    return {-1, -1};
  }
  Outcome stocklvl(const std::string& keys) { return shop_.run("stocklvl", {"2"}, keys); }
  // Screen row `row` of every snapshot, with `text` somewhere in it.
  static bool anyRowShows(const Outcome& o, int row, const std::string& text) {
    for (const auto& shot : snapshots(o.screenlog)) {
      if (shot.rows[row].find(text) != std::string::npos) return true;
    }
    return false;
  }
  corvasel_test::Installation shop_;
};

TEST_F(StocklvlTest, ChangesAreSavedWhenTheCursorLeavesTheItemAndNothingElseChanges) {
  items(3);
  const std::vector<common::ItemRecord> before = corvasel_test::readItems(shop_.vendor());
  Outcome o = stocklvl("<Down>25<Tab>60<Down><Up>7<Enter><Enter><Esc>");
  ASSERT_EQ(o.status, 0) << o.screen << o.err;
  EXPECT_EQ(levels("00003"), std::make_pair(5, 20));
  EXPECT_EQ(levels("00001"), std::make_pair(5, 20));
  EXPECT_TRUE(anyRowShows(o, kMessageRow, "Item 00002 saved.")) << o.screenlog;
  // Enter on the level of item 2 (now 7) moved on to item 3 and saved item 2 again.
  EXPECT_EQ(levels("00002"), std::make_pair(25, 7));
  std::vector<common::ItemRecord> after = corvasel_test::readItems(shop_.vendor());
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    after[i].store(2).reorder_point = before[i].store(2).reorder_point;
    after[i].store(2).stock_level = before[i].store(2).stock_level;
    EXPECT_EQ(after[i], before[i]) << i;
  }
}

TEST_F(StocklvlTest, AValueAbove32767IsRefusedAndEscAsksAboutUnsavedChanges) {
  items(2);
  // Backspace mends the refused value; N then leaves without saving it.
  Outcome refused = stocklvl("40000<Down><Backspace><Backspace><Backspace><Backspace><Esc>N");
  EXPECT_EQ(refused.status, 0);
  EXPECT_TRUE(anyRowShows(refused, kMessageRow, "Reorder point: enter 0 to 32767"))
      << refused.screenlog;
  EXPECT_TRUE(anyRowShows(refused, kMessageRow, "Save the changes to item 00001? (Y/N)"));
  EXPECT_EQ(levels("00001"), std::make_pair(5, 20));

  Outcome saved = stocklvl("<Right>32767<Esc>Y");
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(levels("00001"), std::make_pair(5, 32767));
}

TEST_F(StocklvlTest, FindsByControlAndStockNumber) {
  items(30);
  Outcome o = stocklvl("<F9>27<Enter>9<F10><F8>S-00004<Enter>3<F10><F9>77<Enter><Esc>");
  ASSERT_EQ(o.status, 0) << o.screen;
  EXPECT_EQ(levels("00027"), std::make_pair(9, 20));
  EXPECT_EQ(levels("00004"), std::make_pair(3, 20));
  EXPECT_TRUE(anyRowShows(o, kMessageRow, "No item with control number 00077")) << o.screenlog;
  // The item found is shown on the first row, or as far up as the end of the list allows.
  EXPECT_TRUE(anyRowShows(o, kFirstRow, " 00004 S-00004")) << o.screenlog;
  EXPECT_TRUE(anyRowShows(o, kFirstRow, " 00013 S-00013")) << o.screenlog;
}

TEST_F(StocklvlTest, ScrollsByPagesAndToBothEnds) {
  items(40);
  Outcome o = stocklvl("<PgDn><End><Home><Esc>");
  ASSERT_EQ(o.status, 0);
  const auto shots = snapshots(o.screenlog);
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(shots[0].rows[kFirstRow].substr(0, 6), " 00001");
  EXPECT_EQ(shots[1].rows[kFirstRow].substr(0, 6), " 00002");  // item 19 on the last row
  EXPECT_EQ(shots[1].rows[kFirstRow + 17].substr(0, 6), " 00019");
  EXPECT_EQ(shots[2].rows[kFirstRow + 17].substr(0, 6), " 00040");
  EXPECT_EQ(shots[3].rows[kFirstRow].substr(0, 6), " 00001");
}

TEST_F(StocklvlTest, F6SuggestsFromTheCompanyFileAndTheSalesSoFar) {
  items(2);
  // setup's company file: fiscal year 2026 from January, lead time 14, review 30, safety 20 %.
  Outcome o = stocklvl("<F6><F10><Esc>");
  ASSERT_EQ(o.status, 0) << o.screen;
  EXPECT_TRUE(
      anyRowShows(o, kMessageRow, "Suggested: reorder point 17, level 47 (1.00 a day, 354 days)"))
      << o.screenlog;
  EXPECT_EQ(levels("00001"), std::make_pair(17, 47));

  common::company::CompanyValues values = common::company::defaultValues(2027);
  corvasel_test::writeFile(shop_.path("company.nfo"), common::company::formatCompanyFile(values));
  Outcome early = stocklvl("<F6><Esc>");
  EXPECT_TRUE(anyRowShows(early, kMessageRow, "The fiscal year in the company file has not"))
      << early.screenlog;
  std::filesystem::remove(shop_.path("company.nfo"));
  Outcome missing = stocklvl("<F6><Esc>");
  EXPECT_TRUE(anyRowShows(missing, kMessageRow, "Could not read the company file"))
      << missing.screenlog;
  EXPECT_EQ(levels("00001"), std::make_pair(17, 47));
}

TEST_F(StocklvlTest, AStoreOutsideOneToFiveOrNoneEndsWithStatus1) {
  items(1);
  EXPECT_EQ(shop_.run("stocklvl", {}).status, 1);
  Outcome o = shop_.run("stocklvl", {"6"}, "x");
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.shows("invalid store code -- use [store number 1 thru 5]")) << o.screen;
}

}  // namespace
