// A posting of 20,000 lines killed with SIGKILL at random instants: once the next program has
// opened the directory, the item master and the sales files are exactly as before the posting
// or exactly as after it, and a posting run again afterwards posts every line exactly once.
#include <gtest/gtest.h>

#include "tests/sales/sales_fixture.h"
#include "tests/support/kill_safety.h"

namespace sales_test {
namespace {

constexpr int kLines = 20000;
constexpr int kKills = 20;
const std::vector<std::string> kFiles = {"datafile.dat", "datafile.ndx", "datafile.stx",
                                         "SLTRX#1.dat", "SLTRX#1.ndx"};

using Files = Shop::Files;

corvasel_test::Outcome post(const Shop& shop, int kill_after_ms = 0) {
  return corvasel_test::runProgram({.program = "tillpost",
                                    .args = {"1", "P"},
                                    .keys = "<Enter>",
                                    .cwd = shop.vendor(),
                                    .kill_after_milliseconds = kill_after_ms});
}

TEST(TillpostKill, AKilledPostingLeavesEverythingAsBeforeOrAsAfterAndPostsOnce) {
  Shop shop;
  std::vector<common::ItemRecord> items;
  std::vector<common::SalesLine> lines;
  for (int n = 1; n <= kLines; ++n) {
    items.push_back(stockedItem(controlNumber(n), "S" + controlNumber(n), 100 + n % 50, 1,
                                static_cast<uint16_t>(n % 40)));
    lines.push_back(saleOf(items.back(), 1, n % 7 - 1));
  }
  shop.writeItems(items);
  shop.writeSales(1, lines);
  const Files before = shop.snapshot(kFiles);

  corvasel_test::KillSafety k;
  k.vendor = shop.vendor();
  k.reset = [&] { shop.restore(kFiles, before); };
  k.run = [&](int kill_ms) { return post(shop, kill_ms); };
  k.files = [&] { return shop.snapshot(kFiles); };
  k.kills = kKills;
  k.run_again = true;  // the lines are posted exactly once, whichever way the kill fell
  const corvasel_test::KillSafetyResult r = corvasel_test::checkKillSafety(k);
  EXPECT_EQ(r.after.count("SLTRX#1.dat"), 0u);
  EXPECT_NE(r.after.at("datafile.dat"), r.before.at("datafile.dat"));
  RecordProperty("as_before", r.as_before);
  RecordProperty("as_after", r.as_after);
}

}  // namespace
}  // namespace sales_test
