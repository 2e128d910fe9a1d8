// Claims on file sets: an entry program's shared claim keeps out the exclusive claim of a
// program that would replace the set, never another entry; a replacing program's claim makes
// an entry wait; the claims and the directory lock share a lock file without meeting; a killed
// holder's claim goes at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "storage/directory_lock.h"
#include "storage/file_set_claim.h"
#include "storage/transaction.h"
#include "tests/support/harness.h"

namespace {

using platform::Status;
using storage::FileSetClaim;

std::unique_ptr<FileSetClaim> exclusive(const std::string& dir,
                                        const std::vector<std::string>& names,
                                        std::string* held, Status* status) {
  return FileSetClaim::tryExclusive(dir, names, held, status);
}

TEST(FileSetClaim, EntryClaimsKeepOutReplacementsOfTheirSetOnly) {
  corvasel_test::TempDir dir;
  Status status;
  auto entry = FileSetClaim::holdShared(dir.path(), "SLTRX#1", &status);
  ASSERT_TRUE(entry) << status.message;
  auto second_entry = FileSetClaim::holdShared(dir.path(), "sltrx#1", &status);
  ASSERT_TRUE(second_entry) << "two entries of one set share it: " << status.message;

  struct Case {
    std::vector<std::string> names;
    bool refused;
    std::string held;
  };
  const Case cases[] = {
      {{"SLTRX#1"}, true, "SLTRX#1"},
      {{"Sltrx#1"}, true, "Sltrx#1"},  // names are told apart without regard to case
      {{"SLTRX#2"}, false, ""},
      {{"p1#1", "SLTRX#3", "SLTRX#1"}, true, "SLTRX#1"},
      {{"p1#1", "SLTRX#3"}, false, ""},
      {{}, false, ""},
  };
  for (const Case& c : cases) {
    std::string held = "?";
    auto claim = exclusive(dir.path(), c.names, &held, &status);
    SCOPED_TRACE(c.names.empty() ? "(none)" : c.names.back());
    EXPECT_EQ(claim == nullptr, c.refused);
    EXPECT_EQ(storage::isClaimed(status), c.refused) << status.message;
    EXPECT_EQ(held, c.held);
  }
  // A refused try took nothing: the sets it got before the refusal are free again.
  std::string held;
  EXPECT_TRUE(exclusive(dir.path(), {"p1#1"}, &held, &status)) << status.message;

  entry.reset();
  EXPECT_FALSE(exclusive(dir.path(), {"SLTRX#1"}, &held, &status)) << "one entry is left";
  second_entry.reset();
  EXPECT_TRUE(exclusive(dir.path(), {"SLTRX#1"}, &held, &status)) << status.message;
}

TEST(FileSetClaim, AReplacementKeepsOutEntriesAndOtherReplacementsUntilItEnds) {
  corvasel_test::TempDir dir;
  Status status;
  std::string held;
  auto posting = exclusive(dir.path(), {"SLTRX#4"}, &held, &status);
  ASSERT_TRUE(posting) << status.message;
  EXPECT_FALSE(exclusive(dir.path(), {"SLTRX#4"}, &held, &status));
  EXPECT_TRUE(storage::isClaimed(status));

  // An entry waits for the posting, as for the directory lock, and gives up after the wait.
  const int old_wait = storage::lockWaitMs();
  storage::setLockWaitMs(60);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(FileSetClaim::holdShared(dir.path(), "SLTRX#4", &status));
  EXPECT_TRUE(storage::isDirectoryBusy(status)) << status.message;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));

  storage::setLockWaitMs(5000);
  std::thread ends([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    posting.reset();
  });
  start = std::chrono::steady_clock::now();
  auto entry = FileSetClaim::holdShared(dir.path(), "SLTRX#4", &status);
  const auto waited = std::chrono::steady_clock::now() - start;
  ends.join();
  storage::setLockWaitMs(old_wait);
  EXPECT_TRUE(entry) << status.message;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(waited, std::chrono::milliseconds(3000));
}

TEST(FileSetClaim, ClaimsAndTheDirectoryLockDoNotMeet) {
  corvasel_test::TempDir dir;
  std::set<uint64_t> bytes;
  for (const char* name : {"SLTRX#1", "SLTRX#2", "SLTRX#3", "SLTRX#4", "SLTRX#5", "p1#1", "p1#2"}) {
    const uint64_t byte = storage::claimByte(name);
    EXPECT_GE(byte, storage::kClaimBase) << name;
    EXPECT_LT(byte, storage::kClaimBase + storage::kClaimSpan) << name;
    bytes.insert(byte);
  }
  EXPECT_EQ(bytes.size(), 7u);

  Status status;
  auto data = storage::DataDirectory::open(dir.path(), &status);
  ASSERT_TRUE(data) << status.message;
  auto entry = FileSetClaim::holdShared(dir.path(), "SLTRX#1", &status);
  ASSERT_TRUE(entry);
  std::string held;
  auto posting = exclusive(dir.path(), {"SLTRX#2"}, &held, &status);
  ASSERT_TRUE(posting);
  // Units of work come and go beside both claims; the claims stay as they were.
  storage::setLockWaitMs(100);
  for (int unit = 0; unit < 3; ++unit) {
    ASSERT_TRUE(data->begin()) << unit;
    auto file = data->openFile("x.dat", platform::OpenMode::kCreate, &status);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->writeAt(0, "abc", 3));
    file.reset();
    ASSERT_TRUE(data->commit());
    // And while a unit is open, claims are still taken and refused as before.
    ASSERT_TRUE(data->begin());
    EXPECT_FALSE(exclusive(dir.path(), {"SLTRX#1"}, &held, &status));
    EXPECT_TRUE(FileSetClaim::holdShared(dir.path(), "SLTRX#3", &status));
    ASSERT_TRUE(data->commit());
  }
  EXPECT_FALSE(exclusive(dir.path(), {"SLTRX#2"}, &held, &status));
  storage::setLockWaitMs(storage::kDefaultLockWaitMs);
}

TEST(FileSetClaim, AKilledHolderLeavesNoClaim) {
  corvasel_test::TempDir dir;
  const std::string ready = dir / "ready";
  const pid_t child = fork();
  if (child == 0) {
    Status status;
    auto claim = FileSetClaim::holdShared(dir.path(), "p77#3", &status);
    corvasel_test::writeFile(ready, claim ? "held" : "failed");
    for (;;) pause();
  }
  ASSERT_GT(child, 0);
  while (!corvasel_test::fileExists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(corvasel_test::readFile(ready), "held");
  Status status;
  std::string held;
  EXPECT_FALSE(exclusive(dir.path(), {"P77#3"}, &held, &status));
  EXPECT_EQ(held, "P77#3");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(exclusive(dir.path(), {"P77#3"}, &held, &status)) << status.message;
}

}  // namespace
