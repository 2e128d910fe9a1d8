// fixfiles end to end: run headless in a vendor directory, then the files are read back with the
// record-file and index code the programs use.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/item_master.h"
#include "common/item_record.h"
#include "platform/file_lock.h"
#include "storage/btree_index.h"
#include "storage/little_endian.h"
#include "storage/transaction.h"
#include "tests/support/harness.h"

namespace {

using corvasel_test::TempDir;
using platform::OpenMode;
using platform::Status;
using storage::BtreeIndex;
using storage::DataDirectory;

using Entries = std::vector<std::pair<std::string, uint32_t>>;

// A record file as another system leaves it: a header of zeros except bytes 4-7 (`next`, one
// above the highest record number), then the records.
std::string foreignRecordFile(const std::vector<std::string>& records, uint32_t next) {
  std::string file(10, '\0');
  storage::putU32(reinterpret_cast<uint8_t*>(file.data()) + 4, next);
  for (const auto& r : records) file += r;
  return file;
}

std::string item(const char* control, const char* stock) {
  common::ItemRecord record;
  record.control_number.set(control);
  record.stock_number.set(stock);
  const common::ItemBytes bytes = common::encodeItem(record);
  return std::string(bytes.begin(), bytes.end());
}

std::string deleted(std::string record) {
  record[0] = record[1] = '\xFF';
  return record;
}

// A fixed-length text record with `text` at `offset`.
std::string line(size_t length, size_t offset, const std::string& text) {
  std::string r(length, '\0');
  r.replace(offset, text.size(), text);
  return r;
}

std::string historyFile(const std::vector<std::string>& stocks, int32_t count) {
  std::string file(4, '\0');
  storage::putU32(reinterpret_cast<uint8_t*>(file.data()), static_cast<uint32_t>(count));
  for (const auto& stock : stocks) file += line(190, 42, stock);
  return file;
}

class FixfilesTest : public ::testing::Test {
 protected:
  corvasel_test::Outcome runFixfiles(const std::vector<std::string>& args = {}) {
    corvasel_test::Run run;
    run.program = "fixfiles";
    run.args = args;
    run.cwd = dir_.path();
    return corvasel_test::runProgram(run);
  }

  // Every file below the directory and its bytes (but the directory's lock file, which any
  // reader makes).
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (e.is_regular_file() && !corvasel_test::isStorageFile(e.path())) {
        all[std::filesystem::relative(e.path(), dir_.path()).string()] =
            corvasel_test::readFile(e.path().string());
      }
    }
    return all;
  }

  // The screen's rows joined: a line longer than the screen goes on in the next row.
  static std::string rows(const corvasel_test::Outcome& o) {
    std::string text = o.screen;
    std::erase(text, '\n');
    return text;
  }

  // Every (key, record number) of an index, in its order.
  Entries entries(const std::string& name, uint32_t key_length) {
    Status s;
    auto data = DataDirectory::open(dir_.path(), &s);
    EXPECT_TRUE(data) << s.message;
    auto file = data->openFile(name, OpenMode::kRead, &s);
    EXPECT_TRUE(file) << name << ": " << s.message;
    if (!file) return {};
    auto index = BtreeIndex::open(std::move(file), name, key_length, nullptr, &s);
    EXPECT_TRUE(index) << name << ": " << s.message;
    if (!index) return {};
    Entries all;
    uint32_t n = 0;
    std::string key;
    for (s = index->first(&n, &key); s && n != 0; s = index->next(&n, &key)) {
      all.emplace_back(key, n);
    }
    EXPECT_TRUE(s.ok) << s.message;
    return all;
  }

  void write(const std::string& name, const std::string& contents) {
    corvasel_test::writeFile(dir_ / name, contents);
  }
  std::string read(const std::string& name) { return corvasel_test::readFile(dir_ / name); }

  TempDir dir_;
};

TEST_F(FixfilesTest, ADirectoryHoldingOnlyTheRecordsBecomesAWorkingItemMaster) {
  write("datafile.dat", foreignRecordFile({item("00007", "AB-100"), deleted(item("00003", "GONE")),
                                           item("00002", "AB-100"), item("00005", "ZZ9")},
                                          5));
  const auto outcome = runFixfiles();
  ASSERT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_TRUE(outcome.shows("datafile.dat: 4 records; header of another system: rewritten"))
      << outcome.screen;
  EXPECT_TRUE(outcome.shows("datafile.ndx: rebuilt with 3 keys (was missing)")) << outcome.screen;
  EXPECT_TRUE(outcome.shows("datafile.stx: rebuilt with 3 keys (was missing)")) << outcome.screen;
  EXPECT_TRUE(outcome.shows("All files are sound or repaired.")) << outcome.screen;

  EXPECT_EQ(entries("datafile.ndx", 5), (Entries{{"00002", 3}, {"00005", 4}, {"00007", 1}}));
  EXPECT_EQ(entries("datafile.stx", 12), (Entries{{"AB-100", 1}, {"AB-100", 3}, {"ZZ9", 4}}));

  // The programs' own item master opens it and finds the items by both keys.
  Status s;
  auto data = DataDirectory::open(dir_.path(), &s);
  auto master = common::ItemMaster::open(*data, &s);
  ASSERT_TRUE(master) << s.message;
  uint32_t n = 0;
  common::ItemRecord found;
  ASSERT_TRUE(master->findByControl("00005", &n, &found).ok);
  EXPECT_EQ(n, 4u);
  ASSERT_TRUE(master->findByStock("AB-100", &n, &found).ok);
  EXPECT_EQ(n, 1u);
  ASSERT_TRUE(master->findByControl("00003", &n, &found).ok);
  EXPECT_EQ(n, 0u) << "a deleted record is not indexed";
  // Record bytes are untouched; only the header became ours.
  EXPECT_EQ(read("datafile.dat").substr(10),
            foreignRecordFile({item("00007", "AB-100"), deleted(item("00003", "GONE")),
                               item("00002", "AB-100"), item("00005", "ZZ9")},
                              5)
                .substr(10));
  EXPECT_EQ(storage::getU32(reinterpret_cast<const uint8_t*>(read("datafile.dat").data()) + 4), 5u);
}

TEST_F(FixfilesTest, StartedFromTheMenuItWaitsForAKeySoTheReportCanBeRead) {
  write("datafile.dat", foreignRecordFile({item("00007", "AB-100")}, 1));
  corvasel_test::Run run;
  run.program = "platprobe";  // stands in for the menu shell starting REPAIR
  run.args = {"run", "fixfiles"};
  run.cwd = dir_.path();
  run.keys = "x";
  const auto outcome = corvasel_test::runProgram(run);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.screenlog.find("@@ fixfiles"), std::string::npos);
  EXPECT_NE(outcome.screenlog.find("Press any key to continue..."), std::string::npos);
  EXPECT_EQ(outcome.line(24).substr(0, 16), "ran=1 status=0  ");

  // Run alone (from a prompt or a script) it ends without waiting.
  const auto alone = runFixfiles();
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.screenlog, "");
}

TEST_F(FixfilesTest, FromTheMenuTheReportStandsOnAClearedScreen) {
  // REPAIR opens the menu's full-screen frame and parks the cursor below the last row; the
  // report must not scroll that frame up under it.
  const std::string vendor = dir_ / "INVNTORY";
  std::filesystem::create_directory(vendor);
  corvasel_test::writeFile(dir_ / "CORVASEL.INI", dir_.path());
  corvasel_test::writeFile(dir_ / "titles.nfo", std::string(80, '\0'));
  corvasel_test::writeFile(vendor + "/datafile.dat",
                           foreignRecordFile({item("00007", "AB-100")}, 1));
  corvasel_test::Run run;
  run.program = "frontdsk";
  run.args = {"INVNTORY", "R"};
  run.cwd = dir_.path();
  run.keys = "<Left><Down><Down><Enter>x<Esc>";  // Maint, REPAIR, the key fixfiles waits for
  const auto outcome = corvasel_test::runProgram(run);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const size_t at = outcome.screenlog.find("@@ fixfiles\n");
  ASSERT_NE(at, std::string::npos) << outcome.screenlog;
  std::istringstream snapshot(outcome.screenlog.substr(at));
  std::string row;
  std::getline(snapshot, row);  // the snapshot's head
  std::vector<std::string> rows;
  while (rows.size() < 25 && std::getline(snapshot, row)) rows.push_back(row);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_TRUE(rows[0].starts_with("datafile.dat: 1 record;")) << outcome.screenlog;
  for (const std::string& r : rows) {
    EXPECT_EQ(r.find("\u2502"), std::string::npos) << "a frame line (\u2502) is left: " << r;
  }
  EXPECT_NE(outcome.screenlog.find("Press any key to continue..."), std::string::npos);
}

TEST_F(FixfilesTest, HeadersThatDisagreeWithTheSizeAreRepairedAndEveryIndexRebuilt) {
  // The header claims 9 records where the file holds 2; a purchase order with a damaged index; a
  // sales file whose index is fine; a history set whose count is short of its records.
  write("datafile.dat", foreignRecordFile({item("00001", "S1"), item("00002", "S2")}, 10));
  write("p7#2.dat",
        foreignRecordFile(
            {line(83, 0, "00002"), deleted(line(83, 0, "00009")), line(83, 0, "00001")}, 4));
  write("p7#2.ndx", std::string(5000, 'x'));
  write("SLTRX#3.dat", foreignRecordFile({line(74, 4, "00001")}, 2));
  std::filesystem::create_directory(dir_ / "history");
  write("history/hist#ALL.dat", historyFile({"S2", "OLD", "S1"}, 2));

  const auto outcome = runFixfiles();
  ASSERT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_TRUE(outcome.shows("datafile.dat: 2 records; the header said 9 records: repaired"))
      << outcome.screen;
  // (a line longer than the screen goes on in the next row)
  std::string rows = outcome.screen;
  std::erase(rows, '\n');
  EXPECT_NE(rows.find("p7#2.ndx: rebuilt with 2 keys (was damaged or of another format (not an "
                      "index file of this system))"),
            std::string::npos)
      << outcome.screen;
  EXPECT_TRUE(outcome.shows("history/hist#ALL.dat: 3 records; the count said 2: repaired"))
      << outcome.screen;

  EXPECT_EQ(storage::getU32(reinterpret_cast<const uint8_t*>(read("datafile.dat").data()) + 4), 3u);
  EXPECT_EQ(entries("p7#2.ndx", 5), (Entries{{"00001", 3}, {"00002", 1}}));
  EXPECT_EQ(entries("SLTRX#3.ndx", 5), (Entries{{"00001", 1}}));
  EXPECT_EQ(storage::getU32(reinterpret_cast<const uint8_t*>(read("history/hist#ALL.dat").data())),
            3u);
  EXPECT_EQ(entries("history/hist#ALL.stx", 12), (Entries{{"OLD", 2}, {"S1", 3}, {"S2", 1}}));
  // Only live items of the item master, by control number, to their history record.
  EXPECT_EQ(entries("history/hist#ALL.ndx", 5), (Entries{{"00001", 3}, {"00002", 1}}));

  // A second run finds everything sound.
  const auto again = runFixfiles();
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(again.shows("datafile.dat: 2 records; header sound")) << again.screen;
  EXPECT_TRUE(again.shows("history/hist#ALL.ndx: rebuilt with 2 keys (was sound)")) << again.screen;
}

TEST_F(FixfilesTest, AFileCutShortKeepsItsWholeRecordsAndTheRestIsSetAside) {
  // An order and a history whose last record is cut short.
  const std::string order = foreignRecordFile({line(83, 0, "00002"), line(83, 0, "00001")}, 3);
  write("datafile.dat", foreignRecordFile({item("00001", "S1")}, 2));
  write("p1#1.dat", order + "partial");
  write("p1#1.ndx", "old index");
  std::filesystem::create_directory(dir_ / "history");
  const std::string history = historyFile({"S1"}, 1);
  write("history/hist#1.dat", history + "cut");

  const auto outcome = runFixfiles();
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_NE(rows(outcome).find("p1#1.dat: 2 records; its last record was cut short: its 7 bytes "
                               "went to p1#1.dat.partial; header of another system: rewritten"),
            std::string::npos)
      << outcome.screen;
  EXPECT_NE(rows(outcome).find("history/hist#1.dat: 1 record; its last record was cut short: its "
                               "3 bytes went to history/hist#1.dat.partial; count repaired"),
            std::string::npos)
      << outcome.screen;
  EXPECT_EQ(read("p1#1.dat.partial"), "partial");
  EXPECT_EQ(read("history/hist#1.dat.partial"), "cut");
  // The whole records stay as they were, under a header of ours.
  const std::string repaired = read("p1#1.dat");
  EXPECT_EQ(repaired.substr(10), order.substr(10));
  EXPECT_EQ(repaired.substr(0, 2), "CR");
  EXPECT_EQ(storage::getU32(reinterpret_cast<const uint8_t*>(repaired.data()) + 4), 3u);
  EXPECT_EQ(entries("p1#1.ndx", 5), (Entries{{"00001", 2}, {"00002", 1}}));
  EXPECT_EQ(read("history/hist#1.dat"), history);
  EXPECT_EQ(entries("history/hist#1.ndx", 5), (Entries{{"00001", 1}}));
}

TEST_F(FixfilesTest, WhatCannotBeRepairedIsNamedAndLeftAsItWas) {
  // A header of ours for records of another length: no guess at what the file is.
  std::string other = foreignRecordFile({line(74, 4, "00001")}, 2);
  other[0] = 'C';
  other[1] = 'R';
  storage::putU16(reinterpret_cast<uint8_t*>(other.data()) + 2, 74);
  write("datafile.dat", foreignRecordFile({item("00001", "S1")}, 2));
  write("p1#1.dat", other);
  write("p1#1.ndx", "old index");
  write("SLTRX#1.dat", foreignRecordFile({line(74, 4, "00001")}, 2));

  const auto outcome = runFixfiles();
  EXPECT_EQ(outcome.status, 1) << outcome.screen;
  EXPECT_TRUE(outcome.shows("p1#1.dat: NOT REPAIRED: its header gives records of 74 bytes, not 83"))
      << outcome.screen;
  EXPECT_TRUE(outcome.shows("Not repaired: p1#1.dat.")) << outcome.screen;
  EXPECT_EQ(read("p1#1.dat"), other);
  EXPECT_EQ(read("p1#1.ndx"), "old index");
  // The other files were repaired all the same.
  EXPECT_EQ(entries("SLTRX#1.ndx", 5), (Entries{{"00001", 1}}));
  EXPECT_EQ(entries("datafile.stx", 12), (Entries{{"S1", 1}}));
}

TEST_F(FixfilesTest, AHistoryOfNoItemOfTheItemMasterIsNotCalledRepaired) {
  // History records zeroed: a control index of no key would hide every item's history.
  write("datafile.dat", foreignRecordFile({item("00001", "S1")}, 2));
  std::filesystem::create_directory(dir_ / "history");
  write("history/hist#2.dat", historyFile({"", ""}, 2));
  write("history/hist#2.ndx", "kept");
  const auto outcome = runFixfiles();
  EXPECT_EQ(outcome.status, 1) << outcome.screen;
  EXPECT_NE(rows(outcome).find("history/hist#2.ndx: NOT REPAIRED: none of the 2 history records "
                               "has the stock number of a live item of the item master"),
            std::string::npos)
      << outcome.screen;
  EXPECT_EQ(read("history/hist#2.ndx"), "kept");
}

TEST_F(FixfilesTest, TheCheckNamesWhatNeedsRepairAndWritesNothing) {
  write("datafile.dat", foreignRecordFile({item("00001", "S1"), item("00002", "S2")}, 10));
  write("p7#2.dat", foreignRecordFile({line(83, 0, "00002")}, 2) + "cut");
  write("SLTRX#3.dat", foreignRecordFile({line(74, 4, "00001")}, 2));
  write("sortwork.001", "stale runs");
  const std::map<std::string, std::string> before = files();

  auto check = runFixfiles({"--check"});
  EXPECT_EQ(check.status, 1) << check.screen;
  for (const char* told : {
           "datafile.dat: needs repair: the header said 9 records, the file holds 2 records",
           "datafile.ndx: needs repair: the index is missing",
           "p7#2.dat: needs repair: its last record is cut short (3 bytes of 83)",
           "SLTRX#3.ndx: needs repair: the index is missing",
           "sortwork.001: needs repair: a stale sort work file",
       }) {
    EXPECT_NE(rows(check).find(told), std::string::npos) << told << "\n" << check.screen;
  }
  EXPECT_NE(rows(check).find("Needs repair: datafile.dat, datafile.ndx, datafile.stx, p7#2.dat, "
                             "p7#2.ndx, SLTRX#3.dat, SLTRX#3.ndx, sortwork.001."),
            std::string::npos)
      << check.screen;
  EXPECT_EQ(files(), before);

  // Repaired (the stale work file goes too), then the check finds everything sound.
  const auto repair = runFixfiles();
  ASSERT_EQ(repair.status, 0) << repair.screen;
  EXPECT_TRUE(repair.shows("sortwork.001: stale sort work file removed")) << repair.screen;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "sortwork.001"));
  const std::map<std::string, std::string> repaired = files();
  check = runFixfiles({"--check"});
  EXPECT_EQ(check.status, 0) << check.screen;
  EXPECT_TRUE(check.shows("datafile.dat: 2 records; sound")) << check.screen;
  EXPECT_TRUE(check.shows("All files are sound.")) << check.screen;
  EXPECT_EQ(files(), repaired);
}

TEST_F(FixfilesTest, ASortWorkFileInUseIsLeftAlone) {
  write("datafile.dat", foreignRecordFile({item("00001", "S1")}, 2));
  // An index sort's work file left by a sort that was killed, and one in use by another.
  write("keywork.001", "stale run");
  write("keywork.002", "a run");
  Status s;
  auto held = platform::lockFile(dir_ / "sortwork.001", &s);
  ASSERT_TRUE(held) << s.message;
  auto index_sort = platform::lockFile(dir_ / "keywork.002", &s);
  ASSERT_TRUE(index_sort) << s.message;
  const auto check = runFixfiles({"--check"});
  EXPECT_EQ(check.status, 1) << check.screen;
  EXPECT_TRUE(check.shows("keywork.001: needs repair: a stale sort work file")) << check.screen;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "keywork.001"));
  const auto outcome = runFixfiles();
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_TRUE(outcome.shows("sortwork.001: in use by a sort: left alone")) << outcome.screen;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "sortwork.001"));
  EXPECT_TRUE(outcome.shows("keywork.001: stale sort work file removed")) << outcome.screen;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "keywork.001"));
  EXPECT_TRUE(outcome.shows("keywork.002: in use by a sort: left alone")) << outcome.screen;
  EXPECT_EQ(read("keywork.002"), "a run");
}

TEST_F(FixfilesTest, AnIndexAlreadyAsTheRebuildMakesItIsNotWrittenAgain) {
  std::vector<std::string> items;
  for (int i = 1; i <= 3000; ++i) {
    char control[8], stock[16];
    std::snprintf(control, sizeof control, "%05d", i);
    std::snprintf(stock, sizeof stock, "S%06d", (i * 7919) % 3000);
    items.push_back(item(control, stock));
  }
  write("datafile.dat", foreignRecordFile(items, 3001));
  ASSERT_EQ(runFixfiles().status, 0);
  const std::map<std::string, std::string> built = files();
  // The stock number index as an insert leaves it: the same entries, a full leaf split.
  {
    Status s;
    auto data = DataDirectory::open(dir_.path(), &s);
    ASSERT_TRUE(data) << s.message;
    auto master = common::ItemMaster::open(*data, &s);
    ASSERT_TRUE(master) << s.message;
    ASSERT_TRUE(data->begin());
    ASSERT_TRUE(master->byStock().insert("S001919", 5000));
    ASSERT_TRUE(master->byStock().remove("S001919", 5000));
    ASSERT_TRUE(data->commit());
  }
  ASSERT_TRUE(read("datafile.stx") != built.at("datafile.stx"));
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  for (const char* name : {"datafile.ndx", "datafile.stx"}) {
    std::filesystem::last_write_time(dir_ / name, old_time);
  }
  const auto outcome = runFixfiles();
  EXPECT_EQ(outcome.status, 0) << outcome.screen;
  EXPECT_TRUE(outcome.shows("datafile.ndx: rebuilt with 3000 keys (was sound)")) << outcome.screen;
  EXPECT_TRUE(outcome.shows("datafile.stx: rebuilt with 3000 keys (was sound)")) << outcome.screen;
  EXPECT_TRUE(files() == built);
  // The control number index came out page for page as it was: not written at all.
  EXPECT_EQ(std::filesystem::last_write_time(dir_ / "datafile.ndx"), old_time);
  EXPECT_NE(std::filesystem::last_write_time(dir_ / "datafile.stx"), old_time);
}

TEST_F(FixfilesTest, AnUnknownArgumentIsRefusedAndNothingIsWritten) {
  write("datafile.dat", foreignRecordFile({item("00001", "S1")}, 9));
  const std::map<std::string, std::string> before = files();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-check"}, {"--check", "again"}, {"datafile.dat"}}) {
    const auto outcome = runFixfiles(args);
    EXPECT_EQ(outcome.status, 1) << args[0];
    EXPECT_TRUE(outcome.shows("Usage: fixfiles [--check]")) << outcome.screen;
    EXPECT_EQ(files(), before) << args[0];
  }
}

TEST_F(FixfilesTest, WithoutAnItemMasterTheHistoryControlIndexCannotBeRebuilt) {
  std::filesystem::create_directory(dir_ / "history");
  write("history/hist#1.dat", historyFile({"S1"}, 1));
  const auto outcome = runFixfiles();
  EXPECT_EQ(outcome.status, 1) << outcome.screen;
  EXPECT_TRUE(outcome.shows("datafile.dat: NOT REPAIRED: the item master is missing"))
      << outcome.screen;
  EXPECT_TRUE(outcome.shows("history/hist#1.ndx: NOT REPAIRED:")) << outcome.screen;
  EXPECT_EQ(entries("history/hist#1.stx", 12), (Entries{{"S1", 1}}));
}

}  // namespace
