/*
 * Runs the toolkit's record and index calls against real files, through the integer handles that
 * openRecords and openIndex return. An environment moves the process into a temporary directory
 * before the first test, so bare names such as "sales.dat" land there. The tests share that
 * directory, and each keeps to file names of its own. The last one wraps the same calls in a unit
 * of work on the current data directory and rolls it back.
 */
#include "storage/record_toolkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/transaction.h"
#include "tests/storage/storage_fixture.h"

namespace {

// The handle operations work in the current directory: each test process runs in a new one.
class InTempDir : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<corvasel_test::TempDir>();
    ASSERT_TRUE(platform::changeDir(dir_->path()));
  }
  // Steps out first, so the directory is no longer the current one when dir_ lets go of it.
  void TearDown() override {
    (void)platform::changeDir("/");
    dir_.reset();
  }

 private:
  std::unique_ptr<corvasel_test::TempDir> dir_;
};

// Initialising this constant registers the environment before main runs; googletest then owns the
// object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new InTempDir);

TEST(RecordToolkitTest, OpenCreatesOnlyWhatIsMissing) {
  EXPECT_EQ(storage::openRecords("sales.dat", 0), -1);  // no such file
  EXPECT_FALSE(storage::lastStorageError().empty());
  const int h = storage::openRecords("sales.dat", 74);
  ASSERT_GE(h, 0) << storage::lastStorageError();
  char line[74];
  std::memset(line, 'a', sizeof line);
  EXPECT_EQ(storage::addRecord(h, line), 1u);
  std::memset(line, 'b', sizeof line);
  EXPECT_EQ(storage::addRecord(h, line), 2u);
  storage::closeRecords(h);
  // Record n starts at 10 + 74 * (n - 1), so the second lies at 84.
  EXPECT_EQ(corvasel_test::readFile("sales.dat").substr(84, 74), std::string(74, 'b'));

  // Opening again, with its length or with 0, keeps the records.
  for (uint32_t length : {74u, 0u}) {
    const int again = storage::openRecords("sales.dat", length);
    ASSERT_GE(again, 0) << storage::lastStorageError();
    EXPECT_EQ(storage::recordCount(again), 2u);
    storage::closeRecords(again);
  }
  EXPECT_EQ(storage::openRecords("sales.dat", 50), -1);  // not its length
}

TEST(RecordToolkitTest, ReadWriteDelete) {
  const int h = storage::openRecords("po.dat", 8);
  ASSERT_GE(h, 0);
  EXPECT_EQ(storage::addRecord(h, "AAAAAAAA"), 1u);
  EXPECT_EQ(storage::writeRecord(h, 1, "BBBBBBBB"), 0);
  char buffer[8];
  EXPECT_EQ(storage::readRecord(h, 1, buffer), 0);
  EXPECT_EQ(std::string(buffer, 8), "BBBBBBBB");
  EXPECT_EQ(storage::deleteRecord(h, 1), 0);
  // A deleted record keeps its number and still reads successfully; 0xFF in its first two bytes
  // shows the deletion.
  EXPECT_EQ(storage::readRecord(h, 1, buffer), 0);
  EXPECT_EQ(static_cast<uint8_t>(buffer[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(buffer[1]), 0xFF);
  EXPECT_NE(storage::readRecord(h, 2, buffer), 0);  // past the end
  EXPECT_NE(storage::writeRecord(h, 0, buffer), 0);
  EXPECT_NE(storage::deleteRecord(h, 5), 0);
  storage::closeRecords(h);
  EXPECT_NE(storage::readRecord(h, 1, buffer), 0);  // closed
  EXPECT_NE(storage::readRecord(-1, 1, buffer), 0);
  // addRecord returns the new record's number, counted from 1, so its failure value is 0.
  EXPECT_EQ(storage::addRecord(42, buffer), 0u);
}

TEST(RecordToolkitTest, IndexOperations) {
  const int h = storage::openIndex("po.ndx", 5);
  ASSERT_GE(h, 0) << storage::lastStorageError();
  EXPECT_EQ(storage::nextIndex(h), 0u);  // a missing index is created empty
  EXPECT_EQ(storage::insertIndex(h, "00300", 3, 1), 0);
  EXPECT_EQ(storage::insertIndex(h, "00100", 1, 1), 0);
  EXPECT_EQ(storage::insertIndex(h, "00200", 2, 1), 0);
  EXPECT_NE(storage::insertIndex(h, "00200", 2, 1), 0);  // already there
  uint32_t record = 0;
  // Here nonzero means found, whereas insertIndex and removeIndex return 0 for success.
  EXPECT_NE(storage::searchIndex(h, "00200", &record), 0);
  EXPECT_EQ(record, 2u);
  EXPECT_EQ(storage::nextIndex(h), 3u);
  // A miss still sets the position: 00150 falls between 00100 and 00200, so the step back gives
  // record 1.
  EXPECT_EQ(storage::searchIndex(h, "00150", &record), 0);
  EXPECT_EQ(storage::previousIndex(h), 1u);
  EXPECT_EQ(storage::firstIndex(h), 1u);
  EXPECT_NE(storage::removeIndex(h, "00100", 2), 0);  // not this pair
  EXPECT_EQ(storage::removeIndex(h, "00100", 1), 0);
  EXPECT_EQ(storage::firstIndex(h), 2u);
  storage::closeIndex(h);

  const int again = storage::openIndex("po.ndx", 5);
  ASSERT_GE(again, 0);
  // A fresh handle stands before the first entry, so the walk gives 2, 3, then 0 at the end.
  EXPECT_EQ(storage::nextIndex(again), 2u);
  EXPECT_EQ(storage::nextIndex(again), 3u);
  EXPECT_EQ(storage::nextIndex(again), 0u);
  EXPECT_EQ(storage::openIndex("po.ndx", 12), -1);  // another key length
  EXPECT_NE(storage::lastStorageError().find("key length"), std::string::npos);
  storage::closeIndex(again);
}

TEST(RecordToolkitTest, ChangesJoinTheCallersUnitAndVanishWithItsRollback) {
  storage::DataDirectory& dir = storage::currentDataDirectory();
  const int records = storage::openRecords("unit.dat", 4);
  const int index = storage::openIndex("unit.ndx", 5);
  ASSERT_GE(records, 0);
  ASSERT_GE(index, 0);
  // Added with no unit open, so these two stand on their own and outlast the rollback below.
  ASSERT_EQ(storage::addRecord(records, "keep"), 1u);
  ASSERT_EQ(storage::insertIndex(index, "KEEP", 1, 1), 0);

  ASSERT_TRUE(dir.begin());
  EXPECT_EQ(storage::addRecord(records, "lose"), 2u);
  EXPECT_EQ(storage::insertIndex(index, "LOSE", 2, 1), 0);
  for (int i = 0; i < 500; ++i) {  // page splits inside the unit
    ASSERT_EQ(storage::insertIndex(index, std::to_string(i).c_str(), 3 + i, 1), 0);
  }
  dir.rollback();

  EXPECT_EQ(storage::recordCount(records), 1u);
  uint32_t record = 0;
  EXPECT_EQ(storage::searchIndex(index, "LOSE", &record), 0);
  EXPECT_EQ(storage::firstIndex(index), 1u);
  // KEEP is the only entry left: none of the 500 numeric keys survived.
  EXPECT_EQ(storage::nextIndex(index), 0u);
  // and the handles go on working
  EXPECT_EQ(storage::addRecord(records, "next"), 2u);
  storage::closeRecords(records);
  storage::closeIndex(index);
}

}  // namespace
