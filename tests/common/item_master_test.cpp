#include "common/item_master.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "storage/damaged_file.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace {

using common::ItemMaster;
using common::ItemRecord;
using platform::Status;
using storage::DataDirectory;

ItemRecord item(const std::string& control, const std::string& stock, uint16_t on_hand = 0) {
  ItemRecord r;
  r.control_number.set(control);
  r.stock_number.set(stock);
  r.description.set("Item " + control);
  r.store(1).on_hand = on_hand;
  return r;
}

// 3,000 items (control numbers 10000 on, on hand their place) whose stock numbers come in a
// scattered order, every seventh deleted (records 4, 11, 18...).
void addScatteredItems(ItemMaster& master) {
  uint32_t n = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string stock = "S" + std::to_string((i * 7919) % 3001);
    ASSERT_TRUE(master.add(item(std::to_string(10000 + i), stock, static_cast<uint16_t>(i)), &n));
    if (i % 7 == 3) {
      ASSERT_TRUE(master.remove(n));
    }
  }
}

class ItemMasterTest : public ::testing::Test {
 protected:
  std::unique_ptr<DataDirectory> openDir() {
    Status status;
    auto dir = DataDirectory::open(dir_.path(), &status);
    EXPECT_TRUE(dir) << status.message;
    return dir;
  }
  std::unique_ptr<ItemMaster> openMaster(DataDirectory& dir) {
    Status status;
    auto master = ItemMaster::open(dir, &status);
    EXPECT_TRUE(master) << status.message;
    return master;
  }
  // Control numbers in stock-number order, read by walking datafile.stx.
  static std::vector<std::string> stockOrder(ItemMaster& master) {
    std::vector<std::string> controls;
    uint32_t n = 0;
    EXPECT_TRUE(master.byStock().first(&n));
    while (n != 0) {
      ItemRecord r;
      EXPECT_TRUE(master.read(n, &r));
      controls.push_back(r.controlKey());
      EXPECT_TRUE(master.byStock().next(&n));
    }
    return controls;
  }
  static uint32_t find(ItemMaster& master, bool by_stock, const std::string& key) {
    uint32_t n = 0;
    ItemRecord r;
    Status status = by_stock ? master.findByStock(key, &n, &r) : master.findByControl(key, &n, &r);
    EXPECT_TRUE(status) << status.message;
    return n;
  }

  corvasel_test::TempDir dir_;
};

TEST_F(ItemMasterTest, AddFindRewriteAndDeleteKeepTheIndexesInStep) {
  auto dir = openDir();
  Status status;
  auto master = ItemMaster::create(*dir, &status);
  ASSERT_TRUE(master) << status.message;
  uint32_t n1 = 0, n2 = 0, n3 = 0;
  ASSERT_TRUE(master->add(item("00001", "HOSE"), &n1));
  ASSERT_TRUE(master->add(item("00002", "AXE"), &n2));
  ASSERT_TRUE(master->add(item("00003", "HOSE"), &n3));  // two items may share a stock number
  EXPECT_EQ(find(*master, false, "00002"), n2);
  EXPECT_EQ(find(*master, true, "HOSE"), n1);
  EXPECT_EQ(stockOrder(*master), (std::vector<std::string>{"00002", "00001", "00003"}));
  // Record 1 at byte 10, record 2 at byte 238, each with its stock number 36 bytes in.
  const std::string file = corvasel_test::readFile(dir_ / "datafile.dat");
  ASSERT_EQ(file.size(), 10u + 3 * 228);
  EXPECT_EQ(file.substr(10, 6), std::string("00001\0", 6));
  EXPECT_EQ(file.substr(238, 6), std::string("00002\0", 6));
  EXPECT_EQ(file.substr(238 + 36, 4), std::string("AXE\0", 4));

  // A new stock number moves the entry; other figures are just rewritten.
  ItemRecord changed = item("00001", "ZEBRA", 40);
  ASSERT_TRUE(master->write(n1, changed));
  EXPECT_EQ(find(*master, true, "HOSE"), n3);
  EXPECT_EQ(find(*master, true, "ZEBRA"), n1);
  EXPECT_EQ(stockOrder(*master), (std::vector<std::string>{"00002", "00003", "00001"}));

  ASSERT_TRUE(master->remove(n2));
  EXPECT_EQ(find(*master, false, "00002"), 0u);
  EXPECT_EQ(find(*master, true, "AXE"), 0u);
  ItemRecord gone;
  ASSERT_TRUE(master->read(n2, &gone));
  EXPECT_TRUE(gone.deleted());

  // Everything is on disk for the next program.
  master.reset();
  dir.reset();
  dir = openDir();
  master = openMaster(*dir);
  ASSERT_TRUE(master);
  EXPECT_EQ(stockOrder(*master), (std::vector<std::string>{"00003", "00001"}));
  ItemRecord back;
  ASSERT_TRUE(master->read(n1, &back));
  EXPECT_EQ(back, changed);
}

TEST_F(ItemMasterTest, OldMachineDataFileOpensOnlyWithItsIndexes) {
  std::string data(10, '\0');
  data[4] = 3;  // two records
  common::ItemBytes bytes{};
  for (const char* control : {"00010", "00020"}) {
    bytes = common::encodeItem(item(control, "S"));
    data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  corvasel_test::writeFile(dir_ / "DATAFILE.DAT", data);
  auto dir = openDir();
  // Without indexes every item would be hidden from the lookups: damage, until the repair.
  Status status;
  EXPECT_FALSE(common::ItemMaster::open(*dir, &status));
  EXPECT_TRUE(storage::isDamaged(status)) << status.message;
  EXPECT_NE(status.message.find("datafile.ndx: the index is missing"), std::string::npos)
      << status.message;
  EXPECT_NE(status.message.find("run REPAIR"), std::string::npos) << status.message;
  EXPECT_FALSE(corvasel_test::fileExists(dir_ / "datafile.ndx"));
  EXPECT_EQ(corvasel_test::readFile(dir_ / "DATAFILE.DAT"), data);
  // Read in file order (an export), the records alone are enough.
  auto records = common::ItemMaster::openForFileOrder(*dir, &status);
  ASSERT_TRUE(records) << status.message;
  ItemRecord r;
  ASSERT_TRUE(records->read(2, &r));
  EXPECT_EQ(r.controlKey(), "00020");
  records.reset();

  // A file of no live record gets its missing indexes made empty.
  data.resize(10);
  data[4] = 1;
  corvasel_test::writeFile(dir_ / "DATAFILE.DAT", data);
  dir = openDir();
  auto master = openMaster(*dir);
  ASSERT_TRUE(master);
  uint32_t n = 7;
  ASSERT_TRUE(master->byControl().first(&n));
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(corvasel_test::fileExists(dir_ / "datafile.ndx"));
  EXPECT_TRUE(corvasel_test::fileExists(dir_ / "datafile.stx"));
}

TEST_F(ItemMasterTest, MissingDataFileIsAnError) {
  auto dir = openDir();
  Status status;
  EXPECT_FALSE(ItemMaster::open(*dir, &status));
  EXPECT_FALSE(status.message.empty());
}

// A failed write at any point of an add leaves the item master as it was, on disk and as the
// open ItemMaster sees it.
TEST_F(ItemMasterTest, FailedWriteDuringAddLeavesNothingHalfDone) {
  {
    auto dir = openDir();
    Status status;
    auto master = ItemMaster::create(*dir, &status);
    ASSERT_TRUE(master) << status.message;
    uint32_t n = 0;
    for (int i = 0; i < 600; ++i) {  // enough for the next add to split pages
      ASSERT_TRUE(master->add(item(std::to_string(10000 + i), "S" + std::to_string(i)), &n));
    }
  }
  const std::string files[] = {"datafile.dat", "datafile.ndx", "datafile.stx"};
  std::vector<std::string> before;
  for (const auto& f : files) before.push_back(corvasel_test::readFile(dir_ / f));

  corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
  platform::setFileSystem(&faulty);
  bool succeeded = false;
  uint64_t failures = 0;
  for (uint64_t failing = 1; !succeeded && failing < 200; ++failing) {
    SCOPED_TRACE("write " + std::to_string(failing) + " fails");
    faulty.reset();
    auto dir = openDir();
    auto master = openMaster(*dir);
    ASSERT_TRUE(master);
    faulty.reset();
    faulty.failWriteNumber(failing);
    uint32_t n = 0;
    const Status status = master->add(item("99999", "NEW"), &n);
    succeeded = status.ok;
    faulty.reset();
    if (succeeded) break;
    ++failures;
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(find(*master, false, "99999"), 0u);
    EXPECT_EQ(find(*master, true, "NEW"), 0u);
    uint32_t count = 0;
    ASSERT_TRUE(master->records().recordCount(&count));
    EXPECT_EQ(count, 600u);
    master.reset();
    dir.reset();
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(corvasel_test::readFile(dir_ / files[i]), before[i]) << files[i];
    }
  }
  platform::setFileSystem(nullptr);
  EXPECT_TRUE(succeeded);
  EXPECT_GE(failures, 4u);  // journal, record file, both indexes
  auto dir = openDir();
  auto master = openMaster(*dir);
  EXPECT_EQ(find(*master, true, "NEW"), 601u);
}

// Items appended through an appender (an import): the indexes take them at finish(), entry by
// entry beside a larger file or built anew when the appended are many, and either way come out
// as adds one by one make them; a rewrite in between (a new stock number for an item that was
// there) is kept. A second open checks the files again.
TEST_F(ItemMasterTest, AnAppenderIndexesWhatItAppendedAtTheEnd) {
  struct Case {
    int before, appended;
  };
  for (const Case c : {Case{0, 700}, Case{40, 700}, Case{700, 3}, Case{700, 174}, Case{5, 0}}) {
    SCOPED_TRACE(std::to_string(c.before) + " items, " + std::to_string(c.appended) + " appended");
    corvasel_test::TempDir place;
    Status status;
    auto dir = DataDirectory::open(place.path(), &status);
    ASSERT_TRUE(dir) << status.message;
    auto master = ItemMaster::create(*dir, &status);
    ASSERT_TRUE(master) << status.message;
    // Control numbers descending and stock numbers in another order (some shared), so neither
    // index is filled in record order; every fifth item there before is deleted.
    auto make = [](int i) {
      return item(std::to_string(90000 - i), "S" + std::to_string((i * 37) % 500));
    };
    std::vector<std::pair<std::string, uint32_t>> by_control;  // what must be found
    uint32_t n = 0;
    ASSERT_TRUE(dir->begin());
    for (int i = 0; i < c.before; ++i) {
      ASSERT_TRUE(master->add(make(i), &n));
      if (i % 5 == 4) {
        ASSERT_TRUE(master->remove(n));
      }
    }
    ASSERT_TRUE(dir->commit());
    {
      storage::IndexedFile::Appender appender(master->file());
      ASSERT_TRUE(appender.status()) << appender.status().message;
      for (int i = c.before; i < c.before + c.appended; ++i) {
        ASSERT_TRUE(appender.add(common::encodeItem(make(i)).data(), &n));
        EXPECT_EQ(n, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(find(*master, false, make(i).controlKey()), 0u);  // not indexed yet
      }
      ItemRecord moved = make(0);
      moved.stock_number.set("MOVED");
      if (c.before > 0) {
        ASSERT_TRUE(master->write(1, moved));
      }
      status = appender.finish();
      ASSERT_TRUE(status) << status.message;
    }
    EXPECT_EQ(dir->depth(), 0);
    std::vector<std::string> wanted_order;  // control numbers in stock-number order
    std::vector<std::pair<std::string, std::string>> stock_control;
    for (int i = 0; i < c.before + c.appended; ++i) {
      if (i < c.before && i % 5 == 4) continue;
      ItemRecord r = make(i);
      if (i == 0 && c.before > 0) r.stock_number.set("MOVED");
      stock_control.emplace_back(r.stockKey() + "|" + std::to_string(i + 1), r.controlKey());
      by_control.emplace_back(r.controlKey(), i + 1);
    }
    std::sort(stock_control.begin(), stock_control.end(), [](const auto& a, const auto& b) {
      const std::string ka = a.first.substr(0, a.first.find('|'));
      const std::string kb = b.first.substr(0, b.first.find('|'));
      if (ka != kb) return ka < kb;
      return std::stoul(a.first.substr(ka.size() + 1)) < std::stoul(b.first.substr(kb.size() + 1));
    });
    for (const auto& [stock, control] : stock_control) wanted_order.push_back(control);
    if (c.before == 0 && c.appended > 0) {
      // Into an empty file, the trees (built side by side) are byte for byte those the builder
      // makes of the sorted entries, one index after the other.
      corvasel_test::TempDir other;
      auto built = DataDirectory::open(other.path(), &status);
      ASSERT_TRUE(built) << status.message;
      ASSERT_TRUE(built->begin());
      std::vector<storage::IndexEntry> stock_entries;
      for (int i = 0; i < c.appended; ++i) stock_entries.emplace_back(make(i).stockKey(), i + 1);
      std::vector<storage::IndexEntry> control_entries = by_control;
      std::sort(control_entries.begin(), control_entries.end());
      std::sort(stock_entries.begin(), stock_entries.end());
      const std::pair<const char*, std::vector<storage::IndexEntry>*> indexes[] = {
          {common::kItemControlIndexName, &control_entries},
          {common::kItemStockIndexName, &stock_entries}};
      for (const auto& [name, entries] : indexes) {
        const uint32_t length = std::string(name) == common::kItemControlIndexName
                                    ? common::item_record::kControlKeyLength
                                    : common::item_record::kStockKeyLength;
        ASSERT_TRUE(storage::IndexedFile::buildIndex(*built, name, length, *entries, &status))
            << status.message;
      }
      ASSERT_TRUE(built->commit());
      for (const auto& [name, entries] : indexes) {
        EXPECT_EQ(corvasel_test::readFile(place.path() + "/" + name),
                  corvasel_test::readFile(other.path() + "/" + name))
            << name;
      }
    }
    for (int round = 0; round < 2; ++round) {  // as left, then as a new open finds the files
      for (const auto& [control, record] : by_control) {
        EXPECT_EQ(find(*master, false, control), record) << control;
      }
      EXPECT_EQ(stockOrder(*master), wanted_order);
      if (c.before > 0) {
        EXPECT_EQ(find(*master, true, "MOVED"), 1u);
      }
      master.reset();
      dir.reset();
      dir = DataDirectory::open(place.path(), &status);
      ASSERT_TRUE(dir) << status.message;
      master = openMaster(*dir);
      ASSERT_TRUE(master);
    }
  }
}

// An appender that does not finish leaves nothing of its unit (nor of the caller's); an add()
// beside it is refused (its record would be indexed twice).
TEST_F(ItemMasterTest, AnAppenderThatDoesNotFinishLeavesNothing) {
  {
    auto dir = openDir();
    Status status;
    auto master = ItemMaster::create(*dir, &status);
    ASSERT_TRUE(master) << status.message;
    uint32_t n = 0;
    ASSERT_TRUE(master->add(item("00001", "ONE"), &n));
  }
  const std::string files[] = {"datafile.dat", "datafile.ndx", "datafile.stx"};
  std::vector<std::string> before;
  for (const auto& f : files) before.push_back(corvasel_test::readFile(dir_ / f));
  for (const bool add_beside : {false, true}) {
    SCOPED_TRACE(add_beside ? "an add beside it" : "no finish");
    auto dir = openDir();
    auto master = openMaster(*dir);
    ASSERT_TRUE(master);
    dir->setMemoryBudget(4096);  // the records spill to disk before the end
    ASSERT_TRUE(dir->begin());
    {
      storage::IndexedFile::Appender appender(master->file());
      uint32_t n = 0;
      for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(appender.add(common::encodeItem(item(std::to_string(200 + i), "A")).data(),
                                 &n));
      }
      if (add_beside) {
        ASSERT_TRUE(master->add(item("00002", "TWO"), &n));
        // Refused when the appender writes its next block, at the latest at finish().
        const Status more = appender.add(common::encodeItem(item("00003", "B")).data(), &n);
        const Status finished = more.ok ? appender.finish() : more;
        EXPECT_FALSE(finished);
        EXPECT_NE(finished.message.find("beside an appender"), std::string::npos)
            << finished.message;
      }
    }
    EXPECT_FALSE(dir->commit());  // the caller's unit went with it
    EXPECT_EQ(dir->depth(), 0);
    master.reset();
    dir.reset();
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(corvasel_test::readFile(dir_ / files[i]), before[i]) << files[i];
    }
  }
}

// Records read for a walk of an index, many at once (runs of the file), come out as readFound
// gives them one by one, in walk order: deleted ones told as such, the same record named twice,
// records far apart; the first entry that fails a check, in walk order, is the error, told as
// readFound tells it.
TEST_F(ItemMasterTest, RecordsOfAWalkReadTogetherAreTheOnesReadOneByOne) {
  auto dir = openDir();
  Status status;
  auto master = ItemMaster::create(*dir, &status);
  ASSERT_TRUE(master) << status.message;
  ASSERT_TRUE(dir->begin());
  ASSERT_NO_FATAL_FAILURE(addScatteredItems(*master));
  ASSERT_TRUE(dir->commit());
  storage::IndexedFile& file = master->file();
  std::vector<storage::IndexEntry> walk;
  ASSERT_TRUE(file.entries(ItemMaster::kStockIndex, &walk));  // records in a scattered order
  walk.push_back(walk[5]);                                     // one record twice
  walk.emplace_back(item("10003", "S").stockKey(), 4);         // a deleted one
  auto oneByOne = [&](const std::vector<storage::IndexEntry>& entries, std::string* bytes,
                      std::vector<bool>* live) {
    bytes->clear();
    live->clear();
    for (const auto& [key, record] : entries) {
      common::ItemBytes one{};
      bool is_live = false;
      Status s = file.readFound(ItemMaster::kStockIndex, key, record, one.data(), &is_live);
      if (!s) return s;
      bytes->append(reinterpret_cast<const char*>(one.data()), one.size());
      live->push_back(is_live);
    }
    return Status::Ok();
  };
  std::vector<uint8_t> together;
  std::vector<bool> live_together, live_each;
  std::string each;
  ASSERT_TRUE(file.readFoundMany(ItemMaster::kStockIndex, walk, &together, &live_together));
  ASSERT_TRUE(oneByOne(walk, &each, &live_each));
  EXPECT_EQ(std::string(together.begin(), together.end()), each);
  EXPECT_EQ(live_together, live_each);
  EXPECT_FALSE(live_together.back());

  // A wrong key at entry 40 and a record past the end at entry 60, either way round.
  for (const bool key_first : {true, false}) {
    std::vector<storage::IndexEntry> damaged(walk.begin(), walk.begin() + 100);
    damaged[key_first ? 40 : 60].first = "NOT-ITS-KEY";
    damaged[key_first ? 60 : 40].second = 3001;
    const Status told = file.readFoundMany(ItemMaster::kStockIndex, damaged, &together,
                                           &live_together);
    const Status wanted = oneByOne(damaged, &each, &live_each);
    EXPECT_FALSE(told);
    EXPECT_EQ(told.message, wanted.message);
    EXPECT_NE(told.message.find(key_first ? "holds" : "past the end"), std::string::npos)
        << told.message;
  }
}

// Items looked up together are the ones the finds give one by one, wherever the first index
// entry of the key tells it; a key whose first entry names a deleted record (the find looks
// further) or a record of another key (the find tells the damage) is left to the find. Items
// rewritten together come out as rewritten one by one; one that would change a key fails the
// call, and nothing of it stays.
TEST_F(ItemMasterTest, ItemsLookedUpAndRewrittenTogetherAreAsOneByOne) {
  // Two items a stock number; some removed; record 101 deleted behind the indexes' back and
  // record 301 overwritten with another item.
  auto build = [&](const std::string& path) {
    Status status;
    auto dir = DataDirectory::open(path, &status);
    EXPECT_TRUE(dir) << status.message;
    auto master = ItemMaster::create(*dir, &status);
    EXPECT_TRUE(master) << status.message;
    EXPECT_TRUE(dir->begin());
    uint32_t n = 0;
    for (int i = 0; i < 2000; ++i) {
      EXPECT_TRUE(master->add(item(std::to_string(10000 + i), "S" + std::to_string(i / 2)), &n));
      if (i % 97 == 5) {
        EXPECT_TRUE(master->remove(n));
      }
    }
    EXPECT_TRUE(master->records().remove(101));
    EXPECT_TRUE(master->records().write(301, common::encodeItem(item("99999", "S99999")).data()));
    EXPECT_TRUE(dir->commit());
    return std::make_pair(std::move(dir), std::move(master));
  };
  auto [dir, master] = build(dir_.path());
  for (const bool by_stock : {false, true}) {
    SCOPED_TRACE(by_stock ? "by stock" : "by control");
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; i += 3) {
      if (i / 2 == 50 || i / 2 == 150) continue;  // the two below
      keys.push_back(by_stock ? "S" + std::to_string(i / 2) : std::to_string(10000 + i));
    }
    keys.push_back(by_stock ? "S50" : "10100");   // record 101
    keys.push_back(by_stock ? "S150" : "10300");  // record 301
    keys.push_back(keys.front());
    keys.push_back("NONE");
    std::vector<uint32_t> numbers;
    std::vector<uint8_t> records;
    std::vector<bool> settled;
    ASSERT_TRUE(by_stock ? master->findManyByStock(keys, &numbers, &records, &settled)
                         : master->findManyByControl(keys, &numbers, &records, &settled));
    ASSERT_EQ(numbers.size(), keys.size());
    ASSERT_EQ(settled.size(), keys.size());
    ASSERT_EQ(records.size(), keys.size() * common::item_record::kSize);
    std::vector<std::string> left;
    for (size_t k = 0; k < keys.size(); ++k) {
      uint32_t n = 0;
      ItemRecord r;
      const Status one =
          by_stock ? master->findByStock(keys[k], &n, &r) : master->findByControl(keys[k], &n, &r);
      if (!settled[k]) {
        left.push_back(keys[k]);
        EXPECT_EQ(numbers[k], 0u);
        continue;
      }
      ASSERT_TRUE(one) << keys[k] << ": " << one.message;
      EXPECT_EQ(numbers[k], n) << keys[k];
      if (n != 0) {
        EXPECT_EQ(common::decodeItem(records.data() + k * common::item_record::kSize), r)
            << keys[k];
      }
    }
    // Only the two records tampered with are left to the find; the second item of S50 is found
    // beyond the deleted one, and record 301 is damage.
    EXPECT_EQ(left, (std::vector<std::string>{keys[keys.size() - 4], keys[keys.size() - 3]}));
    uint32_t n = 0;
    ItemRecord r;
    ASSERT_TRUE(by_stock ? master->findByStock("S50", &n, &r)
                         : master->findByControl("10100", &n, &r));
    EXPECT_EQ(n, by_stock ? 102u : 0u);
    const Status damage =
        by_stock ? master->findByStock("S150", &n, &r) : master->findByControl("10300", &n, &r);
    EXPECT_TRUE(storage::isDamaged(damage)) << damage.message;
  }

  // Rewritten together here, one by one in a master made the same way.
  corvasel_test::TempDir other;
  auto [one_dir, one_by_one] = build(other.path());
  std::map<uint32_t, ItemRecord> changed;
  for (const uint32_t n : {1u, 2u, 18u, 19u, 40u, 700u, 1999u, 2000u}) {
    ItemRecord r;
    ASSERT_TRUE(master->read(n, &r));
    r.store(3).on_hand = static_cast<uint16_t>(n);
    r.store(3).on_order = 7;
    changed[n] = r;
    ASSERT_TRUE(one_by_one->writeKeepingKeys(n, r));
  }
  ASSERT_TRUE(master->writeManyKeepingKeys(changed));
  const std::string written = corvasel_test::readFile(dir_ / "datafile.dat");
  EXPECT_EQ(written, corvasel_test::readFile(other / "datafile.dat"));
  changed[700].stock_number.set("MOVED");
  changed[2].store(3).on_hand = 99;  // in a run written before record 700's
  const Status refused = master->writeManyKeepingKeys(changed);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message.find("record 700 would change a key"), std::string::npos)
      << refused.message;
  EXPECT_EQ(corvasel_test::readFile(dir_ / "datafile.dat"), written);
}

// A batch of keyed changes leaves the item master as the finds and rewrites one key at a time
// leave it: keys in any order, a key twice (changed in the order given), keys of no item, keys
// whose first entry names a deleted record, by either index; a failure is the one the finds
// meet first, in the order of the keys, and leaves nothing.
TEST_F(ItemMasterTest, ABatchOfKeyedChangesIsTheFindsAndRewritesOneByOne) {
  auto dir = openDir();
  Status status;
  auto master = ItemMaster::create(*dir, &status);
  ASSERT_TRUE(master) << status.message;
  ASSERT_TRUE(dir->begin());
  ASSERT_NO_FATAL_FAILURE(addScatteredItems(*master));
  uint32_t n = 0;
  // 10012 again, and an entry left naming its first record, deleted: found after that one.
  ASSERT_TRUE(master->remove(13));
  ASSERT_TRUE(master->add(item("10012", "S-AGAIN", 12), &n));
  ASSERT_TRUE(master->byControl().insert("10012", 13));
  ASSERT_TRUE(dir->commit());
  storage::IndexedFile& file = master->file();
  auto records = [&] {
    std::string bytes;
    uint32_t count = 0;
    EXPECT_TRUE(file.recordCount(&count));
    for (uint32_t r = 1; r <= count; ++r) {
      common::ItemBytes one{};
      EXPECT_TRUE(file.read(r, one.data()));
      bytes.append(reinterpret_cast<const char*>(one.data()), one.size());
    }
    return bytes;
  };
  // A change whose result depends on the order of the changes of one item.
  auto change = [](size_t k, ItemRecord* changed) {
    changed->store(2).on_hand = static_cast<uint16_t>(changed->store(2).on_hand * 3 + k + 1);
  };
  auto oneByOne = [&](size_t index, const std::vector<std::string>& keys) {
    for (size_t k = 0; k < keys.size(); ++k) {
      uint32_t at = 0;
      ItemRecord found;
      Status s = index == ItemMaster::kControlIndex ? master->findByControl(keys[k], &at, &found)
                                                    : master->findByStock(keys[k], &at, &found);
      if (!s) return s;
      if (at == 0) continue;
      change(k, &found);
      if (!(s = master->writeKeepingKeys(at, found))) return s;
    }
    return Status::Ok();
  };
  struct Case {
    const char* what;
    size_t index;
    std::vector<std::string> keys;
  };
  std::vector<std::string> scattered;
  for (int i = 0; i < 3000; i += 3) scattered.push_back(std::to_string(10000 + (i * 7) % 3000));
  std::vector<std::string> in_order;
  for (int i = 0; i < 3000; ++i) in_order.push_back(std::to_string(10000 + i));
  std::vector<std::string> stocks;
  for (int i = 0; i < 3001; i += 2) stocks.push_back("S" + std::to_string(i));
  const Case cases[] = {
      {"every control number in order", ItemMaster::kControlIndex, in_order},
      {"scattered", ItemMaster::kControlIndex, scattered},
      {"twice, apart and side by side, and unknown",
       ItemMaster::kControlIndex,
       {"10005", "10012", "99999", "10005", "10005", "10003", "1000", "10012", "10006"}},
      {"by stock number", ItemMaster::kStockIndex, stocks},
      {"none", ItemMaster::kControlIndex, {}},
  };
  const std::string before = records();
  for (const Case& c : cases) {
    ASSERT_TRUE(dir->begin());
    ASSERT_TRUE(master->updateMany(c.index, c.keys, change)) << c.what;
    const std::string batched = records();
    dir->rollback();
    ASSERT_EQ(records(), before) << c.what;
    ASSERT_TRUE(dir->begin());
    ASSERT_TRUE(oneByOne(c.index, c.keys)) << c.what;
    const std::string each = records();
    dir->rollback();
    EXPECT_TRUE(batched == each) << c.what;
    EXPECT_EQ(batched == before, c.keys.empty()) << c.what;
  }

  // Damaged entries: 10040 names a record past the end, 10060 a record of another item; the
  // one the keys reach first is told, either way round, and the batch leaves nothing.
  ASSERT_TRUE(dir->begin());
  ASSERT_TRUE(master->byControl().remove("10040", 41));
  ASSERT_TRUE(master->byControl().insert("10040", 4000));
  ASSERT_TRUE(master->byControl().remove("10060", 61));
  ASSERT_TRUE(master->byControl().insert("10060", 5));
  ASSERT_TRUE(dir->commit());
  const std::string damaged = records();
  // Scattered keys, either damage first; and the keys in index order, found by one walk of the
  // index, where 10040 comes first.
  struct Damage {
    bool past_end_first, in_order;
    const char* told;
  };
  for (const Damage d : {Damage{true, false, "past the end"}, Damage{false, false, "holds"},
                         Damage{false, true, "past the end"}}) {
    std::vector<std::string> keys = scattered;
    keys.insert(keys.begin() + 100, d.past_end_first ? "10040" : "10060");
    keys.insert(keys.begin() + 200, d.past_end_first ? "10060" : "10040");
    keys.insert(keys.begin(), "10003");  // naming nothing live: no failure
    if (d.in_order) std::sort(keys.begin(), keys.end());
    const Status told = master->updateMany(ItemMaster::kControlIndex, keys, change);
    EXPECT_EQ(records(), damaged);
    ASSERT_TRUE(dir->begin());
    const Status wanted = oneByOne(ItemMaster::kControlIndex, keys);
    dir->rollback();
    EXPECT_FALSE(told);
    EXPECT_EQ(told.message, wanted.message);
    EXPECT_NE(told.message.find(d.told), std::string::npos) << told.message;
  }

  // A change that would alter a key writes nothing.
  const Status rekeyed = master->updateMany(ItemMaster::kControlIndex, {"10001", "10002"},
                                            [](size_t k, ItemRecord* changed) {
                                              if (k == 1) changed->stock_number.set("CHANGED");
                                            });
  EXPECT_FALSE(rekeyed);
  EXPECT_NE(rekeyed.message.find("would change a key"), std::string::npos) << rekeyed.message;
  EXPECT_EQ(records(), damaged);
}

// Whether an index holds exactly the entries of the live records, in order: the same verdict
// with the keys held in memory and with them sorted (a budget too small to hold them).
TEST_F(ItemMasterTest, AnIndexIsInStepOnlyWithExactlyTheEntriesOfTheLiveRecords) {
  auto dir = openDir();
  Status status;
  auto master = ItemMaster::create(*dir, &status);
  ASSERT_TRUE(master) << status.message;
  ASSERT_TRUE(dir->begin());
  uint32_t n = 0;
  for (int i = 0; i < 60; ++i) {
    // 10003 twice (records 4 and 61); record 8 deleted.
    ASSERT_TRUE(master->add(item(std::to_string(10000 + i), "S" + std::to_string(i)), &n));
  }
  ASSERT_TRUE(master->add(item("10003", "S-TWICE"), &n));
  ASSERT_TRUE(master->remove(8));
  ASSERT_TRUE(dir->commit());
  storage::BtreeIndex& index = master->byControl();
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, uint32_t>> removed, added;
    bool in_step;
  };
  const Case cases[] = {
      {"as made", {}, {}, true},
      {"an entry missing", {{"10020", 21}}, {}, false},
      {"the last entry missing", {{"10059", 60}}, {}, false},
      {"a deleted record named", {}, {{"10007", 8}}, false},
      {"a record named under another key", {}, {{"10021", 23}}, false},
      {"a record named twice, another not", {{"10004", 5}}, {{"10004", 4}}, false},
      {"a record past the end", {}, {{"10030", 900}}, false},
      {"two records swapped", {{"10010", 11}, {"10011", 12}}, {{"10010", 12}, {"10011", 11}}, false},
      {"one of a key's two records for the other",
       {{"10003", 61}},
       {{"10003", 5}},
       false},
  };
  for (const Case& c : cases) {
    for (const uint64_t budget : {storage::kDefaultMemoryBudget, uint64_t{64}}) {
      SCOPED_TRACE(std::string(c.what) + (budget == 64 ? ", sorted" : ", held"));
      ASSERT_TRUE(dir->begin());
      for (const auto& [key, record] : c.removed) ASSERT_TRUE(index.remove(key, record));
      for (const auto& [key, record] : c.added) ASSERT_TRUE(index.insert(key, record));
      dir->setMemoryBudget(budget);
      bool in_step = !c.in_step;
      ASSERT_TRUE(master->file().inStep(ItemMaster::kControlIndex, &in_step));
      EXPECT_EQ(in_step, c.in_step);
      dir->setMemoryBudget(storage::kDefaultMemoryBudget);
      dir->rollback();
    }
  }
}

}  // namespace
