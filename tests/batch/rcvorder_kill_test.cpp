// rcvorder killed with SIGKILL at random instants while it receives a 12,000-line order: once the
// next program has opened the directory, the item master and the order are exactly as before
// the run or exactly as after it, and running it again gives exactly the state after one whole
// run. Once with lines left on the order (ordprint then starts), once with the order finished
// (its two files removed in the run's unit).
#include <gtest/gtest.h>

#include <filesystem>

#include "storage/transaction.h"
#include "tests/orders/order_fixture.h"
#include "tests/support/kill_safety.h"

namespace order_test {
namespace {

namespace fs = std::filesystem;

constexpr int kLines = 12000;
const common::OrderNames kOrder = common::orderNames("1001", 3);

constexpr char kPrinter[] = "ordprint";  // a stand-in that prints nothing

// Every file of the vendor directory but the journal, the lock file and the stand-in, by name.
std::map<std::string, std::string> files(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name != storage::kJournalName && name != storage::kLockName &&
        name != kPrinter) {
      out[name] = corvasel_test::readFile(e.path().string());
    }
  }
  return out;
}

void restore(const std::string& dir, const std::map<std::string, std::string>& state) {
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().filename() != kPrinter &&
        !corvasel_test::isStorageFile(e.path())) {
      fs::remove(e.path());
    }
  }
  for (const auto& [name, bytes] : state) corvasel_test::writeFile(dir + "/" + name, bytes);
}

class ReceivingKill : public ::testing::TestWithParam<bool> {
 protected:
  // Items 00001-12000, each with 12000 on order in store 3, and a line of 1 for each, posted;
  // with lines left, every tenth line is a back order that R does not take.
  void SetUp() override {
    const bool lines_left = GetParam();
    std::vector<common::ItemRecord> items;
    std::vector<common::OrderLine> lines;
    for (int n = 1; n <= kLines; ++n) {
      char control[6];
      std::snprintf(control, sizeof control, "%05d", n);
      items.push_back(item(control, 7));
      lines.push_back(line(control, 1 + n % 5, lines_left && n % 10 == 0 ? "B" : "P"));
    }
    shop_.writeItems(items);
    shop_.writeOrder(kOrder, lines);
    corvasel_test::writeFile(shop_.path(kPrinter), "#!/bin/sh\nexit 0\n");
    fs::permissions(shop_.path(kPrinter), fs::perms::owner_all);
    before_ = files(shop_.vendor());
  }
  corvasel_test::Outcome receive(int kill_after_ms = 0) {
    return corvasel_test::runProgram({.program = "rcvorder",
                                      .args = {"R", "3"},
                                      .keys = "1001<Enter>x",
                                      .cwd = shop_.vendor(),
                                      .kill_after_milliseconds = kill_after_ms});
  }
  Shop shop_;
  std::map<std::string, std::string> before_;
};

TEST_P(ReceivingKill, AKilledRunLeavesEverythingAsBeforeOrAsAfter) {
  corvasel_test::KillSafety k;
  k.vendor = shop_.vendor();
  k.reset = [&] { restore(shop_.vendor(), before_); };
  k.run = [&](int kill_ms) { return receive(kill_ms); };
  k.files = [&] { return files(shop_.vendor()); };
  k.seed = GetParam() ? 1220 : 2026;
  k.run_again = true;
  const corvasel_test::KillSafetyResult r = corvasel_test::checkKillSafety(k);
  EXPECT_NE(r.after, r.before);
  EXPECT_EQ(r.after.count(kOrder.records), GetParam() ? 1u : 0u);
  RecordProperty("full_run_ms", r.whole_run_ms);
  RecordProperty("as_before", r.as_before);
  RecordProperty("as_after", r.as_after);
}

INSTANTIATE_TEST_SUITE_P(LinesLeftOrOrderFinished, ReceivingKill, ::testing::Bool());

}  // namespace
}  // namespace order_test
