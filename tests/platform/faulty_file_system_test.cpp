// The fault-injecting file system the storage tests rely on.
#include "tests/support/faulty_file_system.h"

#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace {

using corvasel_test::FaultyFileSystem;
using platform::OpenMode;
using platform::Status;

// Checks that a wrapper around the real file system fails chosen writes and syncs, and that
// writeFileAtomic() leaves the old file whole when that happens. Files opened through the wrapper
// share its counters, so a fault can strike in whichever file makes the fatal write. Faults stay
// armed until their count is reached or reset() is called. The last test makes the wrapper the
// global file system and has to put the default back.
class FaultyFileSystemTest : public ::testing::Test {
 protected:
  std::unique_ptr<platform::File> open(const std::string& name) {
    Status status;
    auto file = faulty_.open(dir_ / name, OpenMode::kCreate, &status);
    EXPECT_TRUE(file) << status.message;
    return file;
  }
  std::string contents(const std::string& name) { return corvasel_test::readFile(dir_ / name); }

  corvasel_test::TempDir dir_;
  FaultyFileSystem faulty_{platform::realFileSystem()};
};

TEST_F(FaultyFileSystemTest, FailsTheNthWriteOverAllFiles) {
  faulty_.failWriteNumber(3);
  auto a = open("a");
  auto b = open("b");
  EXPECT_TRUE(a->writeAt(0, "1", 1).ok);
  EXPECT_TRUE(b->writeAt(0, "2", 1).ok);
  const Status third = a->writeAt(1, "3", 1);
  EXPECT_FALSE(third.ok);
  EXPECT_EQ(third.code, EIO);
  EXPECT_TRUE(b->writeAt(1, "4", 1).ok);  // only the third one
  EXPECT_EQ(contents("a"), "1");
  EXPECT_EQ(contents("b"), "24");
  // The failed write is counted too: two on each file make four.
  EXPECT_EQ(faulty_.writes(), 4u);
}

TEST_F(FaultyFileSystemTest, FullDiskWritesWhatFitsThenFailsWithNoSpace) {
  faulty_.failAfterBytes(5);
  auto a = open("a");
  EXPECT_TRUE(a->writeAt(0, "abc", 3).ok);
  // Three of the five bytes are used, so "de" is still written before the error, and it stays in
  // the file.
  const Status full = a->writeAt(3, "defg", 4);
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.code, ENOSPC);
  EXPECT_EQ(full.message, "No space left on device");
  // The limit counts bytes written, not file size: overwriting an existing byte fails as well.
  EXPECT_EQ(a->writeAt(0, "x", 1).code, ENOSPC);
  EXPECT_EQ(contents("a"), "abcde");
  EXPECT_EQ(faulty_.bytesWritten(), 5u);
}

TEST_F(FaultyFileSystemTest, FailsSyncsUntilTurnedOff) {
  auto a = open("a");
  faulty_.failSyncs(true);
  EXPECT_EQ(a->sync().code, EIO);
  EXPECT_EQ(faulty_.syncDir(dir_.path()).code, EIO);
  faulty_.reset();
  EXPECT_TRUE(a->sync().ok);
  EXPECT_TRUE(faulty_.syncDir(dir_.path()).ok);
}

TEST_F(FaultyFileSystemTest, AtomicWriteThatFailsLeavesTheOldFileAndNoTemporary) {
  corvasel_test::writeFile(dir_ / "titles.nfo", "old titles");
  platform::setFileSystem(&faulty_);
  struct Fault {
    const char* what;
    void (*arm)(FaultyFileSystem&);
  };
  const Fault faults[] = {
      {"write", [](FaultyFileSystem& f) { f.failWriteNumber(1); }},
      {"full disk", [](FaultyFileSystem& f) { f.failAfterBytes(3); }},
      {"sync", [](FaultyFileSystem& f) { f.failSyncs(true); }},
  };
  for (const Fault& fault : faults) {
    // Clears the fault of the round before, so that a round meets its own fault alone.
    faulty_.reset();
    fault.arm(faulty_);
    EXPECT_FALSE(platform::writeFileAtomic(dir_ / "titles.nfo", "new titles").ok) << fault.what;
    EXPECT_EQ(contents("titles.nfo"), "old titles") << fault.what;
    EXPECT_EQ(platform::realFileSystem().list(dir_.path(), "*.*").size(), 1u) << fault.what;
  }
  // faulty_ ends with the fixture, so the global pointer must not outlive this test.
  platform::setFileSystem(nullptr);
  EXPECT_EQ(&platform::fileSystem(), &platform::realFileSystem());
}

}  // namespace
