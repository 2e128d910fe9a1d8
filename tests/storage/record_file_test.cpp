#include "storage/record_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/little_endian.h"
#include "tests/storage/storage_fixture.h"
#include "tests/support/faulty_file_system.h"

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

// Forwards to a File and keeps the byte ranges written.
class WriteLog : public platform::File {
 public:
  explicit WriteLog(std::unique_ptr<platform::File> inner) : inner_(std::move(inner)) {}
  Status readAt(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    return inner_->readAt(offset, buffer, n, got);
  }
  Status writeAt(uint64_t offset, const void* data, size_t n) override {
    writes->emplace_back(offset, n);
    return inner_->writeAt(offset, data, n);
  }
  Status size(uint64_t* bytes) override { return inner_->size(bytes); }
  Status truncate(uint64_t bytes) override { return inner_->truncate(bytes); }
  Status sync() override { return inner_->sync(); }
  std::shared_ptr<std::vector<std::pair<uint64_t, size_t>>> writes =
      std::make_shared<std::vector<std::pair<uint64_t, size_t>>>();

 private:
  std::unique_ptr<platform::File> inner_;
};

// Records changed together (changeNumbered) land as writes one by one would put them, through
// whole pages of 4096 bytes that hold a changed record, and no other page: neighbours, a record
// across a page boundary, records a page apart, far apart, the last ones (the file ends inside a
// page). Numbers out of order or outside the file are refused before anything is written; a
// change that fails stops there, its run unwritten.
TEST_F(RecordFileTest, RecordsChangedTogetherGoThroughTheirOwnPagesAlone) {
  constexpr uint32_t kLength = 228, kRecords = 3000, kPage = 4096;
  {
    auto records = create(kLength);
    for (uint32_t n = 1; n <= kRecords; ++n) {
      add(*records, record(static_cast<char>('a' + n % 26), kLength));
    }
  }
  const std::string before = bytes();
  auto offsetOf = [](uint32_t n) { return storage::kRecordHeaderSize + uint64_t{n - 1} * kLength; };
  // 18 lies across pages 0 and 1; 40 and 41 on page 2, 60 on page 3, 92 on page 5; 3000 ends
  // the file.
  const std::vector<uint32_t> numbers = {1, 2, 18, 40, 41, 60, 92, 1500, 2999, 3000};
  auto changed = [&](uint32_t n) { return record('A', kLength - 4) + std::to_string(1000 + n); };
  auto log = std::make_unique<WriteLog>(openReal(path_, OpenMode::kReadWrite));
  auto writes = log->writes;
  Status status;
  auto records = RecordFile::open(std::move(log), "test.dat", kLength, nullptr, &status);
  ASSERT_TRUE(records) << status.message;

  auto change = [&](uint32_t n, uint8_t* bytes) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), kLength),
              before.substr(offsetOf(n), kLength));
    const std::string now = changed(n);
    std::copy(now.begin(), now.end(), bytes);
    return Status::Ok();
  };
  // Refused before anything is written.
  for (const std::vector<uint32_t>& refused :
       {std::vector<uint32_t>{5, 3}, {7, 7}, {2999, 3001}, {0, 4}}) {
    EXPECT_FALSE(records->changeNumbered(refused, change));
  }
  EXPECT_TRUE(writes->empty());
  EXPECT_EQ(bytes(), before);
  // A failing change: the runs before it are written, its own is not.
  const Status refusal = Status::Error("no");
  uint32_t asked = 0;
  status = records->changeNumbered({1, 1500, 3000}, [&](uint32_t n, uint8_t* bytes) {
    ++asked;
    return n == 1500 ? refusal : change(n, bytes);
  });
  EXPECT_EQ(status.message, "no");
  EXPECT_EQ(asked, 2u);
  ASSERT_EQ(writes->size(), 1u);
  EXPECT_EQ((*writes)[0], std::make_pair(uint64_t{0}, size_t{kPage}));
  corvasel_test::writeFile(path_, before);
  writes->clear();

  ASSERT_TRUE(status = records->changeNumbered(numbers, change)) << status.message;
  std::string expected = before;
  std::set<uint64_t> wanted_pages;
  for (const uint32_t n : numbers) {
    expected.replace(offsetOf(n), kLength, changed(n));
    for (uint64_t p = offsetOf(n) / kPage; p <= (offsetOf(n) + kLength - 1) / kPage; ++p) {
      wanted_pages.insert(p);
    }
  }
  EXPECT_EQ(bytes(), expected);
  std::set<uint64_t> written_pages;
  for (const auto& [offset, n] : *writes) {
    EXPECT_EQ(offset % kPage, 0u) << offset;
    EXPECT_TRUE((offset + n) % kPage == 0 || offset + n == before.size()) << offset << " " << n;
    for (uint64_t p = offset / kPage; p * kPage < offset + n; ++p) {
      EXPECT_TRUE(written_pages.insert(p).second) << "page " << p << " written twice";
    }
  }
  EXPECT_EQ(written_pages, wanted_pages);
  EXPECT_LT(writes->size(), numbers.size());  // neighbouring pages in one write
}

}  // namespace
