// itemedit --export / --import: the round trip gives back the same item master, updates keep
// what a row leaves out, and a wrong row is reported by line and reason with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>

#include "common/item_master.h"
#include "platform/files.h"
#include "storage/transaction.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/shop.h"
#include "toolkit/csv.h"
#include "tools/itemedit/item_transfer.h"

namespace corvasel_test {
namespace {

using corvasel_test::Outcome;
using corvasel_test::readFile;
using corvasel_test::writeFile;

// The three files of the item master, to see that nothing changed.
std::string itemMasterBytes(const Installation& shop) {
  return readFile(shop.vendor() + "/datafile.dat") + "|" +
         readFile(shop.vendor() + "/datafile.ndx") + "|" +
         readFile(shop.vendor() + "/datafile.stx");
}

Outcome transfer(const Installation& shop, const std::string& option, const std::string& file) {
  return shop.run("itemedit", {option, file});
}

Outcome importText(const Installation& shop, const std::string& csv) {
  writeFile(shop.path("in.csv"), csv);
  return transfer(shop, "--import", "../in.csv");
}

TEST(ItemCsv, ExportThenImportGivesBackTheSameItemMaster) {
  Installation demo(true), fresh;
  // Texts that need quoting and code page 437 (the PC's glyph for byte 01h too), a negative
  // amount, a largest count and a stored date that is no calendar date, besides the demo items.
  ASSERT_EQ(importText(demo,
                       "control_number,description,vendor,cost,case_quantity,s3_last_order_date\r\n"
                       "77777,\"Nuts, \"\"hex\"\" caf\xC3\xA9\",\"A,B\",-0.05,32767,#12345\r\n"
                       "77778,\xE2\x98\xBA smile,,,,\r\n")
                .status,
            0);
  Outcome exported = transfer(demo, "--export", "../items.csv");
  ASSERT_EQ(exported.status, 0) << exported.out;
  EXPECT_NE(exported.out.find("Exported 242 items to ../items.csv"), std::string::npos);
  const std::string csv = readFile(demo.path("items.csv"));
  EXPECT_TRUE(csv.starts_with("control_number,description,stock_number,case_quantity,"));
  EXPECT_NE(csv.find(",s5_current_sales,s5_ytd_sales\r\n"), std::string::npos);
  EXPECT_NE(csv.find("77777,\"Nuts, \"\"hex\"\" caf\xC3\xA9\",,32767,,-0.05,"), std::string::npos);

  writeFile(fresh.path("items.csv"), csv);
  Outcome imported = transfer(fresh, "--import", "../items.csv");
  ASSERT_EQ(imported.status, 0) << imported.out;
  EXPECT_NE(imported.out.find("242 items added, 0 changed"), std::string::npos) << imported.out;
  EXPECT_EQ(readFile(fresh.vendor() + "/datafile.dat"), readFile(demo.vendor() + "/datafile.dat"));
  EXPECT_EQ(indexDisagreement(fresh.vendor()), "");
  const std::vector<common::ItemRecord> items = readItems(fresh.vendor());
  EXPECT_EQ(items.back().description.str(), "\x01 smile");
  const common::ItemRecord special = items[items.size() - 2];
  EXPECT_EQ(special.description.str(), "Nuts, \"hex\" caf\x82");  // code page 437 e acute
  EXPECT_EQ(special.vendor_name.str(), "A,B");
  EXPECT_EQ(special.store(3).last_order_date, 12345);

  // Imported again over itself, nothing changes at all.
  const std::string before = itemMasterBytes(demo);
  Outcome again = transfer(demo, "--import", "../items.csv");
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("0 items added, 242 changed"), std::string::npos);
  EXPECT_EQ(readFile(demo.vendor() + "/datafile.dat"), readFile(fresh.vendor() + "/datafile.dat"));
  EXPECT_EQ(itemMasterBytes(demo).size(), before.size());
  EXPECT_EQ(indexDisagreement(demo.vendor()), "");
}

// Files of many read and write blocks (the import reads, and the export writes, a block at a
// time): every row arrives, in order, and the export of the import is the export again.
TEST(ItemCsv, AFileOfManyBlocksGoesThroughWhole) {
  Installation first, second;
  std::string csv = "control_number,description,vendor,cost\r\n";
  constexpr int kRows = 9000;  // about 400 KB
  for (int n = 1; n <= kRows; ++n) {
    char row[128];
    std::snprintf(row, sizeof row, "%05d,\"Item, \"\"%d\"\" of %d\",V%d,%d.%02d\r\n", n, n, kRows,
                  n % 97, n % 1000, n % 100);
    csv += row;
  }
  const Outcome imported = importText(first, csv);
  ASSERT_EQ(imported.status, 0) << imported.out;
  EXPECT_NE(imported.out.find("9000 items added, 0 changed"), std::string::npos) << imported.out;
  ASSERT_EQ(transfer(first, "--export", "../all.csv").status, 0);
  const std::string exported = readFile(first.path("all.csv"));
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), kRows + 1);
  EXPECT_NE(exported.find("\r\n04500,\"Item, \"\"4500\"\" of 9000\","), std::string::npos);

  writeFile(second.path("all.csv"), exported);
  ASSERT_EQ(transfer(second, "--import", "../all.csv").status, 0);
  ASSERT_EQ(transfer(second, "--export", "../again.csv").status, 0);
  EXPECT_EQ(readFile(second.path("again.csv")), exported);
  EXPECT_EQ(readFile(second.vendor() + "/datafile.dat"), readFile(first.vendor() + "/datafile.dat"));
  EXPECT_EQ(indexDisagreement(second.vendor()), "");
}

// New items of an import are indexed at its end: a few beside a larger item master one entry
// at a time, many by building each index anew. Either way, with updates among them (a new stock
// number too), the indexes hold exactly the records' keys and the repair check finds the files
// sound.
TEST(ItemCsv, ImportsOfFewOrOfManyNewItemsLeaveSoundIndexes) {
  Installation demo(true);
  struct Case {
    const char* what;
    int first, added;
  };
  size_t items = readItems(demo.vendor()).size();
  for (const Case c : {Case{"few", 70000, 5}, Case{"many", 80000, 3000}}) {
    SCOPED_TRACE(c.what);
    std::string csv = "control_number,stock_number,description\r\n00101,MOVED-101,Moved\r\n";
    for (int n = c.first; n < c.first + c.added; ++n) {
      csv += std::to_string(n) + ",ST" + std::to_string((n * 7919) % 10007) + ",New " +
             std::to_string(n) + "\r\n";
    }
    csv += "00102,,Kept stock number\r\n";
    const Outcome o = importText(demo, csv);
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find(std::to_string(c.added) + " items added, 2 changed"), std::string::npos)
        << o.out;
    items += c.added;
    EXPECT_EQ(readItems(demo.vendor()).size(), items);
    EXPECT_EQ(indexDisagreement(demo.vendor()), "");
    const Outcome check = demo.run("fixfiles", {"--check"});
    EXPECT_EQ(check.status, 0) << check.out << check.screen;
  }
}

TEST(ItemCsv, AnUpdateKeepsWhatTheRowLeavesOutAndFollowsANewStockNumber) {
  Installation shop;
  ASSERT_EQ(
      importText(shop, "control_number,stock_number,vendor,cost\r\n1,OLD,ACME,1.00\r\n").status, 0);
  // Bytes 54-55 of the record, which no program of the suite uses.
  std::string data = readFile(shop.vendor() + "/datafile.dat");
  data[10 + 54] = '\x12';
  data[10 + 55] = '\x34';
  writeFile(shop.vendor() + "/datafile.dat", data);

  Outcome o = importText(shop, "stock_number,control_number,cost\r\nNEW,00001,2.5\r\n");
  ASSERT_EQ(o.status, 0) << o.out;
  const std::vector<common::ItemRecord> items = readItems(shop.vendor());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].cost, 250);
  EXPECT_EQ(items[0].vendor_name.str(), "ACME");
  EXPECT_EQ(items[0].unused, (std::array<uint8_t, 2>{0x12, 0x34}));
  EXPECT_EQ(readIndex(shop.vendor() + "/datafile.stx", 12), (IndexEntries{{"NEW", 1}}));
  EXPECT_EQ(indexDisagreement(shop.vendor()), "");
}

TEST(ItemCsv, WrongRowsAreAllReportedAndNothingIsWritten) {
  Installation demo(true);
  const std::string before = itemMasterBytes(demo);
  Outcome o = importText(demo,
                         "control_number,cost,description\r\n"
                         "00101,9.99,Changed\r\n"           // line 2: good
                         "99001,1.00,New item\r\n"          // line 3: good
                         "99002,1.234,Bad\r\n"              // line 4
                         "99003,2.00,\"two\r\nlines\"\r\n"  // lines 5-6: a line break
                         "99004,-,Bad too\r\n");            // line 7
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("../in.csv: line 4: cost: more than two decimals (\"1.234\")"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("../in.csv: line 5: description: control character U+000D in a text"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("../in.csv: line 7: cost: not an amount"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Nothing was imported"), std::string::npos);
  EXPECT_EQ(itemMasterBytes(demo), before);
}

// What an import of `shop`'s in.csv tells when every read of the file from byte `fail_from` on
// fails: its status and its report.
struct Told {
  bool ok = false, unreadable = false;
  std::string message;
  std::vector<std::string> problems;
  size_t problem_count = 0;
  int added_or_updated = 0;
};
Told importFailingFrom(Installation& shop, uint64_t fail_from) {
  FaultyFileSystem faulty(platform::realFileSystem());
  faulty.failReadsFrom(fail_from);
  platform::Status status;
  std::unique_ptr<platform::File> file =
      faulty.open(shop.path("in.csv"), platform::OpenMode::kRead, &status);
  EXPECT_TRUE(file) << status.message;
  auto dir = storage::DataDirectory::open(shop.vendor(), &status);
  EXPECT_TRUE(dir) << status.message;
  auto master = dir ? common::ItemMaster::open(*dir, &status) : nullptr;
  EXPECT_TRUE(master) << status.message;
  if (!file || !master) return {};
  toolkit::CsvReader reader(std::move(file));
  itemedit::ImportReport report;
  status = itemedit::importItems(*dir, *master, reader, &report);
  return {status.ok,        report.unreadable,    status.message,
          report.problems, report.problem_count, report.added + report.updated};
}

// A file that cannot be read is told as that, never as text that is not CSV, and nothing of it
// is written: a folder given as the file, and a read that fails at the start of the file or
// partway through it, after the rows of its first block (an update and new items) have gone into
// the unit.
TEST(ItemCsv, AFileThatCannotBeReadIsToldAsSuchAndNothingIsWritten) {
  Installation demo(true);
  const std::string before = itemMasterBytes(demo);
  std::filesystem::create_directory(demo.path("folder.csv"));
  Outcome folder = transfer(demo, "--import", "../folder.csv");
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.out.rfind("\aCannot read ../folder.csv: ", 0), 0u) << folder.out;
  EXPECT_EQ(folder.out.find("CSV"), std::string::npos) << folder.out;
  EXPECT_EQ(itemMasterBytes(demo), before);

  std::string csv = "control_number,description,cost\r\n00101,Changed,1.00\r\n";
  for (int n = 60000; n < 72000; ++n) {
    csv += std::to_string(n) + ",Read from a long file " + std::to_string(n) + ",2.50\r\n";
  }
  ASSERT_GT(csv.size(), 3 * toolkit::CsvReader::kBlockBytes / 2);
  writeFile(demo.path("in.csv"), csv);
  for (const uint64_t fail_from : {uint64_t{0}, uint64_t{toolkit::CsvReader::kBlockBytes}}) {
    SCOPED_TRACE(fail_from);
    const Told told = importFailingFrom(demo, fail_from);
    EXPECT_FALSE(told.ok);
    EXPECT_EQ(told.message, platform::systemError(EIO).message);
    EXPECT_TRUE(told.unreadable);
    EXPECT_EQ(told.problem_count, 0u);
    EXPECT_TRUE(told.problems.empty());
    EXPECT_EQ(told.added_or_updated, 0);
    EXPECT_EQ(itemMasterBytes(demo), before);
  }
  // Read whole, the same file goes in.
  Outcome whole = transfer(demo, "--import", "../in.csv");
  EXPECT_EQ(whole.status, 0) << whole.out;
  EXPECT_NE(whole.out.find("12000 items added, 1 changed"), std::string::npos) << whole.out;
}

// An item master without records is not looked up row by row; but one whose control number
// index still holds entries is damaged, and a row that meets such an entry tells that, nothing
// written.
TEST(ItemCsv, AnEmptyItemMasterWithEntriesLeftInItsIndexIsToldAsDamage) {
  Installation shop, empty;
  ASSERT_EQ(importText(empty, "control_number\r\n").status, 0);
  ASSERT_EQ(importText(shop, "control_number,description\r\n1,One\r\n2,Two\r\n").status, 0);
  writeFile(shop.vendor() + "/datafile.dat", readFile(empty.vendor() + "/datafile.dat"));
  const std::string before = itemMasterBytes(shop);
  const Outcome o = importText(shop, "control_number,description\r\n3,Three\r\n1,One\r\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("datafile.ndx: its entry for record 1 of datafile.dat lies past the end"),
            std::string::npos)
      << o.out;
  EXPECT_TRUE(itemMasterBytes(shop) == before);
}

// A write that fails partway through an import (the unit spilling its records to the disk) is
// all that is told, whatever rows come after it: their problems are never met, nothing is
// written. Into an empty item master the rows are read beside the writing; the outcome is the
// same as for one read a row at a time.
TEST(ItemCsv, AWriteThatFailsPartwayIsAllThatIsTold) {
  Installation shop;
  ASSERT_EQ(importText(shop, "control_number\r\n").status, 0);  // an empty item master
  const std::string before = itemMasterBytes(shop);
  std::string csv = "control_number,description,cost\r\n";
  for (int n = 1; n <= 3000; ++n) {
    csv += std::to_string(n) + ",Item " + std::to_string(n) + ",1.00\r\n";
  }
  csv += "3001,Wrong,1.234\r\n";
  writeFile(shop.path("in.csv"), csv);
  FaultyFileSystem faulty(platform::realFileSystem());
  platform::setFileSystem(&faulty);
  int write_failures = 0;
  bool reached_the_end = false;
  for (uint64_t failing = 1; !reached_the_end && failing < 400; ++failing) {
    SCOPED_TRACE("write " + std::to_string(failing) + " fails");
    faulty.reset();
    platform::Status status;
    auto dir = storage::DataDirectory::open(shop.vendor(), &status);
    ASSERT_TRUE(dir) << status.message;
    auto master = common::ItemMaster::open(*dir, &status);
    ASSERT_TRUE(master) << status.message;
    dir->setMemoryBudget(64 * 1024);  // the records go to the disk as they come
    std::unique_ptr<platform::File> file =
        faulty.open(shop.path("in.csv"), platform::OpenMode::kRead, &status);
    ASSERT_TRUE(file) << status.message;
    toolkit::CsvReader reader(std::move(file));
    itemedit::ImportReport report;
    faulty.failWriteNumber(failing);
    status = itemedit::importItems(*dir, *master, reader, &report);
    faulty.reset();
    EXPECT_FALSE(status.ok);
    EXPECT_FALSE(report.unreadable);
    EXPECT_EQ(report.added + report.updated, 0);
    if (status.message.ends_with(platform::systemError(EIO).message)) {
      ++write_failures;
      EXPECT_EQ(report.problem_count, 0u);
      EXPECT_TRUE(report.problems.empty());
    } else {
      reached_the_end = true;
      EXPECT_EQ(status.message, "1 wrong value in the file");
      ASSERT_EQ(report.problems.size(), 1u);
      EXPECT_EQ(report.problems[0], "line 3002: cost: more than two decimals (\"1.234\")");
    }
    master.reset();
    dir.reset();
    // What a rollback could not undo, the next open's recovery does.
    ASSERT_TRUE(storage::DataDirectory::open(shop.vendor(), &status)) << status.message;
    EXPECT_TRUE(itemMasterBytes(shop) == before);
  }
  platform::setFileSystem(nullptr);
  EXPECT_TRUE(reached_the_end);
  EXPECT_GE(write_failures, 2) << write_failures;
}

// Rows of many chunks (an empty item master's rows are cut into chunks of whole records and
// checked on several threads): every problem is told in the file's order, with its line, as a
// row at a time tells it (an import into an item master that holds an item, read row by row,
// gives the same text), and nothing is written. A second row for one item names the first
// across chunks; text that is not CSV in a later chunk ends the problems there.
TEST(ItemCsv, RowsOfManyChunksAreToldInTheFilesOrder) {
  constexpr int kRows = 40000;  // about 1.3 MB: several chunks
  const auto rows = [](const std::map<int, std::string>& changed) {
    std::string csv = "control_number,description,cost\r\n";
    for (int n = 1; n <= kRows; ++n) {
      const auto found = changed.find(n);
      csv += found != changed.end()
                 ? found->second
                 : std::to_string(n) + ",\"Item, " + std::to_string(n) + "\",1.00\r\n";
    }
    return csv;
  };
  struct Case {
    const char* what;
    std::map<int, std::string> changed;  // by row
    std::vector<std::string> told;       // some of what is told, in this order
  };
  const Case cases[] = {
      {"wrong values early and late, a repeat across chunks",
       {{3, "3,Three,1.234\r\n"},
        {30000, "12,Again,1.2.3\r\n"},
        {39999, "39999,\"two\r\nlines\",x\r\n"}},
       {"line 4: cost: more than two decimals", "line 30001: control_number: 00012 is on line 13",
        "line 40000: description: control character U+000D in a text",
        "3 wrong values in the file"}},
      {"not CSV in a later chunk: what comes after it is not told",
       {{5, "5,Five,x\r\n"},
        {24990, "24990,Just before,x\r\n"},
        {25000, "25000,\"a\"b,1.00\r\n"},
        {39000, "39000,Late,x\r\n"}},
       {"line 6: cost: not an amount", "line 24991: cost: not an amount",
        "line 25001: characters after the closing quote of a field",
        "the file is not a CSV file"}},
      {"a stray quote, after which no cut is known: the rest is read as one",
       {{20000, "20000,a\"b,1.00\r\n"}, {20001, "20001,After,x\r\n"}},
       {"line 20001: a quote inside a field that does not start with one",
        "the file is not a CSV file"}},
      {"more than twenty problems, two a row, counted; a repeat with wrong values tells one",
       {},
       {"line 141: control_number: 00070 is on line 71", "line 771: description",
        "... and 79 more", "99 wrong values in the file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<int, std::string> changed = c.changed;
    if (changed.empty()) {
      const std::string long_text(30, 'd');
      for (int n = 1; n <= 50; ++n) {
        changed[n * 70] = std::to_string(n == 2 ? 70 : n * 70) + "," + long_text + ",1.2.3\r\n";
      }
    }
    Installation empty, holding;
    ASSERT_EQ(importText(holding, "control_number,description\r\n99999,Other\r\n").status, 0);
    const std::string empty_before = itemMasterBytes(empty);
    const std::string holding_before = itemMasterBytes(holding);
    const Outcome apart = importText(empty, rows(changed));
    const Outcome in_turn = importText(holding, rows(changed));
    EXPECT_EQ(apart.status, 1);
    EXPECT_EQ(apart.out, in_turn.out);
    size_t at = 0;
    for (const std::string& told : c.told) {
      const size_t found = apart.out.find(told, at);
      EXPECT_NE(found, std::string::npos) << told << "\n" << apart.out;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(itemMasterBytes(empty), empty_before);
    EXPECT_EQ(itemMasterBytes(holding), holding_before);
  }
  // The same rows without a problem all go in.
  Installation empty;
  const Outcome good = importText(empty, rows({}));
  ASSERT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("40000 items added, 0 changed"), std::string::npos) << good.out;
  const std::vector<common::ItemRecord> items = readItems(empty.vendor());
  ASSERT_EQ(items.size(), size_t{kRows});
  EXPECT_EQ(items[kRows - 1].description.str(), "Item, 40000");
  EXPECT_EQ(indexDisagreement(empty.vendor()), "");
}

// Into an empty item master too (its rows cut into chunks), a read that fails partway is told
// as that failure alone; text that is not CSV before the failure is told as that, as a row at a
// time tells it.
TEST(ItemCsv, AReadThatFailsPartwayThroughChunksIsToldAsARowAtATimeTellsIt) {
  std::string csv = "control_number,description,cost\r\n";
  for (int n = 1; n <= 60000; ++n) {
    csv += n == 15000 ? "15000,a\"b,1.00\r\n"
                     : std::to_string(n) + ",Item " + std::to_string(n) + ",2.50\r\n";
  }
  const auto import = [&](Installation& shop, uint64_t fail_from) {
    writeFile(shop.path("in.csv"), csv);
    return importFailingFrom(shop, fail_from);
  };
  constexpr uint64_t kBlock = toolkit::CsvReader::kBlockBytes;
  for (const uint64_t fail_from : {uint64_t{0}, kBlock, 3 * kBlock, 5 * kBlock}) {
    SCOPED_TRACE(fail_from);
    Installation empty, holding;
    ASSERT_EQ(importText(empty, "control_number\r\n").status, 0);
    ASSERT_EQ(importText(holding, "control_number,description\r\n99999,Other\r\n").status, 0);
    const std::string before = itemMasterBytes(empty);
    const Told apart = import(empty, fail_from);
    const Told in_turn = import(holding, fail_from);
    EXPECT_FALSE(apart.ok);
    EXPECT_EQ(apart.unreadable, in_turn.unreadable);
    EXPECT_EQ(apart.message, in_turn.message);
    EXPECT_EQ(apart.problems, in_turn.problems);
    // The wrong row lies in the second block.
    EXPECT_EQ(apart.unreadable, fail_from <= kBlock) << apart.message;
    EXPECT_EQ(itemMasterBytes(empty), before);
  }
}

// Past the first twenty problems only their number is told (and kept: a file of a million
// wrong rows costs no more memory than one of twenty-one).
TEST(ItemCsv, ProblemsBeyondTheFirstTwentyAreCounted) {
  Installation shop;
  std::string csv = "control_number,cost\r\n";
  for (int n = 1; n <= 25; ++n) csv += std::to_string(n) + ",x\r\n";
  const Outcome o = importText(shop, csv);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("line 21: cost: not an amount"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("line 22:"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("... and 5 more"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("25 wrong values in the file"), std::string::npos) << o.out;
}

TEST(ItemCsv, EachWrongValueIsRefusedWithItsReason) {
  struct Case {
    std::string csv;
    std::string reason;
  };
  const Case cases[] = {
      {"control_number,case_quantity\r\n1,-1\r\n",
       "line 2: case_quantity: a count cannot be negative"},
      {"control_number,s2_on_hand\r\n1,32768\r\n",
       "line 2: s2_on_hand: a count cannot be above 32767"},
      {"control_number,s5_ytd_sold\r\n1,12.0\r\n", "line 2: s5_ytd_sold: not a whole number"},
      {"control_number,cost\r\n1,12.345\r\n", "line 2: cost: more than two decimals"},
      {"control_number,retail_price\r\n1,21474836.48\r\n",
       "line 2: retail_price: beyond the money range"},
      {"control_number,s1_ytd_sales\r\n1,-21474836.49\r\n",
       "line 2: s1_ytd_sales: beyond the money range"},
      {"control_number,description\r\n1," + std::string(30, 'd') + "\r\n",
       "line 2: description: longer than 29 characters"},
      {"control_number,stock_number\r\n1,123456789012\r\n",
       "line 2: stock_number: longer than 11 characters"},
      {"control_number,vendor\r\n1,VENDOR-NAME-\r\n", "line 2: vendor: longer than 11 characters"},
      {"control_number,code\r\n1,ABCD\r\n", "line 2: code: longer than 3 characters"},
      {"control_number,first_day\r\n1,2026-13-01\r\n",
       "line 2: first_day: not a date (YYYY-MM-DD)"},
      {"control_number\r\n\"\"\r\n", "line 2: control_number: no control number"},
      {"control_number\r\n123456\r\n", "line 2: control_number: longer than 5 characters"},
      {"control_number,description\r\n1,\xE6\x97\xA5\r\n",
       "line 2: description: character U+65E5 has no code page 437 form"},
      {"control_number,description\r\n1,\"tab\there\"\r\n",
       "line 2: description: control character U+0009 in a text"},
      {"control_number,vendor\r\n1,\"two\nlines\"\r\n",
       "line 2: vendor: control character U+000A in a text"},
      {"control_number,colour\r\n1,red\r\n", "line 1: unknown column \"colour\""},
      {"description\r\nx\r\n", "line 1: no \"control_number\" column"},
      {"control_number,cost\r\n1\r\n", "line 2: 1 fields where the header has 2"},
      {"control_number,description\r\n1,\"open\r\n", "line 2: a quoted field is never closed"},
  };
  Installation shop;
  const std::string before = itemMasterBytes(shop);
  for (const Case& c : cases) {
    Outcome o = importText(shop, c.csv);
    EXPECT_EQ(o.status, 1) << c.reason;
    EXPECT_NE(o.out.find("../in.csv: " + c.reason), std::string::npos) << c.reason << "\n" << o.out;
    EXPECT_EQ(itemMasterBytes(shop), before) << c.reason;
  }
}

TEST(ItemCsv, AMissingFileAWrongCommandLineOrASuiteFileAsTargetEndsWithStatusOne) {
  Installation shop;
  Outcome missing = transfer(shop, "--import", "../nothing.csv");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("Cannot read ../nothing.csv"), std::string::npos) << missing.out;
  // An export never replaces a file of the suite: the item master stays.
  const std::string before = itemMasterBytes(shop);
  for (const char* target : {"datafile.dat", "DATAFILE.NDX", "../titles.nfo"}) {
    Outcome o = transfer(shop, "--export", target);
    EXPECT_EQ(o.status, 1) << target;
    EXPECT_NE(o.out.find(std::string("Cannot export to ") + target +
                         ": a file of the suite is never replaced by an export"),
              std::string::npos)
        << o.out;
  }
  EXPECT_EQ(itemMasterBytes(shop), before);
  EXPECT_EQ(readFile(shop.path("titles.nfo")).size(), 80u);
  Outcome usage = shop.run("itemedit", {"--import"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_NE(usage.out.find("Usage: itemedit [--export FILE | --import FILE]"), std::string::npos);
}

}  // namespace
}  // namespace corvasel_test
