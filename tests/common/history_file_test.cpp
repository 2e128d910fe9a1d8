/*
 * Exercises the history files of a store or of ALL: a data file of a 4-byte count and 190-byte
 * records, a control-number index and a stock-number index. A transfer opens them for writing
 * inside a begun transaction, appends or rewrites records and fills the control index, and the
 * commit brings the result to the disk, where a reader opens it. The tests check both ends,
 * through the classes and through the raw bytes in a temporary directory. They also cover damaged
 * data files, an index that needs no rewriting, and the small settings file that holds the graph's
 * first year.
 */
#include "common/history_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/little_endian.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/harness.h"

namespace {

using common::GraphSettings;
using common::HistoryFile;
using common::HistoryRecord;
using platform::Status;
using storage::DataDirectory;

HistoryRecord historyOf(const std::string& stock) {
  HistoryRecord r;
  r.description.set("Garden hose " + stock);
  r.vendor_name.set("ACME");
  r.stock_number.set(stock);
  r.cost = 1234;
  // The negative price and the 65535 below show how the fields are stored: prices as signed 32-bit
  // numbers, quantities as unsigned 16-bit ones.
  r.retail_price = -5;
  r.on_hand = 1;
  r.reorder_point = 2;
  r.stock_level = 3;
  r.on_order = 65535;
  return r;
}

// The directory lives as long as the test, so a test can open it several times and see what an
// earlier opening left on the disk.
class HistoryFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<DataDirectory> openDir() {
    Status status;
    auto dir = DataDirectory::open(temp_.path(), &status);
    EXPECT_TRUE(dir) << status.message;
    return dir;
  }
  std::string read(const std::string& name) { return corvasel_test::readFile(temp_ / name); }
  void write(const std::string& name, const std::string& bytes) {
    // Names such as "history/hist#1.dat" lie in a folder that doesn't exist until something makes
    // it.
    std::filesystem::create_directories(std::filesystem::path(temp_ / name).parent_path());
    corvasel_test::writeFile(temp_ / name, bytes);
  }
  // A data file of `count` as its count and the given records.
  static std::string dataFile(int32_t count, const std::vector<HistoryRecord>& records) {
    // The count is written as given and not taken from the list, so a test can make a file whose
    // count disagrees with its records.
    std::string bytes(4, '\0');
    storage::putI32(reinterpret_cast<uint8_t*>(bytes.data()), count);
    for (const HistoryRecord& r : records) {
      const common::HistoryBytes b = common::encodeHistory(r);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return bytes;
  }
  // Control numbers and record numbers of the reader's .ndx, in key order.
  static std::vector<std::pair<std::string, uint32_t>> walk(HistoryFile& history) {
    std::vector<std::pair<std::string, uint32_t>> entries;
    uint32_t n = 0;
    std::string key;
    EXPECT_TRUE(history.byControl().first(&n, &key));
    // Record numbers start at 1, so 0 marks the end of the index, and an empty index gives it at
    // once.
    while (n != 0) {
      entries.emplace_back(key, n);
      EXPECT_TRUE(history.byControl().next(&n, &key));
    }
    return entries;
  }

  corvasel_test::TempDir temp_;
};

TEST(HistoryRecordTest, EveryFieldLandsAtItsOffsetAndComesBack) {
  HistoryRecord r = historyOf("ST-1");
  // Five years or rows of twelve would be a guess, but the position is plain: (2 - 1) * 12 + (3 -
  // 1) = 14.
  r.sales(2, 3) = 40000;  // element 14: read back as a negative number by the graph
  r.sales(5, 12) = 7;
  const common::HistoryBytes b = common::encodeHistory(r);
  // The text has 16 characters; the 17th byte compared is the zero that ends it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 17),
            std::string("Garden hose ST-1\0", 17));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 30, 5), std::string("ACME\0", 5));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 42, 5), std::string("ST-1\0", 5));
  EXPECT_EQ(storage::getI32(b.data() + 54), 1234);
  EXPECT_EQ(storage::getI32(b.data() + 58), -5);
  EXPECT_EQ(storage::getU16(b.data() + 62), 1);
  EXPECT_EQ(storage::getU16(b.data() + 64), 2);
  EXPECT_EQ(storage::getU16(b.data() + 66), 3);
  EXPECT_EQ(storage::getU16(b.data() + 68), 65535);
  EXPECT_EQ(storage::getU16(b.data() + 70 + 2 * 14), 40000);
  // The last element: (5 - 1) * 12 + 11 = 59, and 70 + 2 * 59 = 188, which makes the record 190
  // bytes long.
  EXPECT_EQ(storage::getU16(b.data() + 188), 7);
  const HistoryRecord back = common::decodeHistory(b.data());
  EXPECT_EQ(back, r);
  // The same 16 bits read as signed: 40000 - 65536 = -25536.
  EXPECT_EQ(back.signedSales(2, 3), -25536);
  EXPECT_EQ(back.sales(2, 3), 40000);
  EXPECT_EQ(back.stockKey(), "ST-1");
  // Bytes after a text's zero byte are kept as they were.
  common::HistoryBytes raw = b;
  // Byte 40 is still in the vendor name, which runs from 30 to 41, but lies beyond the zero at
  // byte 34.
  raw[40] = 'x';
  EXPECT_EQ(common::encodeHistory(common::decodeHistory(raw.data())), raw);
}

TEST(HistoryNamesTest, OnlyTheFiveStoresAndAllNameFiles) {
  for (const char* store : {"1", "2", "3", "4", "5", "ALL"}) {
    EXPECT_TRUE(common::isHistoryStore(store)) << store;
  }
  // The store becomes part of a file path, so only the exact spellings pass; "01", "all" and a
  // name with a trailing blank are refused like the ones with slashes.
  for (const char* store : {"", "0", "6", "01", "1a", "all", "ALL ", "../1", "1/../x", "-1"}) {
    EXPECT_FALSE(common::isHistoryStore(store)) << store;
  }
  EXPECT_EQ(common::historyStoreNumber("3"), 3);
  // ALL gives 0, which is no store's number.
  EXPECT_EQ(common::historyStoreNumber("ALL"), 0);
  const common::HistoryNames names = common::historyNames("ALL");
  EXPECT_EQ(names.data, "history/hist#ALL.dat");
  EXPECT_EQ(names.control_index, "history/hist#ALL.ndx");
  EXPECT_EQ(names.stock_index, "history/hist#ALL.stx");
  EXPECT_EQ(common::historyNames("1").data, "history/hist#1.dat");
}

TEST_F(HistoryFileTest, ATransferMakesTheFilesAndTheReadersSeeThemAfterCommit) {
  auto dir = openDir();
  ASSERT_TRUE(dir->begin());
  Status status;
  auto history = HistoryFile::openForTransfer(*dir, "3", &status);
  ASSERT_TRUE(history) << status.message;
  EXPECT_EQ(history->recordCount(), 0u);
  uint32_t n1 = 0, n2 = 0;
  ASSERT_TRUE(history->append(historyOf("B"), &n1));
  ASSERT_TRUE(history->append(historyOf("A"), &n2));
  EXPECT_EQ(n1, 1u);
  EXPECT_EQ(n2, 2u);
  // Keys go in against the order of the records and of the keys themselves, so the walk further
  // down shows that the index sorts them.
  ASSERT_TRUE(history->byControl().insert("00007", n2));
  ASSERT_TRUE(history->byControl().insert("00002", n1));
  HistoryRecord changed = historyOf("B");
  changed.sales(1, 1) = 9;
  ASSERT_TRUE(history->write(n1, changed));
  // The history is let go before the transaction ends, as in the other tests that commit or roll
  // back.
  history.reset();
  // Nothing reaches the disk before the commit.
  EXPECT_FALSE(corvasel_test::fileExists(temp_ / "history/hist#3.dat"));
  ASSERT_TRUE(dir->commit());

  const std::string bytes = read("history/hist#3.dat");
  // The count and two records: 4 + 2 * 190 = 384 bytes. Record n starts at 4 + (n - 1) * 190.
  ASSERT_EQ(bytes.size(), 4u + 2 * 190);
  EXPECT_EQ(storage::getI32(reinterpret_cast<const uint8_t*>(bytes.data())), 2);
  EXPECT_EQ(bytes.substr(4 + 42, 2), std::string("B\0", 2));    // record 1 at byte 4
  EXPECT_EQ(bytes.substr(194 + 42, 2), std::string("A\0", 2));  // record 2 at byte 194

  // Starts as true so that the check below proves the open has set it.
  bool missing = true;
  auto reader = HistoryFile::openForReading(*dir, "3", &missing, &status);
  ASSERT_TRUE(reader) << status.message;
  EXPECT_FALSE(missing);
  EXPECT_EQ(reader->recordCount(), 2u);
  // A reader offers no stock index; a pointer is returned so that its absence can be told.
  EXPECT_EQ(reader->byStock(), nullptr);
  EXPECT_EQ(walk(*reader),
            (std::vector<std::pair<std::string, uint32_t>>{{"00002", 1}, {"00007", 2}}));
  bool found = false;
  uint32_t n = 0;
  ASSERT_TRUE(reader->byControl().search("00007", &found, &n));
  EXPECT_TRUE(found);
  HistoryRecord r;
  ASSERT_TRUE(reader->read(n, &r));
  EXPECT_EQ(r, historyOf("A"));
  ASSERT_TRUE(reader->read(1, &r));
  EXPECT_EQ(r, changed);
}

TEST_F(HistoryFileTest, ALaterTransferKeepsTheRecordsAndTheStockIndexButEmptiesTheControlIndex) {
  auto dir = openDir();
  Status status;
  ASSERT_TRUE(dir->begin());
  {
    auto history = HistoryFile::openForTransfer(*dir, "1", &status);
    ASSERT_TRUE(history) << status.message;
    uint32_t n = 0;
    ASSERT_TRUE(history->append(historyOf("A"), &n));
    // Only the control number is inserted by hand; the append has already entered the stock
    // number, as the search after the second open shows.
    ASSERT_TRUE(history->byControl().insert("00001", n));
  }
  ASSERT_TRUE(dir->commit());
  ASSERT_TRUE(dir->begin());
  auto history = HistoryFile::openForTransfer(*dir, "1", &status);
  ASSERT_TRUE(history) << status.message;
  EXPECT_EQ(history->recordCount(), 1u);
  bool found = false;
  uint32_t n = 0;
  ASSERT_TRUE(history->byStock()->search("A", &found, &n));
  EXPECT_TRUE(found);
  EXPECT_EQ(n, 1u);
  // The second open has emptied this index, so a transfer that uses the default must insert its
  // control numbers again.
  ASSERT_TRUE(history->byControl().first(&n));
  EXPECT_EQ(n, 0u);
  HistoryRecord r;
  ASSERT_TRUE(history->read(1, &r));
  EXPECT_EQ(r, historyOf("A"));
  history.reset();
  dir->rollback();
}

// Rewriting many records: neighbours and records apart, one whose stock number changes (the
// stock index follows it), and a number past the count (told, and what comes after it is not
// written).
TEST_F(HistoryFileTest, ManyRecordsRewrittenAsEachWouldBe) {
  auto dir = openDir();
  Status status;
  ASSERT_TRUE(dir->begin());
  auto history = HistoryFile::openForTransfer(*dir, "2", &status);
  ASSERT_TRUE(history) << status.message;
  const std::vector<std::string> stocks = {"A", "B", "C", "D", "E", "F"};
  for (const std::string& stock : stocks) {
    uint32_t n = 0;
    ASSERT_TRUE(history->append(historyOf(stock), &n));
  }
  // Three neighbours, one record apart and then a step back to 1. The lists of records go by
  // position in this list, not by record number.
  const std::vector<uint32_t> numbers = {2, 3, 4, 6, 1};
  std::vector<HistoryRecord> before;
  ASSERT_TRUE(history->readMany(numbers, &before));
  std::vector<HistoryRecord> after = before;
  // Each record gets its own value, from 7 for record 2 to 11 for record 1, so a record written to
  // the wrong place would show.
  for (size_t k = 0; k < after.size(); ++k) after[k].sales(1, 1) = static_cast<uint16_t>(k + 7);
  after[2].stock_number.set("DD");  // record 4
  ASSERT_TRUE(history->rewriteMany(numbers, before, after));
  std::vector<HistoryRecord> now;
  ASSERT_TRUE(history->readMany({1, 2, 3, 4, 5, 6}, &now));
  // In file order: record 1 was last in the list, so it is after[4], and record 5 was not in the
  // list and stays as appended.
  EXPECT_EQ(now, (std::vector<HistoryRecord>{after[4], after[0], after[1], after[2],
                                             historyOf("E"), after[3]}));
  bool found = false;
  uint32_t n = 0;
  ASSERT_TRUE(history->byStock()->search("DD", &found, &n));
  EXPECT_TRUE(found && n == 4) << n;
  // The old key must go when the stock number changes, or a search for D would still lead to the
  // record now called DD.
  ASSERT_TRUE(history->byStock()->search("D", &found, &n));
  EXPECT_FALSE(found);

  std::vector<HistoryRecord> again = now;
  for (HistoryRecord& r : again) r.cost = 99;
  // The file has six records, so 7 doesn't exist. Its place in the two lists is filled with record
  // 6 only to keep the lengths equal.
  const Status refused = history->rewriteMany({5, 7, 6}, {now[4], now[5], now[5]},
                                              {again[4], again[5], again[5]});
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message.find("there is no history record 7"), std::string::npos)
      << refused.message;
  HistoryRecord r;
  // Record 5 came before the bad number and is written, so a refusal doesn't undo earlier
  // rewrites; that is left to the rollback.
  ASSERT_TRUE(history->read(5, &r));
  EXPECT_EQ(r.cost, 99);
  ASSERT_TRUE(history->read(6, &r));
  EXPECT_EQ(r.cost, now[5].cost);
  history.reset();
  dir->rollback();
}

// Pairs of a control-number index given from a list, as often as asked.
class ListedPairs : public storage::IndexedFile::EntrySource {
 public:
  explicit ListedPairs(std::vector<std::pair<std::string, uint32_t>> pairs)
      : pairs_(std::move(pairs)) {}
  // The key is a view of a string in pairs_, valid as long as this object. At the end, key and
  // record are left untouched.
  Status next(std::string_view* key, uint32_t* record, bool* end) override {
    *end = at_ == pairs_.size();
    if (!*end) {
      *key = pairs_[at_].first;
      *record = pairs_[at_++].second;
    }
    return Status::Ok();
  }
  // Starts the list over, so that the pairs can be gone through more than once.
  Status rewind() override {
    at_ = 0;
    return Status::Ok();
  }

 private:
  std::vector<std::pair<std::string, uint32_t>> pairs_;
  size_t at_ = 0;
};

// A writer that keeps the control-number index at the open and makes it at the end: the index
// holds what it is given; given what it holds already, nothing is written (the commit goes
// through with every write of the disk failing).
TEST_F(HistoryFileTest, AControlIndexMadeAtTheEndIsWrittenOnlyWhenItChanges) {
  std::vector<std::pair<std::string, uint32_t>> pairs;
  // The keys run from 10001 to 12000, all of five digits, so their order as text is their order as
  // numbers and the walk can be compared with the list directly.
  for (uint32_t n = 1; n <= 2000; ++n) pairs.emplace_back(std::to_string(10000 + n), n);
  auto makeIndex = [&](const std::vector<std::pair<std::string, uint32_t>>& entries) {
    // Each call opens the directory anew, so it meets the index as the previous call left it on
    // the disk.
    auto dir = openDir();
    Status status;
    EXPECT_TRUE(dir->begin());
    // Without kKept the open would empty the index, and there would be nothing to compare the new
    // pairs with.
    auto history = HistoryFile::openForTransfer(*dir, "5", &status,
                                                HistoryFile::ControlIndexAtOpen::kKept);
    EXPECT_TRUE(history) << status.message;
    if (!history) return status;
    ListedPairs source(entries);
    status = history->buildControlIndex(source);
    history.reset();
    if (!status) {
      dir->rollback();
      return status;
    }
    return dir->commit();
  };
  ASSERT_TRUE(makeIndex(pairs));
  {
    auto dir = openDir();
    bool missing = false;
    Status status;
    auto reader = HistoryFile::openForReading(*dir, "5", &missing, &status);
    ASSERT_TRUE(reader) << status.message;
    EXPECT_EQ(walk(*reader), pairs);
  }
  const std::string made = read("history/hist#5.ndx");
  corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
  faulty.failAfterBytes(0);
  platform::setFileSystem(&faulty);
  const Status same = makeIndex(pairs);
  // This change has to be written, so its failure proves that the disk really refuses writes and
  // that the success before it wrote nothing.
  pairs.back().second = 1;  // another record for the last control number
  const Status changed = makeIndex(pairs);
  // Must run before the faulty file system goes out of scope, as the platform holds a pointer to
  // it. No ASSERT stands between the two calls, since one could return early.
  platform::setFileSystem(nullptr);
  EXPECT_TRUE(same) << same.message;
  EXPECT_FALSE(changed);
  // The failed change has left the index of the first build as it was.
  EXPECT_EQ(read("history/hist#5.ndx"), made);
}

TEST_F(HistoryFileTest, ReadersTellAMissingFileAndNeverUseAPartRecord) {
  auto dir = openDir();
  Status status;
  bool missing = false;
  // No reader comes back for a missing file or for a damaged one; the missing flag tells the two
  // apart.
  EXPECT_FALSE(HistoryFile::openForReading(*dir, "ALL", &missing, &status));
  EXPECT_TRUE(missing);

  write("history/hist#ALL.dat", dataFile(1, {historyOf("A")}));
  auto reader = HistoryFile::openForReading(*dir, "ALL", &missing, &status);
  ASSERT_TRUE(reader) << status.message;
  EXPECT_FALSE(missing);
  EXPECT_TRUE(walk(*reader).empty());  // no .ndx: an empty index, and none is made
  EXPECT_FALSE(corvasel_test::fileExists(temp_ / "history/hist#ALL.ndx"));
  HistoryRecord r;
  EXPECT_TRUE(reader->read(1, &r));
  // Valid numbers run from 1 to the count, here 1, so both neighbours are refused.
  for (uint32_t n : {0u, 2u}) EXPECT_FALSE(reader->read(n, &r)) << n;
  reader.reset();

  // A count beyond or below the records, a negative one, a record cut short: damage.
  const std::string one = dataFile(1, {historyOf("A")});
  // The size must be exactly 4 + count * 190. A count of 2 needs 384 bytes but the first file has
  // 194, and the last has 100 bytes too many.
  for (const std::string& bytes :
       {dataFile(2, {historyOf("A")}), dataFile(-1, {historyOf("A")}),
        dataFile(1, {historyOf("A"), historyOf("B")}), one + std::string(100, 'x')}) {
    write("history/hist#ALL.dat", bytes);
    EXPECT_FALSE(HistoryFile::openForReading(*dir, "ALL", &missing, &status)) << bytes.size();
    EXPECT_FALSE(missing);
    EXPECT_NE(status.message.find("run REPAIR"), std::string::npos) << status.message;
    // A transfer must refuse the same files and leave their bytes alone, so that the damage is
    // still there for the repair.
    ASSERT_TRUE(dir->begin());
    EXPECT_FALSE(HistoryFile::openForTransfer(*dir, "ALL", &status)) << bytes.size();
    dir->rollback();
    EXPECT_EQ(read("history/hist#ALL.dat"), bytes);
  }
}

TEST_F(HistoryFileTest, GraphSettingsAreTheYearInFourCharactersWithoutALineEnd) {
  auto dir = openDir();
  int year = 0;
  Status status;
  EXPECT_EQ(common::readFirstYear(*dir, &year, &status), GraphSettings::kMissing);
  ASSERT_TRUE(common::writeFirstYear(*dir, 1991));
  EXPECT_EQ(read("CORVASEL.GPH"), "1991");
  // A shorter year is filled with a blank on the left to keep the width of four.
  ASSERT_TRUE(common::writeFirstYear(*dir, 991));
  EXPECT_EQ(read("CORVASEL.GPH"), " 991");
  EXPECT_EQ(common::readFirstYear(*dir, &year, &status), GraphSettings::kRead);
  EXPECT_EQ(year, 991);

  struct Case {
    const char* text;
    GraphSettings result;
    int year;
  };
  // Leading blanks don't count towards the four characters, but a minus sign does. Reading stops
  // at the first character that is no digit, so "26x" gives 26, and without a digit there is no
  // year.
  const Case cases[] = {
      {"2026", GraphSettings::kRead, 2026},    {"  2026\r\n", GraphSettings::kRead, 2026},
      {"12345", GraphSettings::kRead, 1234},   {"-199", GraphSettings::kRead, -199},
      {"26x", GraphSettings::kRead, 26},       {"", GraphSettings::kUnreadable, 0},
      {"year", GraphSettings::kUnreadable, 0}, {"-", GraphSettings::kUnreadable, 0},
  };
  for (const Case& c : cases) {
    write("CORVASEL.GPH", c.text);
    // Cleared so that the year of an earlier case can't pass for this one's.
    year = 0;
    EXPECT_EQ(common::readFirstYear(*dir, &year, &status), c.result) << c.text;
    if (c.result == GraphSettings::kRead) {
      EXPECT_EQ(year, c.year) << c.text;
    }
  }
  // A file copied from a DOS disk keeps its spelling there.
  dir.reset();
  // The upper-case file must go first, or it could be the one that is read. The directory is
  // opened again afterwards, with only the lower-case name in it.
  std::filesystem::remove(temp_ / "CORVASEL.GPH");
  write("corvasel.gph", "1995");
  dir = openDir();
  EXPECT_EQ(common::readFirstYear(*dir, &year, &status), GraphSettings::kRead);
  EXPECT_EQ(year, 1995);
}

}  // namespace
