/*
 * Makes an installation for a test and writes and reads its item files by two routes.
 * writeItemMaster goes through the item master within one unit of work, while writeDataFile lays
 * out the record file's bytes itself and builds the two indexes directly. On the way back,
 * readItems decodes the records straight from the bytes, and indexDisagreement holds them against
 * what readIndex walks out of the index files. Record numbers start at 1 and follow the order in
 * the file, deleted records included.
 */
#include "tests/support/shop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/item_master.h"
#include "platform/files.h"
#include "storage/btree_index.h"
#include "storage/little_endian.h"
#include "storage/record_file.h"
#include "storage/transaction.h"

namespace corvasel_test {

// dir_ is built from temp_, which works because temp_ is declared first in the class. A setup that
// fails is reported as a test failure, but the object is still constructed.
Installation::Installation(bool demo) : dir_(temp_ / "shop") {
  std::vector<std::string> args;
  if (demo) args.push_back("--demo");
  args.push_back(dir_);
  corvasel_test::Outcome o =
      corvasel_test::runProgram({.program = "setup", .args = args, .cwd = temp_.path()});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
}

corvasel_test::Outcome Installation::run(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::string& keys) const {
  // Empty keys switch the key script off altogether, which is not the same as a script of no keys.
  return corvasel_test::runProgram(
      {.program = program, .args = args, .keys = keys, .use_keys = !keys.empty(), .cwd = vendor()});
}

void writeItemMaster(const std::string& vendor, const std::vector<common::ItemRecord>& items) {
  platform::Status status;
  auto dir = storage::DataDirectory::open(vendor, &status);
  ASSERT_TRUE(dir) << status.message;
  // The adds below belong to this unit, up to the commit at the end. A failed assertion returns
  // from the function before that commit.
  ASSERT_TRUE(status = dir->begin()) << status.message;
  auto master = common::ItemMaster::create(*dir, &status);
  ASSERT_TRUE(master) << status.message;
  for (const common::ItemRecord& r : items) {
    uint32_t n = 0;
    if (!r.deleted()) {
      ASSERT_TRUE(status = master->add(r, &n)) << status.message;
      continue;
    }
    // A deleted record goes to the record file alone, past the indexes. It still takes a record
    // number, so later items keep the number of their place in `items`.
    const common::ItemBytes bytes = common::encodeItem(r);
    ASSERT_TRUE(status = master->records().add(bytes.data(), &n)) << status.message;
  }
  // Lets the item master go before the commit; otherwise it would live on until the function
  // returns.
  master.reset();
  ASSERT_TRUE(status = dir->commit()) << status.message;
}

std::vector<common::ItemRecord> readItems(const std::string& vendor) {
  const std::string bytes = corvasel_test::readFile(vendor + "/datafile.dat");
  std::vector<common::ItemRecord> items;
  // Takes whole records only, judged by the file's size and not by the header. A tail shorter than
  // a record is left out, but a longer one would be decoded as items.
  for (size_t at = storage::kRecordHeaderSize; at + common::item_record::kSize <= bytes.size();
       at += common::item_record::kSize) {
    items.push_back(common::decodeItem(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  }
  return items;
}

IndexEntries readIndex(const std::string& path, uint32_t key_length) {
  platform::Status status;
  auto file = platform::fileSystem().open(path, platform::OpenMode::kRead, &status);
  EXPECT_TRUE(file) << path << ": " << status.message;
  if (!file) return {};
  auto index = storage::BtreeIndex::open(std::move(file), path, key_length, nullptr, &status);
  EXPECT_TRUE(index) << path << ": " << status.message;
  IndexEntries entries;
  if (!index) return entries;
  uint32_t record = 0;
  std::string key;
  // Record 0 with a good status marks the end of the index. A failed status stops the walk too and
  // is reported below, with the entries read so far returned.
  for (status = index->first(&record, &key); status && record != 0;
       status = index->next(&record, &key)) {
    entries.emplace_back(key, record);
  }
  EXPECT_TRUE(status) << status.message;
  return entries;
}

std::string indexDisagreement(const std::string& vendor) {
  const std::vector<common::ItemRecord> items = readItems(vendor);
  IndexEntries by_control, by_stock;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].deleted()) continue;
    // The number comes from the place in the file, so with the second of three records deleted the
    // entries carry 1 and 3.
    const uint32_t n = static_cast<uint32_t>(i + 1);
    by_control.emplace_back(items[i].controlKey(), n);
    by_stock.emplace_back(items[i].stockKey(), n);
  }
  // Pairs sort by key, then by record number. The lists are compared in order, so an index must
  // also give equal keys by rising record number to agree.
  std::sort(by_control.begin(), by_control.end());
  std::sort(by_stock.begin(), by_stock.end());
  std::string wrong;
  auto describe = [](const IndexEntries& entries) {
    std::string text;
    for (const auto& [key, n] : entries) text += " (" + key + "," + std::to_string(n) + ")";
    return text;
  };
  const IndexEntries ndx = readIndex(vendor + "/datafile.ndx", 5);
  const IndexEntries stx = readIndex(vendor + "/datafile.stx", 12);
  if (ndx != by_control)
    wrong += "ndx:" + describe(ndx) + " records:" + describe(by_control) + "\n";
  if (stx != by_stock) wrong += "stx:" + describe(stx) + " records:" + describe(by_stock) + "\n";
  return wrong;
}

void writeDataFile(const std::string& vendor, const std::vector<common::ItemRecord>& items,
                   const std::string& tail) {
  uint8_t header[storage::kRecordHeaderSize] = {'C', 'R'};
  storage::putU16(header + storage::kRecordLengthOffset, common::item_record::kSize);
  // Stores the number the next record would get: three items give 4. The tail is not counted.
  storage::putU32(header + storage::kRecordNextOffset, static_cast<uint32_t>(items.size() + 1));
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  for (const common::ItemRecord& item : items) {
    const common::ItemBytes record = common::encodeItem(item);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  corvasel_test::writeFile(vendor + "/datafile.dat", bytes + tail);
  // With a tail, index files already in the directory stay as they are.
  if (!tail.empty()) return;
  // The indexes of the records, as the suite keeps them beside a sound datafile.dat.
  for (bool by_control : {true, false}) {
    const std::string path = vendor + (by_control ? "/datafile.ndx" : "/datafile.stx");
    const uint32_t key_length =
        by_control ? common::item_record::kControlKeyLength : common::item_record::kStockKeyLength;
    platform::Status status;
    // Truncating drops the entries of an earlier call, so a test can write the files again in the
    // same directory.
    auto index = storage::BtreeIndex::create(
        platform::fileSystem().open(path, platform::OpenMode::kTruncate, &status), path,
        key_length, nullptr, &status);
    ASSERT_TRUE(index) << status.message;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].deleted()) continue;
      const std::string key = by_control ? items[i].controlKey() : items[i].stockKey();
      ASSERT_TRUE(status = index->insert(key, static_cast<uint32_t>(i + 1))) << status.message;
    }
  }
}

common::ItemRecord item(const std::string& control, const std::string& stock,
                        const std::string& description) {
  common::ItemRecord r;
  r.control_number.set(control);
  r.stock_number.set(stock);
  r.description.set(description);
  return r;
}

bool readLimits(const std::string& company_file, int* a, int* b, int* c) {
  // The formatted reads of the status-code sort: widths 4 4 2, then 4 4 4 3, then 3 3 3 3.
  char f[11][8];
  const std::string text = corvasel_test::readFile(company_file);
  // Each read skips blanks and then stops at its width, so fields that touch still come apart:
  // 10002000 gives 1000 and 2000. The limits are the fourth to sixth fields.
  const int got = std::sscanf(text.c_str(), "%4s %4s %2s %4s %4s %4s %3s %3s %3s %3s %3s", f[0],
                              f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10]);
  // With fewer than eleven fields, as in an empty file, the caller's three values are left
  // untouched.
  if (got != 11) return false;
  *a = std::atoi(f[3]);
  *b = std::atoi(f[4]);
  *c = std::atoi(f[5]);
  return true;
}

}  // namespace corvasel_test
