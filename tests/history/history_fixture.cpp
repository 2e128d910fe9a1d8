/*
 * Builds a vendor directory on disk, runs the programs against it and reads the resulting files
 * back for the tests to compare. The write functions prepare the input, `run` starts a program
 * inside the vendor directory, and the read functions then decode what is on disk at that moment.
 * Nothing is cached between calls: the shared state is the temporary directory itself, so a test
 * must write its files before the run that needs them.
 */
#include "tests/history/history_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/item_master.h"
#include "common/store_titles.h"
#include "platform/files.h"
#include "storage/little_endian.h"
#include "storage/transaction.h"
#include "tests/support/shop.h"

namespace history_test {

// `control` must not be empty, since its last character goes into the cost.
common::ItemRecord item(const std::string& control, const std::string& stock, int sales) {
  common::ItemRecord r;
  r.control_number.set(control);
  r.stock_number.set(stock);
  r.description.set("Item " + control);
  r.vendor_name.set("Vendor " + stock.substr(0, 4));
  // The character code is added, not the digit: control number "00001" ends in '1', code 49, so
  // the cost is 149.
  r.cost = 100 + static_cast<int32_t>(control.back());
  r.retail_price = 250;
  for (int k = 1; k <= 5; ++k) {
    common::StoreBlock& s = r.store(k);
    s.on_hand = static_cast<uint16_t>(10 * k);
    s.reorder_point = static_cast<uint16_t>(20 * k);
    s.stock_level = static_cast<uint16_t>(30 * k);
    s.on_order = static_cast<uint16_t>(40 * k);
    // With `sales` 100, store 3 gets 103 and the five stores together 515. The cast keeps 16 bits,
    // so a sum above 65535 wraps.
    s.period_sales = static_cast<uint16_t>(sales + k);
    s.ytd_sold = 999;
  }
  return r;
}

// `vendor_` is built from `temp_`, so `temp_` has to stay declared before it in the class.
Shop::Shop() : vendor_(temp_ / "INVNTORY") { std::filesystem::create_directory(vendor_); }

std::string Shop::printed() const { return corvasel_test::readFile(temp_ / "printer.out"); }

// A failed ASSERT returns from this function only, before the commit; the calling test goes on
// unless it checks for the failure.
void Shop::writeHistory(const std::string& store, const std::vector<common::HistoryRecord>& records,
                        const IndexEntries& control_index) const {
  platform::Status status;
  auto dir = storage::DataDirectory::open(vendor(), &status);
  ASSERT_TRUE(dir) << status.message;
  ASSERT_TRUE(dir->begin());
  auto history = common::HistoryFile::openForTransfer(*dir, store, &status);
  ASSERT_TRUE(history) << status.message;
  for (const common::HistoryRecord& r : records) {
    uint32_t n = 0;
    ASSERT_TRUE(history->append(r, &n));
  }
  // The entries are inserted as given, without a check against the records, so a test can make an
  // index that disagrees with the data.
  for (const auto& [control, n] : control_index) {
    ASSERT_TRUE(history->byControl().insert(control, n));
  }
  history.reset();
  ASSERT_TRUE(dir->commit());
}

void Shop::writeStoreTitles(const std::vector<std::string>& titles) const {
  common::StoreTitles all = common::emptyStoreTitles();
  for (size_t k = 0; k < titles.size(); ++k) {
    // Titles count from 0 and stores from 1: `titles[0]` belongs to store 1. Stores beyond the end
    // of the list keep what `emptyStoreTitles` gave them.
    common::setStoreTitle(&all, static_cast<int>(k + 1), titles[k]);
  }
  ASSERT_TRUE(common::writeStoreTitles(temp_ / "titles.nfo", all));
}

void Shop::writeItems(const std::vector<common::ItemRecord>& items) const {
  corvasel_test::writeItemMaster(vendor(), items);
}

void Shop::writeFirstYear(int year) const {
  corvasel_test::writeFile(path(common::kGraphSettingsName), common::graphSettingsText(year));
}

corvasel_test::Outcome Shop::run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& keys, int kill_after_milliseconds,
                                 const std::map<std::string, std::string>& env) const {
  std::map<std::string, std::string> settings = env;
  // `emplace` leaves an existing key alone, so a printer setting in `env` wins; `printed` still
  // reads printer.out.
  settings.emplace("CORVASEL_PRINTER", temp_ / "printer.out");
  return corvasel_test::runProgram({.program = program,
                                    .args = args,
                                    .keys = keys,
                                    .cwd = vendor(),
                                    .env = settings,
                                    .kill_after_milliseconds = kill_after_milliseconds});
}

std::vector<common::HistoryRecord> Shop::history(const std::string& store) const {
  const std::string bytes = corvasel_test::readFile(path(common::historyNames(store).data));
  std::vector<common::HistoryRecord> records;
  // A file too short for its count gives -1, so the loop does not run and the result is empty.
  const int32_t count = historyCount(store);
  for (int32_t n = 1; n <= count; ++n) {
    const size_t at = common::history_record::offset(static_cast<uint32_t>(n));
    EXPECT_LE(at + common::history_record::kSize, bytes.size()) << "record " << n;
    // The expectation above only records the failure; this stops the decoding from reading past
    // the end of the bytes.
    if (at + common::history_record::kSize > bytes.size()) break;
    records.push_back(common::decodeHistory(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  }
  return records;
}

int32_t Shop::historyCount(const std::string& store) const {
  const std::string bytes = corvasel_test::readFile(path(common::historyNames(store).data));
  EXPECT_GE(bytes.size(), 4u);
  return bytes.size() < 4 ? -1 : storage::getI32(reinterpret_cast<const uint8_t*>(bytes.data()));
}

IndexEntries Shop::controlIndex(const std::string& store) const {
  return corvasel_test::readIndex(path(common::historyNames(store).control_index),
                               common::history_record::kControlKeyLength);
}

IndexEntries Shop::stockIndex(const std::string& store) const {
  return corvasel_test::readIndex(path(common::historyNames(store).stock_index),
                               common::history_record::kStockKeyLength);
}

std::map<std::string, std::string> Shop::files() const {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(vendor())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), vendor()).string();
    // The journal and lock files are left out so that their presence alone does not make two
    // snapshots differ.
    if (name == storage::kJournalName || name == storage::kLockName) continue;
    contents[name] = corvasel_test::readFile(entry.path().string());
  }
  return contents;
}

}  // namespace history_test
