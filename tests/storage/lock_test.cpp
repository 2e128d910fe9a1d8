// Two programs on one vendor directory: one commits large units (far above a tiny memory budget)
// in a loop while the other reads and commits; every state read is a committed one, no update is
// lost, and the files end as a serial replay of both. A program killed while it holds the lock
// in the middle of a spilled unit: the next one waits no longer, and finds the files as before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "storage/little_endian.h"
#include "storage/transaction.h"
#include "storage/unit_scope.h"
#include "tests/support/harness.h"

namespace {

using platform::OpenMode;
using platform::Status;
using storage::DataDirectory;
namespace fs = std::filesystem;

constexpr uint64_t kBigSize = 40 * 4096 + 100;  // about 40 pages: many spills of a 2-page budget
constexpr uint64_t kTinyBudget = 2 * 4096;

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (entry.is_regular_file() && name != storage::kLockName) {
      files[name] = corvasel_test::readFile(entry.path());
    }
  }
  return files;
}

std::unique_ptr<DataDirectory> openDir(const std::string& path) {
  Status status;
  auto dir = DataDirectory::open(path, &status);
  if (dir) dir->setMemoryBudget(kTinyBudget);
  return dir;
}

// What big.dat holds after writer unit u: its number in the first 4 bytes, then one byte value.
std::string bigAfter(uint32_t u) {
  std::string bytes(kBigSize, static_cast<char>('A' + u % 26));
  storage::putU32(reinterpret_cast<uint8_t*>(bytes.data()), u);
  return bytes;
}

// counter.dat holds the number of units of both programs; read, raised and written in the unit.
Status raiseCounter(DataDirectory& dir) {
  Status s;
  auto counter = dir.openFile("counter.dat", OpenMode::kCreate, &s);
  if (!counter) return s;
  uint8_t bytes[4] = {};
  size_t got = 0;
  if (s = counter->readAt(0, bytes, 4, &got); !s) return s;
  storage::putU32(bytes, storage::getU32(bytes) + 1);
  return counter->writeAt(0, bytes, 4);
}

// The writer's unit u: big.dat rewritten whole, in pieces, and the counter raised.
Status writerUnit(DataDirectory& dir, uint32_t u) {
  return storage::inUnit(dir, [&] {
    Status s;
    auto big = dir.openFile("big.dat", OpenMode::kCreate, &s);
    if (!big) return s;
    const std::string bytes = bigAfter(u);
    for (uint64_t at = 0; s && at < bytes.size(); at += 10000) {
      s = big->writeAt(at, bytes.data() + at, std::min<uint64_t>(10000, bytes.size() - at));
    }
    return s ? raiseCounter(dir) : s;
  });
}

// The reader's unit r: one line more in reader.dat, and the counter raised.
Status readerUnit(DataDirectory& dir, uint32_t r) {
  return storage::inUnit(dir, [&] {
    Status s;
    auto log = dir.openFile("reader.dat", OpenMode::kCreate, &s);
    if (!log) return s;
    uint64_t size = 0;
    if (s = log->size(&size); !s) return s;
    const std::string line = "unit " + std::to_string(r) + "\n";
    if (s = log->writeAt(size, line.data(), line.size()); !s) return s;
    return raiseCounter(dir);
  });
}

// Runs a unit again while another program holds the lock for longer than the wait.
template <typename Unit>
Status untilDone(Unit unit) {
  for (;;) {
    Status s = unit();
    if (!storage::isDirectoryBusy(s)) return s;
  }
}

TEST(LockTest, TwoProgramsSeeOnlyCommittedStatesLoseNoUpdateAndEndAsASerialReplay) {
  corvasel_test::TempDir dir;
  constexpr uint32_t kWriterUnits = 40, kReaderUnits = 40;
  const pid_t writer = fork();
  if (writer == 0) {
    auto own = openDir(dir.path());
    for (uint32_t u = 1; own && u <= kWriterUnits; ++u) {
      if (!untilDone([&] { return writerUnit(*own, u); })) _exit(1);
    }
    _exit(own ? 0 : 1);
  }
  auto own = openDir(dir.path());
  ASSERT_TRUE(own);
  uint32_t seen_states = 0, last_seen = 0;
  for (uint32_t r = 1; r <= kReaderUnits; ++r) {
    {
      storage::ReadScope scope(*own);
      ASSERT_TRUE(scope.status().ok || storage::isDirectoryBusy(scope.status()));
      Status s;
      auto big = scope.status() && own->exists("big.dat")
                     ? own->openFile("big.dat", OpenMode::kRead, &s)
                     : nullptr;
      if (big) {
        std::string bytes(kBigSize + 10, '\0');
        size_t got = 0;
        ASSERT_TRUE(big->readAt(0, bytes.data(), bytes.size(), &got).ok);
        bytes.resize(got);
        const uint32_t u = storage::getU32(reinterpret_cast<const uint8_t*>(bytes.data()));
        ASSERT_EQ(bytes, bigAfter(u)) << "a state no unit committed, after unit " << u;
        EXPECT_GE(u, last_seen) << "an older state after a newer one";
        last_seen = u;
        ++seen_states;
      }
    }
    ASSERT_TRUE(untilDone([&] { return readerUnit(*own, r); }).ok);
  }
  int wait_status = 0;
  ASSERT_EQ(waitpid(writer, &wait_status, 0), writer);
  ASSERT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
  EXPECT_GT(seen_states, 0u);

  corvasel_test::TempDir serial;
  auto replay = openDir(serial.path());
  for (uint32_t u = 1; u <= kWriterUnits; ++u) ASSERT_TRUE(writerUnit(*replay, u).ok);
  for (uint32_t r = 1; r <= kReaderUnits; ++r) ASSERT_TRUE(readerUnit(*replay, r).ok);
  EXPECT_EQ(snapshot(dir.path()), snapshot(serial.path()));
  EXPECT_EQ(storage::getU32(reinterpret_cast<const uint8_t*>(
                corvasel_test::readFile(dir / "counter.dat").data())),
            kWriterUnits + kReaderUnits);
}

int notices_shown = 0, notices_cleared = 0;

// The notice held last is the one shown; when it goes, the one it stood in for is back.
TEST(LockWaitNoticeTest, TheInnermostHolderShowsAndGivesWayWhenItGoes) {
  std::string shown;
  storage::LockWaitNotice::tell(true);  // none held: nothing to call
  {
    const storage::LockWaitNotice outer([&](bool waiting) { shown += waiting ? "O" : "o"; });
    storage::LockWaitNotice::tell(true);
    {
      const storage::LockWaitNotice inner([&](bool waiting) { shown += waiting ? "I" : "i"; });
      storage::LockWaitNotice::tell(true);
      storage::LockWaitNotice::tell(false);
    }
    storage::LockWaitNotice::tell(false);
  }
  storage::LockWaitNotice::tell(true);
  EXPECT_EQ(shown, "OIio");
}

TEST(LockTest, AProgramKilledHoldingTheLockFreesItAndItsSpilledUnitIsRolledBack) {
  corvasel_test::TempDir dir;
  const std::string before(30 * 4096, 'o');
  corvasel_test::writeFile(dir / "data.dat", before);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    auto own = openDir(dir.path());
    Status s = own ? own->begin() : Status::Error("no directory");
    auto data = s ? own->openFile("data.dat", OpenMode::kReadWrite, &s) : nullptr;
    const std::string changed(4096, 'N');
    for (uint64_t page = 0; data && s && page < 20; ++page) {
      s = data->writeAt(page * 4096, changed.data(), changed.size());
    }
    const char done = data && s ? 'y' : 'n';
    if (write(ready[1], &done, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char done = 0;
  ASSERT_EQ(read(ready[0], &done, 1), 1);
  ASSERT_EQ(done, 'y');
  EXPECT_TRUE(corvasel_test::fileExists(dir / storage::kJournalName));
  EXPECT_NE(corvasel_test::readFile(dir / "data.dat"), before) << "pages spilled in place";

  // While it lives, another program waits, shows that it waits, and gives up plainly.
  storage::setLockWaitMs(storage::kWaitNoticeMs + 200);
  const storage::LockWaitNotice notice(
      [](bool waiting) { ++(waiting ? notices_shown : notices_cleared); });
  auto other = openDir(dir.path());
  ASSERT_TRUE(other);
  notices_shown = notices_cleared = 0;
  const Status busy = other->begin();
  EXPECT_TRUE(storage::isDirectoryBusy(busy)) << busy.message;
  EXPECT_EQ(busy.message, storage::kDirectoryBusyMessage);
  EXPECT_EQ(other->depth(), 0);
  EXPECT_EQ(notices_shown, 1);
  EXPECT_EQ(notices_cleared, 1);
  Status s;
  EXPECT_FALSE(other->openFile("data.dat", OpenMode::kRead, &s)) << "no read of a unit under way";
  EXPECT_TRUE(storage::isDirectoryBusy(s)) << s.message;

  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  storage::setLockWaitMs(20000);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(other->begin().ok);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
      << "the kernel let the lock go with the killed program";
  EXPECT_TRUE(other->commit().ok);
  EXPECT_EQ(corvasel_test::readFile(dir / "data.dat"), before);
  EXPECT_FALSE(corvasel_test::journalToRecover(dir / storage::kJournalName));
  storage::setLockWaitMs(storage::kDefaultLockWaitMs);
}

}  // namespace
