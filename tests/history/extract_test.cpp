// The history extract in process, with its sorts held in memory and with budgets so small that
// every sort spills to its work file and merges in several passes: the same history files,
// byte for byte, the same failure told, and no work file left.
#include "history/histxfer/extract.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/history_file.h"
#include "common/item_master.h"
#include "storage/transaction.h"
#include "tests/history/history_fixture.h"

namespace history_test {
namespace {

namespace fs = std::filesystem;
using histxfer::Extract;
using platform::Status;

constexpr Extract::Memory kTiny = {1024, 2048, 1024};

struct Result {
  Status status;
  Extract::Failure failure = Extract::Failure::kNone;
};

// One extract in `vendor` as histxfer runs it: one unit of work, committed when it succeeds.
Result extract(const std::string& vendor, const histxfer::TransferChoice& choice,
               const std::string& store, Extract::Memory memory) {
  Result result;
  auto dir = storage::DataDirectory::open(vendor, &result.status);
  if (!dir) return result;
  if (!(result.status = dir->begin())) return result;
  auto master = common::ItemMaster::openForReading(*dir, &result.status);
  auto history = master ? common::HistoryFile::openForTransfer(
                              *dir, store, &result.status,
                              common::HistoryFile::ControlIndexAtOpen::kKept)
                        : nullptr;
  if (history) {
    result.status = Extract(*dir, choice, memory).run(std::move(master), *history,
                                                      &result.failure);
  }
  history.reset();
  if (result.status) {
    result.status = dir->commit();
  } else {
    dir->rollback();
  }
  return result;
}

// Every file of the directory but the transaction layer's own, by name.
std::map<std::string, std::string> filesOf(const std::string& vendor) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(vendor)) {
    const std::string name = fs::relative(entry.path(), vendor).string();
    if (entry.is_regular_file() && name != "corvasel.jnl" && name != "corvasel.lck") {
      files[name] = corvasel_test::readFile(entry.path().string());
    }
  }
  return files;
}

// 3,000 items far from stock-number order, some deleted, some sharing a stock number.
std::vector<common::ItemRecord> manyItems(int sales) {
  std::vector<common::ItemRecord> items;
  for (int k = 0; k < 3000; ++k) {
    char control[6], stock[12];
    std::snprintf(control, sizeof control, "%05d", (k * 37) % 3000);
    std::snprintf(stock, sizeof stock, "S%05d", k % 40 == 39 ? k - 1 : (k * 1543) % 3000);
    common::ItemRecord it = item(control, stock, (k + sales) % 500);
    if (k % 61 == 5) it.control_number.bytes[0] = it.control_number.bytes[1] = '\xFF';
    items.push_back(it);
  }
  return items;
}

TEST(HistxferExtract, SortsThatSpillMakeTheSameHistoryAsSortsInMemory) {
  const histxfer::TransferChoice replace{0, true, 3, 2}, add{4, false, 7, 5};
  Shop in_memory, spilled;
  for (Shop* shop : {&in_memory, &spilled}) {
    shop->writeFirstYear(1991);
    shop->writeItems(manyItems(0));
  }
  // A first transfer (every record made), then a later one over changed items (records found,
  // and new ones made after them).
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      std::vector<common::ItemRecord> items = manyItems(7);
      for (int k = 0; k < 200; ++k) {
        items.push_back(item("9" + std::to_string(1000 + k), "NEW" + std::to_string(k * 7 % 200), k));
      }
      for (Shop* shop : {&in_memory, &spilled}) shop->writeItems(items);
    }
    for (const auto& [store, choice] : {std::pair{"ALL", replace}, std::pair{"4", add}}) {
      const Result a = extract(in_memory.vendor(), choice, store, {});
      const Result b = extract(spilled.vendor(), choice, store, kTiny);
      ASSERT_TRUE(a.status) << a.status.message;
      ASSERT_TRUE(b.status) << b.status.message;
    }
    EXPECT_EQ(filesOf(in_memory.vendor()), filesOf(spilled.vendor()));
  }
  EXPECT_GT(in_memory.history("ALL").size(), 2900u);
  for (const auto& entry : fs::directory_iterator(spilled.vendor())) {
    EXPECT_EQ(entry.path().filename().string().rfind("keywork.", 0), std::string::npos)
        << entry.path();
  }
}

TEST(HistxferExtract, TheFirstBadEntryInWalkOrderIsToldWhateverTheSortsHold) {
  Shop in_memory, spilled;
  for (Shop* shop : {&in_memory, &spilled}) {
    shop->writeFirstYear(1991);
    shop->writeItems(manyItems(0));
    // Two records whose stock numbers no longer match their index entries: record 2,000 is
    // met first in the file, record 2,900's entry first in stock-number order.
    std::string data = corvasel_test::readFile(shop->path("datafile.dat"));
    for (const size_t n : {2000u, 2900u}) {
      data[10 + (n - 1) * common::item_record::kSize + common::item_record::kStock] = 'Q';
    }
    corvasel_test::writeFile(shop->path("datafile.dat"), data);
  }
  const std::map<std::string, std::string> before = filesOf(in_memory.vendor());
  const histxfer::TransferChoice choice{0, true, 3, 2};
  const Result a = extract(in_memory.vendor(), choice, "ALL", {});
  const Result b = extract(spilled.vendor(), choice, "ALL", kTiny);
  EXPECT_FALSE(a.status);
  EXPECT_EQ(a.failure, Extract::Failure::kItemMaster);
  EXPECT_NE(a.status.message.find("its entry for record 2900 of datafile.dat has the key"),
            std::string::npos)
      << a.status.message;
  EXPECT_EQ(b.status.message, a.status.message);
  EXPECT_EQ(b.failure, a.failure);
  EXPECT_EQ(filesOf(in_memory.vendor()), before);
  EXPECT_EQ(filesOf(spilled.vendor()), before);
}

}  // namespace
}  // namespace history_test
