#include "common/sales_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/damaged_file.h"
#include "tests/support/harness.h"

namespace {

using common::SalesFile;
using common::SalesIndexCheck;
using common::SalesLine;
using platform::Status;
using storage::DataDirectory;

SalesLine line(const std::string& control, int32_t price, int32_t previous, int32_t now) {
  SalesLine l;
  l.unit_price = price;
  l.control_number.set(control);
  l.description.set("Item " + control);
  l.stock_number.set("S-" + control);
  common::setCount(&l.previous_on_hand, previous);
  common::setCount(&l.new_on_hand, now);
  common::setCount(&l.units_sold, previous - now);
  return l;
}

TEST(SalesLineTest, FieldsLieWhereTheFileHasThem) {
  SalesLine l = line("00042", 0x01020304, 10, 7);
  l.units_sold.bytes[7] = 'x';  // the byte after the zero byte is kept as it is
  common::SalesLineBytes bytes;
  common::encodeSalesLine(l, bytes.data());
  const std::string raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  EXPECT_EQ(raw.substr(0, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(raw.substr(4, 6), std::string("00042\0", 6));
  EXPECT_EQ(raw.substr(10, 11), std::string("Item 00042\0", 11));
  EXPECT_EQ(raw.substr(40, 9), std::string("S-00042\0\0", 9));
  EXPECT_EQ(raw.substr(52, 7), std::string("    10\0", 7));
  EXPECT_EQ(raw.substr(59, 7), std::string("     7\0", 7));
  EXPECT_EQ(raw.substr(66, 8), std::string("     3\0x", 8));
  EXPECT_EQ(common::decodeSalesLine(bytes.data()), l);
}

TEST(SalesLineTest, CountsReadAsSignedNumbersAndBlankAsZero) {
  SalesLine l = SalesLine::blank();
  EXPECT_EQ(l.unitsSold(), 0);
  EXPECT_EQ(l.control_number.str(), "      ");
  common::SalesLineBytes bytes;
  common::encodeSalesLine(l, bytes.data());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(74, ' '));
  common::setCount(&l.units_sold, -2);
  common::setCount(&l.new_on_hand, 12);
  EXPECT_EQ(l.unitsSold(), -2);
  EXPECT_EQ(l.newOnHand(), 12);
  EXPECT_EQ(l.units_sold.str(), "    -2");
}

TEST(SalesFileNamesTest, EachStoreHasItsOwnPairMatchingTheListerPattern) {
  for (int store = 1; store <= 5; ++store) {
    const common::SalesFileNames names = common::salesFileNames(store);
    const std::string n = std::to_string(store);
    EXPECT_EQ(names.records, "SLTRX#" + n + ".dat");
    EXPECT_EQ(names.index, "SLTRX#" + n + ".ndx");
    EXPECT_TRUE(platform::wildcardMatch(common::kSalesFilePattern, names.records));
  }
  common::SalesFileNames names;
  EXPECT_EQ(common::chooseSalesFile(" 3 ", &names), 3);
  EXPECT_EQ(names.records, "SLTRX#3.dat");
}

class SalesFileTest : public ::testing::Test {
 protected:
  void SetUp() override { reopenDir(); }
  // As the next program would see the directory after files were changed behind its back.
  void reopenDir() {
    dir_.reset();
    Status status;
    dir_ = DataDirectory::open(temp_.path(), &status);
    ASSERT_TRUE(dir_) << status.message;
  }
  std::unique_ptr<SalesFile> open(bool create,
                                  SalesIndexCheck check = SalesIndexCheck::kEveryLine) {
    Status status;
    auto sales = SalesFile::open(*dir_, names_, create, check, &status);
    EXPECT_TRUE(sales || !create) << status.message;
    return sales;
  }
  bool exists(const std::string& name) { return corvasel_test::fileExists(temp_ / name); }

  corvasel_test::TempDir temp_;
  std::unique_ptr<DataDirectory> dir_;
  common::SalesFileNames names_ = common::salesFileNames(2);
};

TEST_F(SalesFileTest, OpeningForEntryMakesBothFilesAndPostingNeedsTheRecordFile) {
  Status status;
  EXPECT_FALSE(SalesFile::open(*dir_, names_, false, SalesIndexCheck::kAtLookup, &status));
  EXPECT_EQ(status.code, ENOENT);
  EXPECT_FALSE(exists(names_.records));
  ASSERT_TRUE(open(true));
  EXPECT_EQ(corvasel_test::readFile(temp_ / names_.records).size(), 10u);
  EXPECT_TRUE(exists(names_.index));
}

TEST_F(SalesFileTest, LinesAreAddedOnceFoundByControlNumberAndRewrittenInPlace) {
  auto sales = open(true);
  uint32_t first = 0, second = 0, n = 0;
  ASSERT_TRUE(sales->add(line("00007", 150, 10, 7), &first));
  ASSERT_TRUE(sales->add(line("00003", 99, 5, 6), &second));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  ASSERT_TRUE(sales->find("00003", &n));
  EXPECT_EQ(n, 2u);
  ASSERT_TRUE(sales->find("00004", &n));
  EXPECT_EQ(n, 0u);
  // The same control number again (a second entry on the store): the stored line is rewritten.
  uint32_t again = 0;
  ASSERT_TRUE(sales->add(line("00003", 99, 5, 4), &again));
  EXPECT_EQ(again, 2u);
  uint32_t count = 0;
  ASSERT_TRUE(sales->records().recordCount(&count));
  EXPECT_EQ(count, 2u);
  SalesLine changed = line("00007", 150, 10, 1);
  ASSERT_TRUE(sales->rewrite(first, changed));
  sales.reset();
  // Line 2 starts at 10 + 74.
  EXPECT_EQ(corvasel_test::readFile(temp_ / names_.records).substr(84 + 4, 5), "00003");
  sales = open(false);
  SalesLine back;
  ASSERT_TRUE(sales->read(1, &back));
  EXPECT_EQ(back, changed);
  bool in_step = false;
  ASSERT_TRUE(sales->indexInStep(&in_step));
  EXPECT_TRUE(in_step);
}

// A lost, emptied, foreign or partly stale index would hide lines from the entry (keyed again,
// stored twice) and from the posting (not posted, then removed with the file). The pass over
// every line makes such an index anew; the entry, which reads no more than it needs, makes only
// a lost one anew and tells the rest as damage, at the open or at the lookup that meets it.
TEST_F(SalesFileTest, AnIndexOutOfStepWithTheLinesIsMadeAnewForAPassAndToldToTheEntry) {
  // The lines of every case, in record order.
  const std::vector<std::string> controls = {"00001", "00009", "00005", "00007"};
  // The index of such lines as another set of lines gives it.
  auto indexOf = [&](const std::vector<std::string>& lines) {
    std::remove((temp_ / names_.records).c_str());
    reopenDir();
    auto sales = open(true);
    uint32_t n = 0;
    for (const std::string& control : lines) {
      EXPECT_TRUE(sales->add(line(control, 100, 10, 9), &n));
    }
    sales.reset();
    return corvasel_test::readFile(temp_ / names_.index);
  };
  enum class Entry { kRemade, kToldAtOpen, kToldAtLookup };
  struct Case {
    const char* what;
    std::string index;  // what the index file holds; "-" for no file
    Entry entry;        // what the entry's open makes of it
  };
  const Case cases[] = {
      {"missing", "-", Entry::kRemade},
      {"empty", "", Entry::kToldAtOpen},
      {"foreign", "not an index at all", Entry::kToldAtOpen},
      {"older than the lines", indexOf({"00001", "00009"}), Entry::kToldAtOpen},
      {"of other lines", indexOf({"00009"}), Entry::kToldAtOpen},
      // The first and the last line are where the index has them: the lookup of a line it
      // names wrongly tells it.
      {"lines between swapped", indexOf({"00001", "00005", "00009", "00007"}),
       Entry::kToldAtLookup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    indexOf(controls);
    uint32_t n = 0;
    auto damage = [&] {
      if (c.index == "-") {
        std::remove((temp_ / names_.index).c_str());
      } else {
        corvasel_test::writeFile(temp_ / names_.index, c.index);
      }
      reopenDir();
    };

    // Sales entry.
    damage();
    const std::string records = corvasel_test::readFile(temp_ / names_.records);
    Status status;
    auto sales = SalesFile::open(*dir_, names_, true, SalesIndexCheck::kAtLookup, &status);
    switch (c.entry) {
      case Entry::kRemade:
        ASSERT_TRUE(sales) << status.message;
        EXPECT_TRUE(sales->indexRebuilt());
        ASSERT_TRUE(sales->find("00009", &n));
        EXPECT_EQ(n, 2u);
        break;
      case Entry::kToldAtOpen:
        EXPECT_FALSE(sales);
        EXPECT_TRUE(storage::isDamaged(status)) << status.message;
        EXPECT_NE(status.message.find(names_.index), std::string::npos) << status.message;
        break;
      case Entry::kToldAtLookup:
        ASSERT_TRUE(sales) << status.message;
        EXPECT_FALSE(sales->indexRebuilt());
        ASSERT_TRUE(sales->find("00001", &n));
        EXPECT_EQ(n, 1u);
        status = sales->find("00009", &n);
        EXPECT_TRUE(storage::isDamaged(status)) << status.message;
        EXPECT_NE(status.message.find("holds \"00005\""), std::string::npos) << status.message;
        EXPECT_EQ(n, 0u);
        break;
    }
    sales.reset();
    EXPECT_EQ(corvasel_test::readFile(temp_ / names_.records), records);
    if (c.entry != Entry::kRemade) {
      EXPECT_EQ(corvasel_test::readFile(temp_ / names_.index), c.index) << "nothing written";
    }

    // A pass over every line.
    damage();
    sales = open(false);
    ASSERT_TRUE(sales);
    EXPECT_TRUE(sales->indexRebuilt());
    bool in_step = false;
    ASSERT_TRUE(sales->indexInStep(&in_step));
    EXPECT_TRUE(in_step);
    for (uint32_t k = 0; k < controls.size(); ++k) {
      ASSERT_TRUE(sales->find(controls[k], &n));
      EXPECT_EQ(n, k + 1);
    }
    sales.reset();
    EXPECT_FALSE(open(false)->indexRebuilt()) << "the new index is on disk";
    EXPECT_FALSE(open(false, SalesIndexCheck::kAtLookup)->indexRebuilt());
  }
}

TEST_F(SalesFileTest, BothFilesGoAtTheCommitOfTheUnitOrNeither) {
  ASSERT_TRUE(open(true));
  ASSERT_TRUE(dir_->begin());
  ASSERT_TRUE(common::removeSalesFiles(*dir_, names_));
  EXPECT_FALSE(dir_->exists(names_.records));
  EXPECT_TRUE(exists(names_.records));
  dir_->rollback();
  EXPECT_TRUE(exists(names_.records));
  EXPECT_TRUE(exists(names_.index));

  ASSERT_TRUE(dir_->begin());
  ASSERT_TRUE(common::removeSalesFiles(*dir_, names_));
  ASSERT_TRUE(dir_->commit());
  EXPECT_FALSE(exists(names_.records));
  EXPECT_FALSE(exists(names_.index));
}

// The lines in the order of their index, as a pass reads them: taken from the lines after an
// open that checked every line (no walk), walked otherwise (after the entry's open, or a line
// added since); the same order either way, a control number held twice (lines keyed twice and
// the index made anew) in line order.
TEST_F(SalesFileTest, ThePassReadsTheLinesInTheOrderOfTheirIndex) {
  auto sales = open(true);
  uint32_t n = 0;
  for (const char* control : {"00009", "00001", "00005", "0001", "00010"}) {
    ASSERT_TRUE(sales->add(line(control, 100, 10, 9), &n));
  }
  sales.reset();
  std::string records = corvasel_test::readFile(temp_ / names_.records);
  common::SalesLineBytes bytes;
  common::encodeSalesLine(line("00005", 100, 9, 8), bytes.data());
  records.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  records[4] = 7;  // one above the highest line, 6
  corvasel_test::writeFile(temp_ / names_.records, records);
  std::remove((temp_ / names_.index).c_str());
  reopenDir();
  const std::vector<uint32_t> wanted = {2, 3, 6, 1, 4, 5};  // 00001 00005 00005 00009 0001 00010
  auto orderOf = [&](SalesFile& file) {
    platform::LargeVector<SalesLine> lines;
    std::vector<uint32_t> order, walked;
    EXPECT_TRUE(file.readInIndexOrder(&lines, &order));
    EXPECT_EQ(lines.size(), order.size());
    EXPECT_TRUE(file.indexOrder(&walked));
    EXPECT_EQ(order, walked);
    return order;
  };
  sales = open(false);
  EXPECT_TRUE(sales->indexRebuilt());
  EXPECT_EQ(orderOf(*sales), wanted) << "the index made anew";
  sales = open(false);
  EXPECT_FALSE(sales->indexRebuilt());
  EXPECT_EQ(orderOf(*sales), wanted) << "the index found in step";
  sales = open(false, SalesIndexCheck::kAtLookup);
  EXPECT_EQ(orderOf(*sales), wanted) << "walked";
  sales = open(false);
  ASSERT_TRUE(sales->add(line("00002", 100, 5, 4), &n));
  EXPECT_EQ(orderOf(*sales), (std::vector<uint32_t>{2, 7, 3, 6, 1, 4, 5})) << "a line added";
  sales.reset();

  // An index of the same keys for lines in another order, which the entry's open does not see
  // (its first and last lines are where it has them): what it holds is walked.
  auto made = [&](const std::vector<std::string>& controls) {
    std::remove((temp_ / names_.records).c_str());
    std::remove((temp_ / names_.index).c_str());
    reopenDir();
    auto file = open(true);
    for (const std::string& control : controls) EXPECT_TRUE(file->add(line(control, 1, 2, 1), &n));
  };
  made({"00001", "00005", "00009", "00007"});
  const std::string other_index = corvasel_test::readFile(temp_ / names_.index);
  made({"00001", "00009", "00005", "00007"});
  corvasel_test::writeFile(temp_ / names_.index, other_index);
  reopenDir();
  sales = open(false, SalesIndexCheck::kAtLookup);
  ASSERT_TRUE(sales);
  EXPECT_EQ(orderOf(*sales), (std::vector<uint32_t>{1, 2, 4, 3}));
}

}  // namespace
