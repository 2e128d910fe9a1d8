// Whole-file passes in blocks: every record in order once, changed records and only the span
// they cover written back in few large writes, a torn last record and the size left alone, and
// a failed write-back told apart from a failed read.
#include "storage/record_pass.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/faulty_file_system.h"
#include "tests/storage/storage_fixture.h"

namespace {

using platform::OpenMode;
using platform::Status;
using storage::RecordPass;
using storage_test::openReal;

constexpr uint32_t kLength = 228;

// Forwards to a File and counts the writes.
class WriteCounter : public platform::File {
 public:
  explicit WriteCounter(std::unique_ptr<platform::File> inner) : inner_(std::move(inner)) {}
  Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    return inner_->readAt(offset, buffer, n, got);
  }
  Status writeAt(uint64_t offset, const void* data, size_t n) override {
    ++writes;
    return inner_->writeAt(offset, data, n);
  }
  Status size(uint64_t* bytes) override { return inner_->size(bytes); }
  Status truncate(uint64_t bytes) override { return inner_->truncate(bytes); }
  Status sync() override { return inner_->sync(); }
  int writes = 0;

 private:
  std::unique_ptr<platform::File> inner_;
};

class RecordPassTest : public ::testing::Test {
 protected:
  // A header, `records` records (record n filled with the letter of n % 26) and a torn tail.
  void write(uint32_t records, const std::string& tail) {
    std::string bytes(storage::kRecordHeaderSize, 'H');
    for (uint32_t n = 1; n <= records; ++n) bytes += std::string(kLength, letter(n));
    corvasel_test::writeFile(path_, bytes + tail);
  }
  static char letter(uint32_t n) { return static_cast<char>('a' + n % 26); }
  corvasel_test::TempDir dir_;
  std::string path_ = dir_ / "pass.dat";
};

TEST_F(RecordPassTest, EveryRecordOnceInOrderAndOnlyTheChangedSpanWrittenBackInBlocks) {
  const uint32_t records = 12000;  // about 2.6 blocks
  write(records, "torn");
  std::string model = corvasel_test::readFile(path_);
  WriteCounter file(openReal(path_, OpenMode::kReadWrite));
  RecordPass pass(file, kLength);
  uint32_t expected = 1;
  while (pass.next()) {
    ASSERT_EQ(pass.number(), expected++);
    ASSERT_EQ(pass.record()[0], letter(pass.number()));
    // Records 2 to 11998, every third one: the first and the last two are not written.
    if (pass.number() >= 2 && pass.number() <= 11998 && pass.number() % 3 == 0) {
      pass.record()[5] = '#';
      model[storage::kRecordHeaderSize + (pass.number() - 1) * kLength + 5] = '#';
      pass.changed();
    }
  }
  ASSERT_TRUE(pass.status().ok) << pass.status().message;
  ASSERT_TRUE(pass.finish().ok);
  EXPECT_EQ(expected, records + 1) << "the torn tail is no record";
  EXPECT_EQ(corvasel_test::readFile(path_), model);
  EXPECT_EQ(file.writes, 3) << "one write a block";
}

TEST_F(RecordPassTest, APassThatChangesNothingOrAnEmptyFileWritesNothing) {
  for (uint32_t records : {0u, 1u, 4599u, 4600u}) {
    write(records, "");
    const std::string before = corvasel_test::readFile(path_);
    WriteCounter file(openReal(path_, OpenMode::kReadWrite));
    RecordPass pass(file, kLength);
    uint32_t seen = 0;
    while (pass.next()) ++seen;
    EXPECT_TRUE(pass.finish().ok);
    EXPECT_EQ(seen, records);
    EXPECT_EQ(file.writes, 0);
    EXPECT_EQ(corvasel_test::readFile(path_), before);
  }
}

TEST_F(RecordPassTest, AFailedWriteBackEndsThePassAndSaysSo) {
  write(10000, "");
  corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
  Status status;
  auto file = faulty.open(path_, OpenMode::kReadWrite, &status);
  faulty.failWriteNumber(1);
  RecordPass pass(*file, kLength);
  uint32_t seen = 0;
  while (pass.next()) {
    ++seen;
    pass.changed();
  }
  EXPECT_FALSE(pass.status().ok);
  EXPECT_TRUE(pass.writeFailed());
  EXPECT_LT(seen, 10000u) << "the pass stops at the block that could not be written";
  EXPECT_FALSE(pass.finish().ok);
}

}  // namespace
