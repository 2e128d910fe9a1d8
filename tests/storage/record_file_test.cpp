#include "storage/record_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/faulty_file_system.h"
#include "storage/little_endian.h"
#include "tests/storage/storage_fixture.h"

namespace {

using platform::OpenMode;
using platform::Status;
using storage::RecordFile;
using storage_test::openReal;

class RecordFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<RecordFile> create(uint32_t length) {
    Status status;
    auto records = RecordFile::create(openReal(path_, OpenMode::kTruncate), "test.dat", length,
                                      nullptr, &status);
    EXPECT_TRUE(records) << status.message;
    return records;
  }
  std::unique_ptr<RecordFile> open(uint32_t length, Status* status,
                                   const uint64_t* generation = nullptr) {
    return RecordFile::open(openReal(path_, OpenMode::kReadWrite), "test.dat", length, generation,
                            status);
  }
  std::string bytes() { return corvasel_test::readFile(path_); }
  static std::string record(char fill, uint32_t length) { return std::string(length, fill); }
  uint32_t add(RecordFile& records, const std::string& data) {
    uint32_t n = 0;
    Status status = records.add(data.data(), &n);
    EXPECT_TRUE(status) << status.message;
    return n;
  }

  corvasel_test::TempDir dir_;
  std::string path_ = dir_ / "test.dat";
};

TEST_F(RecordFileTest, RecordsSitAfterTheTenByteHeader) {
  auto records = create(74);
  EXPECT_EQ(add(*records, record('a', 74)), 1u);
  EXPECT_EQ(add(*records, record('b', 74)), 2u);
  const std::string file = bytes();
  ASSERT_EQ(file.size(), 10u + 2 * 74);
  EXPECT_EQ(file.substr(0, 4), std::string("CR\x4a\0", 4));  // magic, length 74
  EXPECT_EQ(storage::getU32(reinterpret_cast<const uint8_t*>(file.data()) + 4), 3u);
  EXPECT_EQ(file.substr(84, 74), record('b', 74));  // record 2 at byte 84
  EXPECT_EQ(file.substr(10, 74), record('a', 74));
}

TEST_F(RecordFileTest, ReadWriteDeleteAndReopen) {
  {
    auto records = create(8);
    add(*records, "11111111");
    add(*records, "22222222");
    add(*records, "33333333");
    ASSERT_TRUE(records->write(2, "2-------"));
    ASSERT_TRUE(records->remove(1));
  }
  Status status;
  auto records = open(0, &status);  // length 0: the header tells
  ASSERT_TRUE(records) << status.message;
  EXPECT_EQ(records->recordLength(), 8u);
  uint32_t count = 0;
  ASSERT_TRUE(records->recordCount(&count));
  EXPECT_EQ(count, 3u);
  char buffer[8];
  ASSERT_TRUE(records->read(1, buffer));
  EXPECT_TRUE(storage::isDeletedRecord(buffer));
  EXPECT_EQ(std::string(buffer + 2, 6), "111111");  // only the mark changes
  ASSERT_TRUE(records->read(2, buffer));
  EXPECT_EQ(std::string(buffer, 8), "2-------");
  EXPECT_FALSE(storage::isDeletedRecord(buffer));
  // add appends; a deleted record keeps its number
  EXPECT_EQ(add(*records, "44444444"), 4u);
}

TEST_F(RecordFileTest, RecordNumbersOutsideTheFileAreErrors) {
  auto records = create(8);
  add(*records, "11111111");
  char buffer[8];
  for (uint32_t n : {0u, 2u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    Status status = records->read(n, buffer);
    EXPECT_FALSE(status);
    EXPECT_NE(status.message.find("test.dat: there is no record"), std::string::npos);
    EXPECT_FALSE(records->write(n, buffer));
    EXPECT_FALSE(records->remove(n));
  }
  EXPECT_EQ(bytes().size(), 18u);  // nothing written past the end
}

TEST_F(RecordFileTest, FileFromTheOldMachineOpensByItsSize) {
  // A header of zeros except bytes 4-7, which even disagree with the size.
  std::string old(10, '\0');
  old[4] = 9;
  old += record('x', 20) + record('y', 20);
  corvasel_test::writeFile(path_, old);
  Status status;
  EXPECT_FALSE(open(0, &status));  // its length is unknown
  EXPECT_NE(status.message.find("record length is unknown"), std::string::npos);
  auto records = open(20, &status);
  ASSERT_TRUE(records) << status.message;
  uint32_t count = 0;
  ASSERT_TRUE(records->recordCount(&count));
  EXPECT_EQ(count, 2u);  // the size decides
  char buffer[20];
  ASSERT_TRUE(records->read(2, buffer));
  EXPECT_EQ(std::string(buffer, 20), record('y', 20));
  EXPECT_FALSE(records->read(3, buffer));
  // The first add writes a header of ours, and the file opens with length 0 afterwards.
  EXPECT_EQ(add(*records, record('z', 20)), 3u);
  records.reset();
  records = open(0, &status);
  ASSERT_TRUE(records) << status.message;
  ASSERT_TRUE(records->recordCount(&count));
  EXPECT_EQ(count, 3u);
}

TEST_F(RecordFileTest, BadFilesAreRefusedWithAMessage) {
  auto ours = [](uint16_t length, uint32_t next) {
    std::string header(10, '\0');
    header[0] = 'C';
    header[1] = 'R';
    storage::putU16(reinterpret_cast<uint8_t*>(header.data()) + 2, length);
    storage::putU32(reinterpret_cast<uint8_t*>(header.data()) + 4, next);
    return header;
  };
  struct Case {
    const char* name;
    std::string contents;
    uint32_t length;
    const char* message;
  };
  const Case cases[] = {
      {"too short", "CR\x08", 8, "too short"},
      {"size does not fit", std::string(10, '\0') + "12345", 8, "size does not fit"},
      {"ours, partial record", ours(8, 2) + "1234567890", 8, "size does not fit"},
      {"header claims more", ours(8, 5) + "12345678", 8, "counts 4 records but the file holds 1"},
      {"other length", ours(8, 1), 10, "record length 8 where 10"},
      {"length 1", ours(1, 1), 0, "not possible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    corvasel_test::writeFile(path_, c.contents);
    Status status;
    EXPECT_FALSE(open(c.length, &status));
    EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
    EXPECT_EQ(status.message.rfind("test.dat: ", 0), 0u) << status.message;
  }
}

TEST_F(RecordFileTest, InspectAndWriteHeaderServeTheRepair) {
  std::string old(10, '\0');
  old[4] = 1;  // says empty, holds three
  old += record('r', 3 * 16);
  corvasel_test::writeFile(path_, old);
  auto file = openReal(path_, OpenMode::kReadWrite);
  storage::RecordFileFacts facts;
  ASSERT_TRUE(RecordFile::inspect(*file, 16, &facts));
  EXPECT_FALSE(facts.ours);
  EXPECT_EQ(facts.header_records, 0u);
  EXPECT_TRUE(facts.size_fits);
  EXPECT_EQ(facts.records_by_size, 3u);
  ASSERT_TRUE(RecordFile::writeHeader(*file, 16, 3));
  ASSERT_TRUE(RecordFile::inspect(*file, 0, &facts));
  EXPECT_TRUE(facts.ours);
  EXPECT_EQ(facts.header_length, 16u);
  EXPECT_EQ(facts.header_records, 3u);
}

TEST_F(RecordFileTest, RollbackUnderneathIsSeenThroughTheGeneration) {
  uint64_t generation = 0;
  create(4);
  Status status;
  auto records = open(0, &status, &generation);
  ASSERT_TRUE(records);
  const std::string before = bytes();
  add(*records, "aaaa");
  add(*records, "bbbb");
  corvasel_test::writeFile(path_, before);  // what a rollback does to the bytes
  ++generation;
  uint32_t count = 9;
  ASSERT_TRUE(records->recordCount(&count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(add(*records, "cccc"), 1u);
}

TEST_F(RecordFileTest, FailedWriteIsReportedAndTheCountRereadFromTheFile) {
  corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
  Status status;
  auto records = RecordFile::create(faulty.open(path_, OpenMode::kTruncate, &status), "test.dat", 4,
                                    nullptr, &status);
  ASSERT_TRUE(records) << status.message;
  add(*records, "aaaa");
  faulty.reset();
  faulty.failWriteNumber(2);  // the record lands, its header does not
  uint32_t n = 7;
  status = records->add("bbbb", &n);
  EXPECT_FALSE(status);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(status.message.rfind("test.dat: ", 0), 0u) << status.message;
  uint32_t count = 0;
  ASSERT_TRUE(records->recordCount(&count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(add(*records, "cccc"), 2u);
  char buffer[4];
  ASSERT_TRUE(records->read(2, buffer));
  EXPECT_EQ(std::string(buffer, 4), "cccc");
}

// Records appended many at once land as adds one by one put them (the same bytes, the header
// counting them all); a failed write of them adds none, and the count is read again.
TEST_F(RecordFileTest, ManyAppendedAtOnceAreAsAddsOneByOne) {
  std::string one_by_one;
  {
    auto records = create(6);
    for (const char c : {'a', 'b', 'c', 'd'}) add(*records, record(c, 6));
    one_by_one = bytes();
  }
  auto records = create(6);
  add(*records, record('a', 6));
  const std::string three = record('b', 6) + record('c', 6) + record('d', 6);
  uint32_t first = 0;
  ASSERT_TRUE(records->addMany(three.data(), 3, &first));
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(bytes(), one_by_one);
  ASSERT_TRUE(records->addMany(three.data(), 0, &first));  // nothing: no change
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(bytes(), one_by_one);

  corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
  Status status;
  auto failing = RecordFile::open(faulty.open(path_, OpenMode::kReadWrite, &status), "test.dat",
                                  6, nullptr, &status);
  ASSERT_TRUE(failing) << status.message;
  faulty.reset();
  faulty.failWriteNumber(2);  // the records land, the header does not
  status = failing->addMany(three.data(), 3, &first);
  EXPECT_FALSE(status);
  EXPECT_EQ(first, 0u);
  uint32_t count = 0;
  ASSERT_TRUE(failing->recordCount(&count));
  EXPECT_EQ(count, 4u);
}

}  // namespace
