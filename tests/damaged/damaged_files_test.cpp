// Damaged files met by the programs that read them. A file whose header disagrees with its size,
// whose last record is cut short, whose header is all zeros, whose index is missing or empty
// beside live records, or whose index names records of another key is told: the message names
// the file as it is on disk and says what to do, the program ends with status 1, and every file
// of the vendor directory stays as it was, byte for byte. A file that is there is never called
// missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/company_file.h"
#include "common/graph_settings.h"
#include "common/history_file.h"
#include "common/order_file.h"
#include "common/sales_file.h"
#include "storage/little_endian.h"
#include "storage/transaction.h"
#include "tests/history/history_fixture.h"

namespace {

using corvasel_test::Outcome;
using history_test::Shop;

// The record lengths tell swapped() where the first record ends and the second begins.
constexpr uint32_t kItemLength = common::item_record::kSize;
constexpr uint32_t kOrderLength = common::order_line::kSize;
// Looked for as one piece, so it has to match the programs' wording exactly; expectTold() joins
// the screen rows first.
constexpr char kRepair[] = "run REPAIR (Maint menu; fixfiles)";

// What a message about a file that is there must never say.
const char* const kWrongCauses[] = {"not present", "does not exist", "Cannot find",
                                    "Can't find",  "Xtract",         "no items yet",
                                    "Transfer data first"};

// A shop with an item master of two items, an order of store 2 with a line for each, store 2's
// sales of both, a history of store 2 and its graph settings.
class DamagedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { makeShop(); }

  // Builds the whole shop from nothing. SetUp() calls it once, and expectTold() calls it again
  // before each case, so that one case's damage never reaches the next.
  void makeShop() {
    shop_ = std::make_unique<Shop>();
    Shop& shop = *shop_;
    shop.writeStoreTitles({"One", "Two", "Three", "Four", "Five"});
    shop.writeItems({history_test::item("00001", "S1", 3), history_test::item("00002", "S2", 4)});
    platform::Status status;
    auto dir = storage::DataDirectory::open(shop.vendor(), &status);
    ASSERT_TRUE(dir) << status.message;
    auto order = common::OrderFile::create(*dir, common::orderNames("1001", 2), &status);
    ASSERT_TRUE(order) << status.message;
    uint32_t n = 0;
    for (const char* control : {"00001", "00002"}) {
      common::OrderLine line = common::OrderLine::fromItem(history_test::item(control, "S"));
      line.setQuantity(5);
      line.status.set("P");
      ASSERT_TRUE(status = order->add(line, &n)) << status.message;
    }
    // The order, and below it the sales file and the directory, are let go before the test goes
    // on, because the damages rewrite these files by path and the programs then open them.
    order.reset();
    auto sales = common::SalesFile::open(*dir, common::salesFileNames(2), true,
                                         common::SalesIndexCheck::kAtLookup, &status);
    ASSERT_TRUE(sales) << status.message;
    for (const char* control : {"00001", "00002"}) {
      common::SalesLine sale = common::SalesLine::blank();
      sale.control_number.set(control);
      common::setCount(&sale.units_sold, 2);
      ASSERT_TRUE(status = sales->add(sale, &n)) << status.message;
    }
    sales.reset();
    dir.reset();
    common::HistoryRecord a, b;
    a.stock_number.set("S1");
    b.stock_number.set("S2");
    // The pairs give 1 for control number 00001 and 2 for 00002, in the order of the records a and
    // b, whose stock numbers are those of the two items.
    shop.writeHistory("2", {a, b}, {{"00001", 1}, {"00002", 2}});
    shop.writeFirstYear(2024);
    corvasel_test::writeFile(shop.path(common::company::kCompanyFilePath),
                             common::company::formatCompanyFile(
                                 common::company::defaultValues(2026)));
  }

  std::string read(const std::string& name) const {
    return corvasel_test::readFile(shop_->path(name));
  }
  void write(const std::string& name, const std::string& bytes) const {
    corvasel_test::writeFile(shop_->path(name), bytes);
  }

  // Damages of a file, made before the program runs.
  std::function<void()> countFewer(const std::string& name) const {
    // Like the other damages, this returns a function and changes nothing yet: the table of cases
    // is built before expectTold() makes the shop that is to be damaged. The name is captured by
    // copy, as the argument is gone by then, while shop_ is reached through this and so is the
    // shop of the current case.
    return [=, this] {
      std::string bytes = read(name);
      // The count is a little-endian number at bytes 4 to 7 and is one more than the records it
      // stands for. With two records in the file, 2 leaves the second one uncounted.
      storage::putU32(reinterpret_cast<uint8_t*>(bytes.data()) + 4, 2);  // one record
      write(name, bytes);
    };
  }
  // Adds three bytes instead of taking some away: the header and the whole records stay good, and
  // the file ends in the first bytes of a further record.
  std::function<void()> cutShort(const std::string& name) const {
    return [=, this] { write(name, read(name) + "cut"); };
  }
  // Clears the 10 header bytes and leaves the records, so the file keeps its size and its data but
  // the header says nothing about them.
  std::function<void()> zeroHeader(const std::string& name) const {
    return [=, this] {
      std::string bytes = read(name);
      bytes.replace(0, 10, std::string(10, '\0'));
      write(name, bytes);
    };
  }
  // Exchanges the first two records after the header. With a header of 10, bytes from 10 on change
  // places with those from 10 + length on. The size and header stay right and the index is not
  // touched, so each key now leads to the other's record; this is why the cases expect the index
  // to be named. The first record is copied beforehand because the first replace overwrites it.
  std::function<void()> swapped(const std::string& name, uint32_t header, uint32_t length) const {
    return [=, this] {
      std::string bytes = read(name);
      const std::string first = bytes.substr(header, length);
      bytes.replace(header, length, bytes.substr(header + length, length));
      bytes.replace(header + length, length, first);
      write(name, bytes);
    };
  }
  std::function<void()> removed(const std::string& name) const {
    return [=, this] { std::filesystem::remove(shop_->path(name)); };
  }
  // Unlike removed(), this keeps the name in the directory with no bytes behind it, a case a mere
  // check for the file's existence would pass.
  std::function<void()> emptied(const std::string& name) const {
    return [=, this] { write(name, ""); };
  }
  std::function<void()> replaced(const std::string& name, const std::string& bytes) const {
    return [=, this] { write(name, bytes); };
  }

  // One damage and one program run. The pointers are not copies: they refer to literals or to
  // strings that outlive the table, such as data.c_str() in the item master test.
  struct Case {
    const char* damage;
    std::function<void()> make;
    const char* program;
    std::vector<std::string> args;
    std::string keys;
    const char* told;  // the file as named in the message
    // Cases leave this out unless the message gives other advice, as for the graph settings.
    bool repair = true;  // the message says to run REPAIR
  };

  // Runs each case in a fixed order: new shop, damage, snapshot, program, checks. The checks are
  // EXPECTs, so a case that fails does not keep the later ones from running, and the trace names
  // the damage and the program.
  void expectTold(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.damage) + " / " + c.program);
      makeShop();
      c.make();
      // Taken after the damage, so the comparison below asks that the program leave the damaged
      // files alone, not that it restore them.
      const std::map<std::string, std::string> before = shop_->files();
      const Outcome o = shop_->run(c.program, c.args, c.keys);
      // A message longer than the screen goes on in the next row.
      std::string told = o.screen;
      // Without the line ends, a file name or advice broken over two rows is found as one piece.
      // Standard output and error are added, so it does not matter which of the three carries the
      // message.
      std::erase(told, '\n');
      told += o.out + o.err;
      EXPECT_EQ(o.status, 1) << o.screen << o.err;
      EXPECT_NE(told.find(c.told), std::string::npos) << o.screen << o.err;
      if (c.repair) {
        EXPECT_NE(told.find(kRepair), std::string::npos) << o.screen << o.err;
      }
      for (const char* wrong : kWrongCauses) {
        EXPECT_EQ(told.find(wrong), std::string::npos) << wrong << "\n" << o.screen << o.err;
      }
      // Comparing the whole map catches a file that was created or removed as well as one whose
      // bytes changed.
      EXPECT_EQ(shop_->files(), before);
    }
  }

  // Replaced by makeShop() for each case; read(), write() and the damages act on the shop held
  // here at the time they are called.
  std::unique_ptr<Shop> shop_;
};

// Damage to the header or the tail is told under datafile.dat, while a missing, empty or
// mismatched index is told under the index's own name. invsumm is run with S against the emptied
// .stx and with C against the .ndx, so both indexes are covered.
TEST_F(DamagedFilesTest, ADamagedItemMasterIsToldByEveryProgramThatReadsIt) {
  const std::string data = "datafile.dat";
  const std::vector<std::string> receive = {"R", "2"};
  expectTold({
      {"header counts fewer", countFewer(data), "tillpost", {"2", "P"}, "x", "datafile.dat"},
      {"header counts fewer", countFewer(data), "perreset", {"C", "A", "ALL"}, "<F5>x", data.c_str()},
      {"cut short", cutShort(data), "rcvorder", receive, "1001<Enter>x", "datafile.dat"},
      {"cut short", cutShort(data), "rankcode", {"2"}, "<Enter>", "datafile.dat"},
      {"all-zero header", zeroHeader(data), "tillpost", {"2", "P"}, "x", "datafile.dat"},
      {"all-zero header", zeroHeader(data), "perreset", {"C", "A", "ALL"}, "<F5>x", "datafile.dat"},
      {"all-zero header", zeroHeader(data), "rankcode", {"2"}, "<Enter>", "datafile.dat"},
      {"all-zero header", zeroHeader(data), "sugorder", {"2"}, "77<Enter>x", "datafile.dat"},
      {"all-zero header", zeroHeader(data), "histxfer", {"2", "a"}, "3<Enter>2<Enter>yx",
       "datafile.dat"},
      {"index missing", removed("datafile.ndx"), "rcvorder", receive, "1001<Enter>x", "datafile.ndx"},
      {"index missing", removed("datafile.ndx"), "ordentry", {"2"}, "1001<Enter>x", "datafile.ndx"},
      {"index empty", emptied("datafile.stx"), "invsumm", {"S"}, "AYx", "datafile.stx"},
      {"index empty", emptied("datafile.ndx"), "cntform", {"2", "C"}, "x", "datafile.ndx"},
      {"index empty", emptied("datafile.ndx"), "stocklvl", {"2"}, "x", "datafile.ndx"},
      {"index empty", emptied("datafile.ndx"), "tillin", {"2"}, "x", "datafile.ndx"},
      {"records swapped", swapped(data, 10, kItemLength), "tillpost", {"2", "P"}, "x", "datafile.ndx"},
      {"records swapped", swapped(data, 10, kItemLength), "rcvorder", receive, "1001<Enter>x",
       "datafile.ndx"},
      {"records swapped", swapped(data, 10, kItemLength), "invsumm", {"C"}, "AYx", "datafile.ndx"},
  });
}

// The names come from order 1001 of store 2, which makeShop() creates. Its lines follow a header
// of 10 bytes, as the items do, so the same damages fit.
TEST_F(DamagedFilesTest, ADamagedPurchaseOrderIsToldByEveryProgramThatReadsIt) {
  const std::string data = "p1001#2.dat";
  const std::vector<std::string> receive = {"R", "2"};
  const std::vector<std::string> print = {"C", "2", "p1001#2", "p1001#2.ndx", "p1001#2.dat"};
  // Differs from print in the first argument alone; it serves the cut-short case, and print serves
  // the index cases.
  const std::vector<std::string> print_stock = {"S", "2", "p1001#2", "p1001#2.ndx", "p1001#2.dat"};
  expectTold({
      {"header counts fewer", countFewer(data), "rcvorder", receive, "1001<Enter>x", "p1001#2.dat"},
      {"cut short", cutShort(data), "rcvitem", receive, "1001<Enter>x", "p1001#2.dat"},
      {"cut short", cutShort(data), "ordprint", print_stock, "x", "p1001#2.dat"},
      {"all-zero header", zeroHeader(data), "ordentry", {"2"}, "1001<Enter>x", "p1001#2.dat"},
      {"all-zero header", zeroHeader(data), "shelflbl", {"C", "2"}, "1001<Enter>x", "p1001#2.dat"},
      {"index empty", emptied("p1001#2.ndx"), "rcvorder", receive, "1001<Enter>x", "p1001#2.ndx"},
      {"index empty", emptied("p1001#2.ndx"), "ordprint", print, "x", "p1001#2.ndx"},
      {"lines swapped", swapped(data, 10, kOrderLength), "rcvitem", receive, "1001<Enter>x",
       "p1001#2.ndx"},
      {"lines swapped", swapped(data, 10, kOrderLength), "ordprint", print, "x", "p1001#2.ndx"},
  });
}

// That nothing is posted or removed is shown by the comparison of all files in expectTold(), which
// covers the item master as well as the sales file.
TEST_F(DamagedFilesTest, ADamagedSalesFileIsToldAndNeverPostedOrRemoved) {
  const std::string data = "SLTRX#2.dat";
  expectTold({
      {"header counts fewer", countFewer(data), "tillpost", {"2", "P"}, "x", "SLTRX#2.dat"},
      {"cut short", cutShort(data), "tillpost", {"2", "E"}, "x", "SLTRX#2.dat"},
      {"all-zero header", zeroHeader(data), "tillin", {"2"}, "x", "SLTRX#2.dat"},
      {"index empty", emptied("SLTRX#2.ndx"), "tillin", {"2"}, "x", "SLTRX#2.ndx"},
      {"index damaged", replaced("SLTRX#2.ndx", std::string(100, 'x')), "tillin", {"2"}, "x",
       "SLTRX#2.ndx"},
  });
}

TEST_F(DamagedFilesTest, ADamagedHistoryIsToldByTheListingAndTheTransfer) {
  const std::string data = "history/hist#2.dat";
  expectTold({
      {"count fewer",
       [this, data] {
         // A history file has its count at byte 0 and counts the records themselves, so
         // countFewer() does not fit: 1 here leaves out the second of the two records.
         std::string bytes = read(data);
         storage::putU32(reinterpret_cast<uint8_t*>(bytes.data()), 1);
         write(data, bytes);
       },
       "histlist", {"2", "Two"}, "x", "history/hist#2.dat"},
      {"cut short", cutShort(data), "histxfer", {"2", "a"}, "3<Enter>2<Enter>yx",
       "history/hist#2.dat"},
      {"stock index missing", removed("history/hist#2.stx"), "histxfer", {"2", "a"},
       "3<Enter>2<Enter>yx", "history/hist#2.stx"},
      {"control index damaged", replaced("history/hist#2.ndx", std::string(100, 'x')), "histlist",
       {"2", "Two"}, "x", "history/hist#2.ndx"},
  });
}

TEST_F(DamagedFilesTest, GraphSettingsWithoutAYearAreToldAsDamagedNotAsMissing) {
  // The file is there and holds text, but no number follows the word. The message has to give that
  // reason after the file name, and the advice to run REPAIR is not asked for.
  const auto no_year = replaced(common::kGraphSettingsName, "year");
  expectTold({
      {"no year", no_year, "histlist", {"2", "Two"}, "x", "CORVASEL.GPH: holds no year", false},
      {"no year", no_year, "histxfer", {"2", "a"}, "x", "CORVASEL.GPH: holds no year", false},
  });
}

}  // namespace
