// A posting of 20,000 lines killed with SIGKILL at random instants: once the next program has
// opened the directory, the item master and the sales files are exactly as before the posting
// or exactly as after it, and a posting run again afterwards posts every line exactly once.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "storage/transaction.h"
#include "tests/sales/sales_fixture.h"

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

  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(post(shop).status, 0);
  const int full_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count());
  const Files after = shop.snapshot(kFiles);
  ASSERT_EQ(after.count("SLTRX#1.dat"), 0u);
  ASSERT_NE(after.at("datafile.dat"), before.at("datafile.dat"));

  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> delay(1, full_ms + 20);
  int as_before = 0, as_after = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    shop.restore(kFiles, before);
    const int kill_ms = delay(random);
    post(shop, kill_ms);
    SCOPED_TRACE("killed after " + std::to_string(kill_ms) + " ms");
    platform::Status status;
    ASSERT_TRUE(storage::DataDirectory::open(shop.vendor(), &status)) << status.message;
    ASSERT_FALSE(corvasel_test::fileExists(shop.file(storage::kJournalName)));
    const Files now = shop.snapshot(kFiles);
    if (now == before) {
      ++as_before;
    } else {
      ASSERT_TRUE(now == after) << "neither as before nor as after";
      ++as_after;
    }
    // Run again: the lines are posted exactly once, whichever way the kill fell.
    corvasel_test::Outcome again = post(shop);
    ASSERT_EQ(again.status, 0) << again.err;
    ASSERT_TRUE(shop.snapshot(kFiles) == after);
  }
  RecordProperty("as_before", as_before);
  RecordProperty("as_after", as_after);
}

}  // namespace
}  // namespace sales_test
