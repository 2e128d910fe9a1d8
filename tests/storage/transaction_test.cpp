// Units of work over a vendor directory: what a unit shows before and after commit, rollback and
// nesting, recovery after a kill or a power failure at every single change a commit makes,
// failed writes, syncs and a full disk in the middle of a commit, the syncs each kind of unit
// costs, and journals as an earlier build left them.
#include "storage/transaction.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system_wrapper.h"
#include "storage/little_endian.h"
#include "tests/storage/crash_file_system.h"
#include "tests/storage/power_loss_file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/harness.h"

namespace {

using corvasel_test::CrashFileSystem;
using corvasel_test::PowerLossFileSystem;
using corvasel_test::TempDir;
using platform::OpenMode;
using platform::Status;
using storage::DataDirectory;
namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::string>;

// Every file below `dir`, by relative name.
Snapshot snapshot(const std::string& dir) {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || corvasel_test::isStorageFile(entry.path())) continue;
    files[fs::relative(entry.path(), dir).string()] =
        corvasel_test::readFile(entry.path().string());
  }
  return files;
}

// What differs between two snapshots, briefly: the files and the first differing offset.
std::string difference(const Snapshot& got, const Snapshot& want) {
  std::string out;
  for (const auto& [name, contents] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      out += " missing " + name + ";";
    } else if (it->second != contents) {
      size_t at = 0;
      while (at < contents.size() && at < it->second.size() && contents[at] == it->second[at]) ++at;
      out += " " + name + " (" + std::to_string(it->second.size()) + " bytes, want " +
             std::to_string(contents.size()) + ", first difference at " + std::to_string(at) + ");";
    }
  }
  for (const auto& [name, contents] : got) {
    if (!want.count(name)) out += " extra " + name + ";";
  }
  return out;
}

#define EXPECT_FILES(got, want) EXPECT_TRUE((got) == (want)) << difference((got), (want))

std::string pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
  return s;
}

std::string readAll(platform::File& file) {
  uint64_t size = 0;
  EXPECT_TRUE(file.size(&size).ok);
  std::string s(size, '\0');
  size_t got = 0;
  EXPECT_TRUE(file.readAt(0, s.data(), s.size(), &got).ok);
  s.resize(got);
  return s;
}

Status writeString(platform::File& file, uint64_t offset, const std::string& s) {
  return file.writeAt(offset, s.data(), s.size());
}

// Puts the real file system back whatever a test did to it.
class TransactionTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::setFileSystem(nullptr); }

  std::string path(const std::string& name) const { return dir_ / name; }
  std::unique_ptr<DataDirectory> openDir() {
    Status status;
    auto dir = DataDirectory::open(dir_.path(), &status);
    EXPECT_TRUE(dir) << status.message;
    if (dir) dir->setMemoryBudget(budget_);
    return dir;
  }

  TempDir dir_;
  uint64_t budget_ = storage::kDefaultMemoryBudget;
};

// A directory of files, and one unit of work that changes it in every way a unit can: rewrites
// a file in large blocks as a pass does (each block read, then written back changed), rewrites
// inside pages and across them, extends, truncates and extends again, creates, removes, removes and
// creates again, replaces a large file whole (staged beside it, renamed over it at commit), and
// writes a file in a subdirectory. Each test runs with the unit held in
// memory, and with a memory budget of one page and of three pages, so that the unit spills its
// pages (to the journal and in place) many times before the commit; and of 160 pages, so that the
// pass has come more than half way through its file at the first spill, which stages the file
// (as the unit held in memory does at the commit) and writes the later spills into the copy.
class UnitFixture : public TransactionTest, public ::testing::WithParamInterface<uint64_t> {
 protected:
  void SetUp() override {
    budget_ = GetParam();
    fs::create_directory(path("history"));
    before_ = {{"datafile.dat", pattern(10000, 'a')},
               {"datafile.ndx", pattern(9000, 'n')},
               {"SLTRX#1.dat", pattern(300, 's')},
               {"p1#2.dat", pattern(5000, 'p')},
               {"history/hist#1.dat", pattern(5000, 'h')},
               {"items.dat", pattern(kItemsSize, 'i')},
               {"whole.dat", pattern(kWholeBefore, 'r')}};
    writeSnapshot(before_);

    after_ = before_;
    for (size_t at = kPassFrom; at < kItemsSize; at += kPassBlock) {
      changeBlock(after_["items.dat"].data() + at, std::min(kPassBlock, kItemsSize - at));
    }
    after_["datafile.dat"].replace(100, 5, "HELLO");
    after_["datafile.dat"].replace(4090, 20, std::string(20, 'X'));
    after_["datafile.dat"] += std::string(3000, 'E');
    after_["datafile.ndx"].resize(3000);
    after_["datafile.ndx"] += std::string(2000, '\0') + "TAIL";
    after_["new.ndx"] = pattern(6000, 'w');
    after_["whole.dat"] = pattern(kWholeAfter, 'R');
    after_.erase("SLTRX#1.dat");
    after_["p1#2.dat"] = "again";
    after_["history/hist#1.dat"].replace(0, 4, std::string("\x05\0\0\0", 4));
  }

  void writeSnapshot(const Snapshot& files) {
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.is_regular_file() && !corvasel_test::isStorageFile(entry.path())) {
        fs::remove(entry.path());
      }
    }
    for (const auto& [name, contents] : files) corvasel_test::writeFile(path(name), contents);
  }

  // items.dat, rewritten from kPassFrom on in blocks of kPassBlock (the last one shorter, and
  // neither starting on a page).
  static constexpr size_t kItemsSize = (1 << 20) + 100000, kPassFrom = 50, kPassBlock = 65536;
  // whole.dat, emptied and written anew (large enough to be staged).
  static constexpr size_t kWholeBefore = (1 << 20) + 5000, kWholeAfter = (1 << 20) + 100;
  static void changeBlock(char* block, size_t n) {
    for (size_t i = 0; i < n; i += 97) block[i] = '*';
  }

  // The unit; returns commit's result, or the first failure before it. Without `commit` the
  // unit is left open after its last change.
  // `write_out`: the images so far are written out partway (DataDirectory::writeOutNow).
  static Status applyUnit(DataDirectory& dir, bool commit = true, bool write_out = false) {
    Status s = dir.begin();
    if (!s) return s;
    auto fail = [&dir](Status status) {
      dir.rollback();
      return status;
    };
    auto items = dir.openFile("items.dat", OpenMode::kReadWrite, &s);
    if (!items) return fail(s);
    std::string block(kPassBlock, '\0');
    for (size_t at = kPassFrom; at < kItemsSize; at += kPassBlock) {
      size_t got = 0;
      if (s = items->readAt(at, block.data(), block.size(), &got); !s) return fail(s);
      changeBlock(block.data(), got);
      if (s = items->writeAt(at, block.data(), got); !s) return fail(s);
    }
    auto item = dir.openFile("datafile.dat", OpenMode::kReadWrite, &s);
    if (!item) return fail(s);
    if (s = writeString(*item, 100, "HELLO"); !s) return fail(s);
    if (s = writeString(*item, 4090, std::string(20, 'X')); !s) return fail(s);
    if (s = writeString(*item, 10000, std::string(3000, 'E')); !s) return fail(s);
    if (write_out && !(s = dir.writeOutNow())) return fail(s);

    auto index = dir.openFile("datafile.ndx", OpenMode::kReadWrite, &s);
    if (!index) return fail(s);
    if (s = index->truncate(3000); !s) return fail(s);
    if (s = index->truncate(4000); !s) return fail(s);
    if (s = writeString(*index, 5000, "TAIL"); !s) return fail(s);

    auto whole = dir.openFile("whole.dat", OpenMode::kTruncate, &s);
    if (!whole) return fail(s);
    if (s = writeString(*whole, 0, pattern(kWholeAfter, 'R')); !s) return fail(s);

    auto created = dir.openFile("new.ndx", OpenMode::kCreate, &s);
    if (!created) return fail(s);
    if (s = writeString(*created, 0, pattern(6000, 'w')); !s) return fail(s);

    if (s = dir.removeFile("SLTRX#1.dat"); !s) return fail(s);
    if (s = dir.removeFile("p1#2.dat"); !s) return fail(s);
    auto again = dir.openFile("p1#2.dat", OpenMode::kCreateNew, &s);
    if (!again) return fail(s);
    if (s = writeString(*again, 0, "again"); !s) return fail(s);

    auto history = dir.openFile("history/hist#1.dat", OpenMode::kReadWrite, &s);
    if (!history) return fail(s);
    if (s = writeString(*history, 0, std::string("\x05\0\0\0", 4)); !s) return fail(s);
    return commit ? dir.commit() : Status::Ok();
  }

  // After recovery the directory must hold one of the two states, and no journal.
  void expectBeforeOrAfter(const std::string& context) {
    platform::setFileSystem(nullptr);
    auto dir = openDir();
    const Snapshot now = snapshot(dir_.path());
    EXPECT_TRUE(now == before_ || now == after_)
        << context << ": against before:" << difference(now, before_)
        << " against after:" << difference(now, after_);
  }

  // Runs `unit` once whole (it must commit, leaving the after state), then killed after each of
  // its changes of the disk in turn: each time the directory, recovered, holds the before or the
  // after state, and both are met.
  void killAtEveryChange(const std::function<Status(DataDirectory&)>& unit) {
    CrashFileSystem counter(platform::realFileSystem());
    platform::setFileSystem(&counter);
    ASSERT_TRUE(unit(*openDir()).ok);
    EXPECT_FILES(snapshot(dir_.path()), after_);
    const int64_t changes = static_cast<int64_t>(counter.changes());
    ASSERT_GT(changes, 10);
    int before = 0, after = 0;
    for (int64_t k = 0; k <= changes; ++k) {
      writeSnapshot(before_);
      CrashFileSystem crash(platform::realFileSystem());
      crash.crashAfter(k);
      platform::setFileSystem(&crash);
      platform::ignoreStatus(unit(*openDir()), "the crash stops it part-way");
      expectBeforeOrAfter("killed after change " + std::to_string(k));
      (snapshot(dir_.path()) == before_ ? before : after)++;
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
  }

  Snapshot before_, after_;
};

TEST_P(UnitFixture, CommitWritesExactlyTheUnitAndNothingReachesTheDiskBefore) {
  auto dir = openDir();
  ASSERT_TRUE(dir->begin().ok);
  Status s;
  auto item = dir->openFile("datafile.dat", OpenMode::kReadWrite, &s);
  ASSERT_TRUE(writeString(*item, 0, "ZZZ").ok);
  auto created = dir->openFile("new.ndx", OpenMode::kCreate, &s);
  ASSERT_TRUE(created) << s.message;
  // A second handle sees the unit; the disk does not.
  auto reader = dir->openFile("datafile.dat", OpenMode::kRead, &s);
  EXPECT_EQ(readAll(*reader).substr(0, 4), "ZZZd");
  EXPECT_TRUE(dir->exists("new.ndx"));
  EXPECT_FILES(snapshot(dir_.path()), before_);
  dir->rollback();

  ASSERT_TRUE(applyUnit(*dir).ok);
  EXPECT_FILES(snapshot(dir_.path()), after_);
  EXPECT_FALSE(corvasel_test::journalToRecover(path(storage::kJournalName)));
  // Handles opened before the commit read the committed files.
  EXPECT_EQ(readAll(*reader), after_["datafile.dat"]);
}

TEST_P(UnitFixture, RollbackForgetsEverythingAndChangesTheGeneration) {
  auto dir = openDir();
  const uint64_t generation = dir->generation();
  ASSERT_TRUE(dir->begin().ok);
  Status s;
  auto created = dir->openFile("new.ndx", OpenMode::kCreate, &s);
  ASSERT_TRUE(writeString(*created, 0, "x").ok);
  ASSERT_TRUE(dir->removeFile("SLTRX#1.dat").ok);
  EXPECT_FALSE(dir->exists("SLTRX#1.dat"));
  EXPECT_FALSE(dir->openFile("SLTRX#1.dat", OpenMode::kRead, &s));
  dir->rollback();

  EXPECT_NE(dir->generation(), generation);
  EXPECT_EQ(dir->depth(), 0);
  EXPECT_FALSE(dir->exists("new.ndx"));
  EXPECT_TRUE(dir->exists("SLTRX#1.dat"));
  size_t got = 0;
  char c;
  EXPECT_FALSE(created->readAt(0, &c, 1, &got).ok) << "a file created by a rolled-back unit";
  EXPECT_FILES(snapshot(dir_.path()), before_);
}

TEST_P(UnitFixture, NestedLevelsCommitOnlyAtTheOutermostAndAnInnerRollbackDoomsTheUnit) {
  auto dir = openDir();
  Status s;
  auto item = dir->openFile("datafile.dat", OpenMode::kReadWrite, &s);
  ASSERT_TRUE(dir->begin().ok);
  ASSERT_TRUE(dir->begin().ok);
  ASSERT_TRUE(writeString(*item, 0, "N").ok);
  ASSERT_TRUE(dir->commit().ok);
  EXPECT_EQ(dir->depth(), 1);
  EXPECT_FILES(snapshot(dir_.path()), before_) << "an inner commit writes nothing";
  ASSERT_TRUE(dir->commit().ok);
  EXPECT_EQ(corvasel_test::readFile(path("datafile.dat"))[0], 'N');

  ASSERT_TRUE(dir->begin().ok);
  ASSERT_TRUE(writeString(*item, 0, "M").ok);
  ASSERT_TRUE(dir->begin().ok);
  dir->rollback();
  EXPECT_EQ(dir->depth(), 1);
  EXPECT_FALSE(writeString(*item, 0, "Q").ok) << "writes into a doomed unit fail";
  EXPECT_FALSE(dir->commit().ok);
  EXPECT_EQ(dir->depth(), 0);
  EXPECT_EQ(corvasel_test::readFile(path("datafile.dat"))[0], 'N');
  EXPECT_FALSE(dir->commit().ok) << "commit with no unit open";

  // Back to normal: a write outside a unit is committed on its own.
  ASSERT_TRUE(writeString(*item, 0, "A").ok);
  EXPECT_EQ(corvasel_test::readFile(path("datafile.dat"))[0], 'A');
  ASSERT_TRUE(item->truncate(5).ok);
  EXPECT_EQ(corvasel_test::readFile(path("datafile.dat")), "Abcde");
}

TEST_P(UnitFixture, NamesAreCheckedAndFoundWhateverTheirCase) {
  auto dir = openDir();
  Status s;
  auto upper = dir->openFile("DATAFILE.DAT", OpenMode::kReadWrite, &s);
  ASSERT_TRUE(upper) << s.message;
  ASSERT_TRUE(dir->begin().ok);
  ASSERT_TRUE(writeString(*upper, 0, "U").ok);
  auto lower = dir->openFile("datafile.dat", OpenMode::kRead, &s);
  EXPECT_EQ(readAll(*lower)[0], 'U') << "both spellings are the one file of the unit";
  auto created = dir->openFile("Made.dat", OpenMode::kCreate, &s);
  EXPECT_TRUE(dir->exists("MADE.DAT"));
  ASSERT_TRUE(dir->commit().ok);
  EXPECT_TRUE(corvasel_test::fileExists(path("Made.dat")));

  for (const char* bad :
       {"", "/etc/passwd", "../outside.dat", "history/../../x", "corvasel.jnl", "CORVASEL.JNL"}) {
    EXPECT_FALSE(dir->openFile(bad, OpenMode::kCreate, &s)) << bad;
    EXPECT_FALSE(s.ok) << bad;
  }
  EXPECT_FALSE(dir->openFile("missing.dat", OpenMode::kRead, &s));
  EXPECT_FALSE(dir->openFile("datafile.dat", OpenMode::kCreateNew, &s));
  EXPECT_FALSE(dir->removeFile("missing.dat").ok);
  auto read_only = dir->openFile("datafile.dat", OpenMode::kRead, &s);
  EXPECT_FALSE(writeString(*read_only, 0, "x").ok);
}

TEST_P(UnitFixture, AKillAtAnyChangeOfTheCommitLeavesTheBeforeOrTheAfterState) {
  killAtEveryChange([](DataDirectory& dir) { return applyUnit(dir); });
  EXPECT_FILES(snapshot(dir_.path()), after_) << "the last point is after the whole commit";
}

// Images written out partway, as a caller does to overlap the disk with its own work: the unit
// still reads as it is, rolls back whole, commits whole, and a kill at any change of it leaves
// the before or the after state. Outside a unit there is nothing to write out.
TEST_P(UnitFixture, AUnitWrittenOutPartwayStillGoesWholeOrNotAtAll) {
  {
    auto dir = openDir();
    EXPECT_FALSE(dir->writeOutNow());
    ASSERT_TRUE(applyUnit(*dir, /*commit=*/false, /*write_out=*/true).ok);
    EXPECT_TRUE(corvasel_test::journalToRecover(path(storage::kJournalName)));
    for (const auto& [name, contents] : after_) {
      Status s;
      auto file = dir->openFile(name, OpenMode::kRead, &s);
      ASSERT_TRUE(file) << name << ": " << s.message;
      EXPECT_EQ(readAll(*file), contents) << name;
    }
    dir->rollback();
    EXPECT_FILES(snapshot(dir_.path()), before_);
  }
  killAtEveryChange([](DataDirectory& dir) { return applyUnit(dir, true, true); });
}

TEST_P(UnitFixture, AKillDuringRecoveryIsRecoveredAgain) {
  CrashFileSystem counter(platform::realFileSystem());
  platform::setFileSystem(&counter);
  ASSERT_TRUE(applyUnit(*openDir()).ok);
  const int64_t changes = static_cast<int64_t>(counter.changes());

  for (int64_t k : {changes / 3, changes / 2, changes * 3 / 4, changes - 3}) {
    for (int64_t r = 0; r < 40; ++r) {
      writeSnapshot(before_);
      CrashFileSystem crash(platform::realFileSystem());
      crash.crashAfter(k);
      platform::setFileSystem(&crash);
      platform::ignoreStatus(applyUnit(*openDir()), "the crash stops it part-way");
      CrashFileSystem again(platform::realFileSystem());
      again.crashAfter(r);
      platform::setFileSystem(&again);
      Status status;
      DataDirectory::open(dir_.path(), &status);
      expectBeforeOrAfter("killed after change " + std::to_string(k) + ", recovery after " +
                          std::to_string(r));
    }
  }
}

// A power failure: what was not synced may reach the disk in any part. At every change of the
// commit (its syncs included), with several choices of what reached the disk, the next open
// finds the files as before the unit or as after it.
TEST_P(UnitFixture, APowerFailureAtAnyPointOfTheCommitLeavesTheBeforeOrTheAfterState) {
  PowerLossFileSystem counter(platform::realFileSystem());
  platform::setFileSystem(&counter);
  ASSERT_TRUE(applyUnit(*openDir()).ok);
  const int64_t changes = static_cast<int64_t>(counter.changes());

  int before = 0, after = 0;
  for (int64_t k = 0; k <= changes; ++k) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      writeSnapshot(before_);
      PowerLossFileSystem power(platform::realFileSystem());
      power.crashAfter(k);
      platform::setFileSystem(&power);
      platform::ignoreStatus(applyUnit(*openDir()), "the power fails part-way");
      platform::setFileSystem(nullptr);
      power.powerFailure(seed * 7919 + static_cast<unsigned>(k));
      expectBeforeOrAfter("power lost after change " + std::to_string(k) + ", seed " +
                          std::to_string(seed));
      (snapshot(dir_.path()) == before_ ? before : after)++;
    }
  }
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

// The last unit committed may be lost to a power failure (its journal's emptying not yet on the
// disk), but only whole, and only the last: once the next unit's journal is synced, the one
// before it stays.
TEST_P(UnitFixture, APowerFailureLosesAtMostTheLastUnitAndOnlyWhole) {
  Snapshot later = after_;
  later["datafile.dat"].replace(0, 3, "LTR");
  auto laterUnit = [](DataDirectory& dir) {
    Status s;
    auto item = dir.openFile("datafile.dat", OpenMode::kReadWrite, &s);
    return item ? writeString(*item, 0, "LTR") : s;
  };
  int64_t first = 0, changes = 0, later_synced = 0;
  {
    PowerLossFileSystem counter(platform::realFileSystem());
    platform::setFileSystem(&counter);
    auto dir = openDir();
    ASSERT_TRUE(applyUnit(*dir).ok);
    first = static_cast<int64_t>(counter.changes());
    ASSERT_TRUE(laterUnit(*dir).ok);
    changes = static_cast<int64_t>(counter.changes());
    for (uint64_t at : counter.syncs()) {
      if (later_synced == 0 && static_cast<int64_t>(at) > first) later_synced = static_cast<int64_t>(at);
    }
    ASSERT_GT(later_synced, first) << "the later unit's journal is synced";
  }
  std::map<std::string, int> seen;
  for (int64_t k = first; k <= changes; ++k) {
    // The later unit stands only when the power goes after its last change (the emptying of its
    // journal) and that change reached the disk: more draws there.
    for (unsigned seed = 1; seed <= (k == changes ? 24u : 6u); ++seed) {
      writeSnapshot(before_);
      PowerLossFileSystem power(platform::realFileSystem());
      power.crashAfter(k);
      platform::setFileSystem(&power);
      {
        auto dir = openDir();
        ASSERT_TRUE(applyUnit(*dir).ok);
        platform::ignoreStatus(laterUnit(*dir), "the power fails part-way");
      }
      platform::setFileSystem(nullptr);
      power.powerFailure(seed * 104729 + static_cast<unsigned>(k));
      auto dir = openDir();
      const Snapshot now = snapshot(dir_.path());
      const std::string context = "power lost after change " + std::to_string(k) + " (the " +
                                  "first unit took " + std::to_string(first) + "), seed " +
                                  std::to_string(seed);
      // Until the later unit's journal is synced, the first unit may still be lost.
      const bool whole = now == before_ || now == after_ || now == later;
      EXPECT_TRUE(whole) << context << ": against after:" << difference(now, after_)
                         << " against the later unit:" << difference(now, later);
      seen[now == before_ ? "before" : now == after_ ? "after" : "later"]++;
      if (k >= later_synced) {
        EXPECT_NE(now, before_) << context;
      }
    }
  }
  EXPECT_GT(seen["after"], 0);
  EXPECT_GT(seen["later"], 0);
}

// The journal is looked for by its exact name at every lock; one copied in another case (from
// a DOS disk, say) is still found and recovered by the next program that opens the directory.
TEST_P(UnitFixture, AJournalSpelledInAnotherCaseIsRecoveredToo) {
  CrashFileSystem counter(platform::realFileSystem());
  platform::setFileSystem(&counter);
  ASSERT_TRUE(applyUnit(*openDir()).ok);
  const int64_t changes = static_cast<int64_t>(counter.changes());
  int recovered = 0;
  for (int64_t k = 0; k <= changes; ++k) {
    writeSnapshot(before_);
    CrashFileSystem crash(platform::realFileSystem());
    crash.crashAfter(k);
    platform::setFileSystem(&crash);
    platform::ignoreStatus(applyUnit(*openDir()), "the crash stops it part-way");
    platform::setFileSystem(nullptr);
    const std::string journal = path(storage::kJournalName);
    if (!corvasel_test::journalToRecover(journal)) continue;
    fs::rename(journal, path("CORVASEL.JNL"));
    expectBeforeOrAfter("journal of a kill after change " + std::to_string(k) + " as CORVASEL.JNL");
    EXPECT_FALSE(corvasel_test::fileExists(path("CORVASEL.JNL")));
    EXPECT_FALSE(corvasel_test::fileExists(journal));
    ++recovered;
  }
  EXPECT_GT(recovered, 0);
}

TEST_P(UnitFixture, AFailedWriteAnywhereInTheCommitRollsTheUnitBack) {
  for (uint64_t n = 1;; ++n) {
    writeSnapshot(before_);
    corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
    platform::setFileSystem(&faulty);
    auto dir = openDir();
    faulty.failWriteNumber(n);
    const Status s = applyUnit(*dir);
    const Snapshot now = snapshot(dir_.path());
    if (s.ok) {
      EXPECT_FILES(now, after_);
      EXPECT_GT(n, 3u);
      break;
    }
    EXPECT_FALSE(s.message.empty());
    EXPECT_FILES(now, before_) << "write " << n << " failed: " << s.message;
    EXPECT_EQ(dir->depth(), 0);
    ASSERT_LT(n, 1000u);
  }
}

TEST_P(UnitFixture, AFailedSyncAnywhereInTheCommitRollsTheUnitBack) {
  uint64_t syncs = 0;
  {
    CrashFileSystem counter(platform::realFileSystem());
    platform::setFileSystem(&counter);
    auto dir = openDir();
    const uint64_t at_open = counter.syncs();
    ASSERT_TRUE(applyUnit(*dir).ok);
    syncs = counter.syncs() - at_open;
  }
  int failures = 0;
  for (uint64_t n = 1; n <= syncs; ++n) {
    writeSnapshot(before_);
    CrashFileSystem failing(platform::realFileSystem());
    platform::setFileSystem(&failing);
    auto dir = openDir();
    failing.failSyncNumber(failing.syncs() + n);
    const Status s = applyUnit(*dir);
    if (s.ok) {
      // A sync after the commit point (a removal, the journal's deletion) fails: the unit stands.
      expectBeforeOrAfter("sync " + std::to_string(n));
      EXPECT_FILES(snapshot(dir_.path()), after_) << "sync " << n;
    } else {
      ++failures;
      EXPECT_FILES(snapshot(dir_.path()), before_) << "sync " << n << " failed: " << s.message;
    }
  }
  EXPECT_GT(failures, 2);
}

TEST_P(UnitFixture, AFullDiskRollsTheUnitBackAtOnceOrAtTheNextOpen) {
  uint64_t needed = 0;
  {
    corvasel_test::FaultyFileSystem counter(platform::realFileSystem());
    platform::setFileSystem(&counter);
    ASSERT_TRUE(applyUnit(*openDir()).ok);
    needed = counter.bytesWritten();
  }
  for (int64_t budget :
       {0L, 1L, 31L, 32L, 100L, 4096L, 9000L, 20000L, 30000L, static_cast<int64_t>(needed) - 1}) {
    writeSnapshot(before_);
    corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
    platform::setFileSystem(&faulty);
    auto dir = openDir();
    faulty.failAfterBytes(budget);
    const Status s = applyUnit(*dir);
    EXPECT_FALSE(s.ok) << budget;
    // Until the disk has room again, nothing of the unit can be read half-written.
    if (snapshot(dir_.path()) != before_) {
      Status open_status;
      EXPECT_FALSE(dir->openFile("datafile.dat", OpenMode::kRead, &open_status)) << budget;
    }
    faulty.reset();
    Status open_status;
    auto item = dir->openFile("datafile.dat", OpenMode::kRead, &open_status);
    EXPECT_TRUE(item) << open_status.message;
    EXPECT_FILES(snapshot(dir_.path()), before_) << budget;
    expectBeforeOrAfter("budget " + std::to_string(budget));
    EXPECT_FILES(snapshot(dir_.path()), before_) << budget;
  }
}

TEST_P(UnitFixture, WhileEverySyncFailsNoUnitGoesThroughAndTheFilesStayWhole) {
  corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
  platform::setFileSystem(&faulty);
  auto dir = openDir();
  faulty.failSyncs(true);
  EXPECT_FALSE(applyUnit(*dir).ok);
  EXPECT_FILES(snapshot(dir_.path()), before_);
  faulty.failSyncs(false);
  const Status s = applyUnit(*dir);
  EXPECT_TRUE(s.ok) << s.message;
  EXPECT_FILES(snapshot(dir_.path()), after_);
}

TEST_P(UnitFixture, ADamagedOrIncompleteJournalIsDiscardedWithoutTouchingTheFiles) {
  const std::string journal = path(storage::kJournalName);
  for (const std::string& contents : {std::string("short"), std::string(32, '\0'),
                                      std::string("CVJRNL01P") + std::string(200, 'x')}) {
    corvasel_test::writeFile(journal, contents);
    auto dir = openDir();
    EXPECT_FALSE(corvasel_test::fileExists(journal));
    EXPECT_FILES(snapshot(dir_.path()), before_);
  }
}

TEST_P(UnitFixture, ReadsInsideASpilledUnitSeeItAndARollbackPutsTheOriginalBytesBack) {
  auto dir = openDir();
  ASSERT_TRUE(applyUnit(*dir, /*commit=*/false).ok);
  for (const auto& [name, contents] : after_) {
    Status s;
    auto file = dir->openFile(name, OpenMode::kRead, &s);
    ASSERT_TRUE(file) << name << ": " << s.message;
    EXPECT_EQ(readAll(*file), contents) << name;
  }
  EXPECT_FALSE(dir->exists("SLTRX#1.dat"));
  if (GetParam() < storage::kDefaultMemoryBudget) {
    EXPECT_TRUE(corvasel_test::journalToRecover(path(storage::kJournalName))) << "pages spilled";
  }
  dir->rollback();
  EXPECT_FILES(snapshot(dir_.path()), before_);
  EXPECT_FALSE(corvasel_test::journalToRecover(path(storage::kJournalName)));
}

INSTANTIATE_TEST_SUITE_P(Budgets, UnitFixture,
                         ::testing::Values(storage::kDefaultMemoryBudget, 4096, 3 * 4096,
                                           160 * 4096),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                           return info.param == storage::kDefaultMemoryBudget
                                      ? std::string("InMemory")
                                      : std::to_string(info.param / 4096) + "Pages";
                         });

// Forwards to the real file system and notes every sync, in order: "fdatasync NAME",
// "fsync NAME" or "dir NAME", names relative to `root` ("." for root itself).
class SyncLog : public platform::FileSystemWrapper {
 public:
  explicit SyncLog(const std::string& root)
      : FileSystemWrapper(platform::realFileSystem()), root_(root) {}

  std::unique_ptr<platform::File> open(const std::string& path, OpenMode mode,
                                       Status* status) override {
    auto inner = target().open(path, mode, status);
    if (!inner) return nullptr;
    return std::make_unique<File>(std::move(inner), relative(path), events);
  }
  Status syncDir(const std::string& path) override {
    events.push_back("dir " + relative(path));
    return target().syncDir(path);
  }

  std::vector<std::string> events;

 private:
  class File : public platform::File {
   public:
    File(std::unique_ptr<platform::File> inner, std::string name,
         std::vector<std::string>& events)
        : inner_(std::move(inner)), name_(std::move(name)), events_(events) {}
    Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
      return inner_->readAt(offset, buffer, n, got);
    }
    Status writeAt(uint64_t offset, const void* data, size_t n) override {
      return inner_->writeAt(offset, data, n);
    }
    Status size(uint64_t* bytes) override { return inner_->size(bytes); }
    Status truncate(uint64_t bytes) override { return inner_->truncate(bytes); }
    Status sync() override {
      events_.push_back("fsync " + name_);
      return inner_->sync();
    }
    Status syncData() override {
      events_.push_back("fdatasync " + name_);
      return inner_->syncData();
    }
    platform::FileIdentity identity() override { return inner_->identity(); }

   private:
    std::unique_ptr<platform::File> inner_;
    std::string name_;
    std::vector<std::string>& events_;
  };

  std::string relative(const std::string& path) const {
    return fs::path(path).lexically_normal().lexically_relative(root_).string();
  }

  fs::path root_;
};

// The syncs are the price of a commit: each kind of unit pays exactly these, in this order (why
// each is there is told at the commit in transaction.cpp). The journal first (and its name, when
// the journal file is new to the program), then every file the unit changed and the directories
// of files it made, and for a unit that removes files the journal's COMMITTED state and the
// removals' directories. The journal's emptying, the commit point of a unit that removes
// nothing, is not synced; a later unit of the same program writes into the emptied journal and
// syncs no directory for it.
TEST_F(TransactionTest, EachKindOfUnitCommitsWithTheSyncsItNeedsAndNoMore) {
  using Unit = std::function<Status(DataDirectory&)>;
  auto write = [](const std::string& name, uint64_t offset, const std::string& bytes) {
    return [=](DataDirectory& dir) {
      Status s;
      auto file = dir.openFile(name, OpenMode::kCreate, &s);
      return file ? writeString(*file, offset, bytes) : s;
    };
  };
  auto remove = [](const std::string& name) {
    return [=](DataDirectory& dir) { return dir.removeFile(name); };
  };
  auto replace = [](const std::string& name, const std::string& bytes) {
    return [=](DataDirectory& dir) {
      Status s;
      auto file = dir.openFile(name, OpenMode::kTruncate, &s);
      return file ? writeString(*file, 0, bytes) : s;
    };
  };
  // Every 64 KB block of the file read, then written back changed, as a pass does.
  auto pass = [](const std::string& name) {
    return [=](DataDirectory& dir) {
      Status s;
      auto file = dir.openFile(name, OpenMode::kReadWrite, &s);
      std::string block(64 * 1024, '\0');
      size_t got = block.size();
      for (uint64_t at = 0; file && s && got == block.size(); at += got) {
        if (s = file->readAt(at, block.data(), block.size(), &got); s && got > 0) {
          block[0] = '*';
          s = file->writeAt(at, block.data(), got);
        }
      }
      return s;
    };
  };
  struct Case {
    const char* what;
    std::vector<Unit> changes;  // in one unit
    std::vector<std::string> syncs;
    uint64_t budget = storage::kDefaultMemoryBudget;
    // Units run before, not logged: by this program (its journal kept), or by another program
    // on the directory (the journal it emptied found).
    enum { kNone, kOwn, kOther } before = kNone;
  };
  const std::string line(74, 'L');
  const Case cases[] = {
      {"a line rewritten",
       {write("sales.dat", 10 + 74 * 30, line)},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync sales.dat"}},
      {"a line added with its index entry",
       {write("sales.dat", 10 + 74 * 100, line), write("sales.dat", 4, "\x65"),
        write("sales.ndx", 4096, "key")},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync sales.dat", "fdatasync sales.ndx"}},
      {"two files created",
       {write("p7#1.dat", 0, line), write("p7#1.ndx", 0, "index")},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync p7#1.dat", "fdatasync p7#1.ndx",
        "dir ."}},
      {"a file created in a subdirectory",
       {write("history/hist#2.dat", 0, line)},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync history/hist#2.dat", "dir history"}},
      {"a file and its index removed",
       {remove("sales.dat"), remove("sales.ndx")},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync corvasel.jnl", "dir ."}},
      {"a file removed, another changed",
       {remove("history/hist#1.dat"), write("sales.dat", 10, line)},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync sales.dat", "fdatasync corvasel.jnl",
        "dir history"}},
      {"a unit spilled twice: the journal at each spill, its name once, not again at commit",
       {write("sales.dat", 0, std::string(4096, 'A')), write("sales.ndx", 0, std::string(4096, 'B')),
        write("sales.dat", 8192, std::string(4096, 'C')),
        write("sales.ndx", 8192, std::string(4096, 'D'))},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync corvasel.jnl", "fdatasync sales.dat",
        "fdatasync sales.ndx"},
       4096},
      {"a unit spilled, then more at commit",
       {write("sales.dat", 0, std::string(4096, 'A')), write("sales.ndx", 0, std::string(4096, 'B')),
        write("sales.dat", 8192, std::string(4096, 'C'))},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync corvasel.jnl", "fdatasync sales.dat",
        "fdatasync sales.ndx"},
       4096},
      {"a file rewritten in large blocks, spilled at every block: the pages ahead journaled as "
       "far again as the pass has come, so the journal is synced at the spills that double its "
       "way (of 51 pages: at 16 and 32), not at each",
       {pass("items.dat")},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync corvasel.jnl", "fdatasync items.dat"},
       8 * 4096},
      {"a line rewritten by a later unit: into the kept journal, its name not synced again",
       {write("sales.dat", 10 + 74 * 30, line)},
       {"fdatasync corvasel.jnl", "fdatasync sales.dat"},
       storage::kDefaultMemoryBudget,
       Case::kOwn},
      {"a line added with its index entry by a later unit",
       {write("sales.dat", 10 + 74 * 100, line), write("sales.dat", 4, "\x65"),
        write("sales.ndx", 4096, "key")},
       {"fdatasync corvasel.jnl", "fdatasync sales.dat", "fdatasync sales.ndx"},
       storage::kDefaultMemoryBudget,
       Case::kOwn},
      {"a file and its index removed by a later unit",
       {remove("sales.dat"), remove("sales.ndx")},
       {"fdatasync corvasel.jnl", "fdatasync corvasel.jnl", "dir ."},
       storage::kDefaultMemoryBudget,
       Case::kOwn},
      {"the journal another program emptied: its name synced once, as it may never have been",
       {write("sales.dat", 10 + 74 * 30, line)},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync sales.dat"},
       storage::kDefaultMemoryBudget,
       Case::kOther},
      {"a large file replaced whole: staged beside it, COMMITTED, renamed over it",
       {replace("big.dat", pattern(1 << 20, 'R'))},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync big.dat.new", "dir .",
        "fdatasync corvasel.jnl", "dir ."}},
      {"a large file rewritten by a pass: staged beside it (the pages the pass left copied), "
       "COMMITTED, renamed over it; none of its bytes journaled",
       {pass("big.dat")},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync big.dat.new", "dir .",
        "fdatasync corvasel.jnl", "dir ."}},
      {"a large file whose pass has come less than half way at its first spill: rewritten in "
       "place, its originals journaled (synced at the spills that double the pass's way)",
       {pass("big.dat")},
       {"fdatasync corvasel.jnl", "dir .", "fdatasync corvasel.jnl", "fdatasync corvasel.jnl",
        "fdatasync big.dat"},
       32 * 4096},
      {"a file opened, written nothing: nothing at all", {[](DataDirectory& dir) {
         Status s;
         auto file = dir.openFile("sales.dat", OpenMode::kReadWrite, &s);
         return s;
       }},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_.path());
    fs::create_directories(path("history"));
    corvasel_test::writeFile(path("sales.dat"), pattern(74 * 200 + 10, 's'));
    corvasel_test::writeFile(path("sales.ndx"), pattern(3 * 4096, 'i'));
    corvasel_test::writeFile(path("history/hist#1.dat"), pattern(500, 'h'));
    corvasel_test::writeFile(path("items.dat"), pattern(50 * 4096 + 100, 'm'));
    corvasel_test::writeFile(path("big.dat"), pattern((1 << 20) + 3000, 'b'));
    budget_ = c.budget;
    auto dir = openDir();
    // The log is in place before the program opens anything, so the handles it keeps are logged.
    SyncLog log(dir_.path());
    platform::setFileSystem(&log);
    if (c.before != Case::kNone) {
      auto other = openDir();
      ASSERT_TRUE(write("sales.dat", 10, line)(c.before == Case::kOwn ? *dir : *other).ok);
      ASSERT_TRUE(fs::exists(path(storage::kJournalName)));
      log.events.clear();
    }
    ASSERT_TRUE(dir->begin().ok);
    for (const Unit& change : c.changes) ASSERT_TRUE(change(*dir).ok);
    ASSERT_TRUE(dir->commit().ok);
    platform::setFileSystem(nullptr);
    EXPECT_EQ(log.events, c.syncs);
    EXPECT_FALSE(corvasel_test::journalToRecover(path(storage::kJournalName)));
  }
}

// Two programs on one large file: one keeps it open (its handle, the bytes it has read) while
// the other's pass stages the file and renames the copy over it. What the first reads next, and
// what its own unit then writes, is the file now there; the file it had open is gone.
TEST_F(TransactionTest, AFileAnotherProgramsPassReplacedIsReadAndWrittenAsItIsNow) {
  const std::string before = pattern((1 << 20) + 3000, 'b');
  corvasel_test::writeFile(path("big.dat"), before);
  auto keeper = openDir();
  auto passer = openDir();
  Status s;
  auto kept = keeper->openFile("big.dat", OpenMode::kReadWrite, &s);
  ASSERT_TRUE(kept) << s.message;
  ASSERT_EQ(readAll(*kept), before);

  std::string after = before;
  ASSERT_TRUE(passer->begin().ok);
  {
    auto file = passer->openFile("big.dat", OpenMode::kReadWrite, &s);
    ASSERT_TRUE(file) << s.message;
    std::string block(64 * 1024, '\0');
    for (uint64_t at = 0; at < after.size(); at += block.size()) {
      size_t got = 0;
      ASSERT_TRUE(file->readAt(at, block.data(), block.size(), &got).ok);
      block[1] = '*';
      after[at + 1] = '*';
      ASSERT_TRUE(file->writeAt(at, block.data(), got).ok);
    }
  }
  const platform::FileIdentity old_file = platform::realFileSystem().open(
      path("big.dat"), OpenMode::kRead, &s)->identity();
  ASSERT_TRUE(passer->commit().ok);
  EXPECT_FALSE(fs::exists(path("big.dat.new")));
  EXPECT_NE(platform::realFileSystem().open(path("big.dat"), OpenMode::kRead, &s)->identity(),
            old_file) << "the pass is expected to have replaced the file";
  EXPECT_EQ(corvasel_test::readFile(path("big.dat")), after);

  EXPECT_EQ(readAll(*kept), after);
  ASSERT_TRUE(keeper->begin().ok);
  ASSERT_TRUE(writeString(*kept, 70000, "KEEPER").ok);
  ASSERT_TRUE(keeper->commit().ok);
  after.replace(70000, 6, "KEEPER");
  EXPECT_EQ(corvasel_test::readFile(path("big.dat")), after);
  EXPECT_EQ(readAll(*kept), after);
}

// The emptied journal between units, with two programs on the directory. It is nobody's: a
// program starting finds nothing to recover and leaves it as it is, and each program writes its
// units into it in turn. A program keeps its handle on the journal only while the name still
// leads to that file: made anew by another program (after deleting it in a recovery, say), the
// journal is opened again and its name synced, and the units go into the file the name shows.
TEST_F(TransactionTest, TheEmptiedJournalServesEveryProgramAndIsNeverTakenForAUnit) {
  corvasel_test::writeFile(path("sales.dat"), pattern(74 * 200 + 10, 's'));
  const std::string journal = path(storage::kJournalName);
  auto rewrite = [](DataDirectory& dir, uint64_t offset, const std::string& bytes) {
    Status s;
    auto file = dir.openFile("sales.dat", OpenMode::kReadWrite, &s);
    return file ? writeString(*file, offset, bytes) : s;
  };
  std::string want = pattern(74 * 200 + 10, 's');
  auto first = openDir();
  auto second = openDir();
  struct Step {
    const char* what;
    DataDirectory* dir;
    bool journal_made_anew;  // by hand, before the step
    std::vector<std::string> syncs;
  };
  const Step steps[] = {
      {"the first program's first unit", first.get(), false,
       {"fdatasync corvasel.jnl", "dir .", "fdatasync sales.dat"}},
      {"the second program's first unit: the journal found, its name synced once", second.get(),
       false, {"fdatasync corvasel.jnl", "dir .", "fdatasync sales.dat"}},
      {"the first program again: the same journal file", first.get(), false,
       {"fdatasync corvasel.jnl", "fdatasync sales.dat"}},
      {"the second program again", second.get(), false,
       {"fdatasync corvasel.jnl", "fdatasync sales.dat"}},
      {"the journal made anew under the first program", first.get(), true,
       {"fdatasync corvasel.jnl", "dir .", "fdatasync sales.dat"}},
  };
  uint64_t offset = 10;
  // One log for the whole run: the handles the programs keep between units are its.
  SyncLog log(dir_.path());
  platform::setFileSystem(&log);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.journal_made_anew) {
      fs::remove(journal);
      corvasel_test::writeFile(journal, "");
    }
    const std::string line = std::string(step.what).substr(0, 20);
    log.events.clear();
    ASSERT_TRUE(rewrite(*step.dir, offset, line).ok);
    want.replace(offset, line.size(), line);
    offset += 74;
    EXPECT_EQ(log.events, step.syncs);
    EXPECT_EQ(corvasel_test::readFile(path("sales.dat")), want);
    ASSERT_TRUE(fs::exists(journal));
    EXPECT_EQ(fs::file_size(journal), 0u);
  }
  platform::setFileSystem(nullptr);
  // A third program starting finds no unit to recover: the empty journal stays, nothing changes.
  const uint64_t generation = first->generation();
  auto third = openDir();
  ASSERT_TRUE(third);
  Status s;
  auto sales = third->openFile("sales.dat", OpenMode::kRead, &s);
  ASSERT_TRUE(sales) << s.message;
  EXPECT_EQ(readAll(*sales), want);
  EXPECT_TRUE(fs::exists(journal));
  ASSERT_TRUE(first->begin().ok);
  EXPECT_EQ(first->generation(), generation) << "no other program changed anything";
  EXPECT_TRUE(first->commit().ok);
}

// A journal as the earlier build left it: that build marked every unit COMMITTED before deleting
// its journal, removals or not. The format is the same; recovery still rolls a PENDING one back
// and finishes a COMMITTED one, with or without removals.
TEST_F(TransactionTest, AJournalLeftByTheEarlierBuildIsStillRecovered) {
  const uint32_t salt = 0x5eed1234;
  auto crc = [](uint32_t value, const std::string& bytes) {
    return static_cast<uint32_t>(
        ::crc32(value, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  };
  auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  auto u32 = [](uint32_t v) {
    std::string b(4, '\0');
    storage::putU32(reinterpret_cast<uint8_t*>(b.data()), v);
    return b;
  };
  auto u64 = [&](uint64_t v) { return u32(static_cast<uint32_t>(v)) + u32(v >> 32); };
  auto record = [&](char kind, const std::string& name, const std::string& rest) {
    const std::string payload = std::string(1, kind) + u16(name.size()) + name + rest;
    return u32(payload.size()) + u32(crc(crc(0, u32(salt)), payload)) + payload;
  };
  auto journal = [&](char state, const std::string& records) {
    std::string header = std::string("CVJRNL02") + state + std::string(3, '\0') + u32(salt) +
                         std::string(12, '\0');
    header += u32(crc(crc(0, header.substr(0, 8)), header.substr(12, 16)));
    return header + records;
  };
  const std::string original = pattern(10000, 'a');
  std::string changed = original;
  changed.replace(100, 5, "HELLO");
  const std::string rewrite = record(1, "datafile.dat", std::string(1, '\1') + u64(10000)) +
                              record(2, "datafile.dat", u64(0) + original.substr(0, 4096));
  struct Case {
    const char* what;
    std::string journal;
    std::string want;    // datafile.dat after recovery
    bool sales_removed;  // SLTRX#1.dat
  };
  const Case cases[] = {
      {"killed before the commit point", journal('P', rewrite), original, false},
      {"killed after it, no removals", journal('C', rewrite), changed, false},
      {"killed after it, a removal left to do",
       journal('C', rewrite + record(3, "SLTRX#1.dat", "")), changed, true},
      {"killed before it, a removal recorded",
       journal('P', rewrite + record(3, "SLTRX#1.dat", "")), original, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    corvasel_test::writeFile(path("datafile.dat"), changed);
    corvasel_test::writeFile(path("SLTRX#1.dat"), pattern(300, 's'));
    corvasel_test::writeFile(path(storage::kJournalName), c.journal);
    auto dir = openDir();
    EXPECT_EQ(corvasel_test::readFile(path("datafile.dat")), c.want);
    EXPECT_EQ(corvasel_test::fileExists(path("SLTRX#1.dat")), !c.sales_removed);
    EXPECT_FALSE(corvasel_test::fileExists(path(storage::kJournalName)));
  }
}

TEST_F(TransactionTest, OpeningAMissingDirectoryFails) {
  Status status;
  EXPECT_FALSE(DataDirectory::open(path("nowhere"), &status));
  EXPECT_FALSE(status.ok);
}

TEST_F(TransactionTest, LargeUnitsAndReadsAcrossImagesAndTheBase) {
  budget_ = 2 * 4096;  // the scattered writes spill again and again
  corvasel_test::writeFile(path("big.dat"), pattern(100000, 'b'));
  std::string model = pattern(100000, 'b');
  auto dir = openDir();
  Status s;
  auto file = dir->openFile("big.dat", OpenMode::kReadWrite, &s);
  ASSERT_TRUE(dir->begin().ok);
  // Scattered small writes, every third page, and one write over many pages.
  for (uint64_t off = 50; off < 100000; off += 3 * 4096 + 7) {
    ASSERT_TRUE(writeString(*file, off, "#####").ok);
    model.replace(off, 5, "#####");
  }
  ASSERT_TRUE(writeString(*file, 30000, std::string(20000, 'L')).ok);
  model.replace(30000, 20000, std::string(20000, 'L'));
  for (uint64_t off : {0u, 4000u, 4095u, 12000u, 29999u, 49999u, 99990u}) {
    std::string got(20, '\0');
    size_t n = 0;
    ASSERT_TRUE(file->readAt(off, got.data(), got.size(), &n).ok);
    got.resize(n);
    EXPECT_EQ(got, model.substr(off, 20)) << off;
  }
  ASSERT_TRUE(dir->commit().ok);
  EXPECT_EQ(corvasel_test::readFile(path("big.dat")), model);
}

}  // namespace
