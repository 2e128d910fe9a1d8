// The external sort engine against a plain sort: many record counts, key layouts and buffer sizes
// (in memory, one merge, two-way passes), the buffer search, the record limit, and the work files
// (made only when needed, stale ones reused, gone after the last record, on every failure and
// when the sort is dropped early).
#include "storage/external_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/faulty_file_system.h"
#include "tests/support/harness.h"

namespace storage {
namespace {

using Record = std::vector<uint8_t>;

SortDescription describe(uint16_t length, std::vector<SortKey> keys) {
  SortDescription d;
  d.record_length = length;
  std::copy(keys.begin(), keys.end(), d.keys.begin());
  return d;
}

// Records of `length` bytes whose bytes are drawn from a few values, the high ones included, so
// keys repeat and signed comparison matters. No record starts with 7Fh.
std::vector<Record> randomRecords(int count, size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  const uint8_t values[] = {0x00, 0x01, '0', '5', 'A', 'z', 0x7E, 0x80, 0xC3, 0xFF};
  std::vector<Record> records(count, Record(length));
  for (Record& r : records) {
    for (uint8_t& b : r) b = values[random() % std::size(values)];
  }
  return records;
}

// An allocator that refuses buffers above `largest` bytes, and notes every request.
ExternalSort::Allocator atMost(size_t largest, std::vector<size_t>* asked = nullptr) {
  return [largest, asked](size_t bytes) -> std::unique_ptr<uint8_t[]> {
    if (asked) asked->push_back(bytes);
    if (bytes > largest) return nullptr;
    return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]);
  };
}

bool workFilesLeft(const corvasel_test::TempDir& dir) {
  return std::filesystem::exists(dir / kSortWorkFile1) ||
         std::filesystem::exists(dir / kSortWorkFile2);
}

struct Sorted {
  std::vector<Record> out;
  int runs = 0;
  int passes = 0;
  int per_buffer = 0;
};

// Sorts `records` through the engine in `dir` and takes every record back; fails the test on any
// failure.
Sorted sortAll(const SortDescription& d, const std::vector<Record>& records,
               const corvasel_test::TempDir& dir, ExternalSort::Allocator allocator = {}) {
  SortStatus status;
  std::unique_ptr<ExternalSort> sort = ExternalSort::start(d, dir.path(), &status, allocator);
  Sorted result;
  if (!sort) {
    ADD_FAILURE() << status.message;
    return result;
  }
  for (const Record& r : records) {
    status = sort->add(r.data());
    if (!status) {
      ADD_FAILURE() << status.message;
      return result;
    }
  }
  status = sort->finish();
  EXPECT_TRUE(status) << status.message;
  result.runs = sort->runs();
  result.passes = sort->mergePasses();
  result.per_buffer = sort->recordsPerBuffer();
  for (;;) {
    const uint8_t* record = nullptr;
    status = sort->next(&record);
    EXPECT_TRUE(status) << status.message;
    if (!status || record == nullptr) break;
    result.out.emplace_back(record, record + d.record_length);
  }
  return result;
}

// The engine's output is the input rearranged, in key order.
void expectSortedPermutation(const SortDescription& d, std::vector<Record> in,
                             const std::vector<Record>& out, const std::string& label) {
  ASSERT_EQ(out.size(), in.size()) << label;
  for (size_t i = 1; i < out.size(); ++i) {
    ASSERT_LE(compareSortRecords(d, out[i - 1].data(), out[i].data()), 0)
        << label << " at record " << i;
  }
  std::vector<Record> sorted_out = out;
  std::sort(in.begin(), in.end());
  std::sort(sorted_out.begin(), sorted_out.end());
  EXPECT_TRUE(in == sorted_out) << label << ": records lost or changed";
}

TEST(SortComparison, SignedBytesKeysInOrderDescendingAndTheSentinel) {
  // Records of 4 bytes; a and b differ where the cases put it.
  struct Case {
    const char* what;
    std::vector<SortKey> keys;
    Record a, b;
    int sign;  // of compare(a, b)
  };
  const Case cases[] = {
      {"ascending", {{1, 4, 'A'}}, {'1', 'A', 0, 0}, {'1', 'B', 0, 0}, -1},
      {"high bytes are negative", {{1, 4, 'A'}}, {'1', 0x80, 0, 0}, {'1', 0x01, 0, 0}, -1},
      {"descending", {{2, 1, 'Z'}}, {'1', 'A', 0, 0}, {'1', 'B', 0, 0}, 1},
      {"descending, lower case z", {{2, 1, 'z'}}, {'1', 'A', 0, 0}, {'1', 'B', 0, 0}, 1},
      {"the first key decides", {{3, 1, 'A'}, {2, 1, 'A'}}, {'1', 'B', 1, 0}, {'1', 'A', 2, 0}, -1},
      {"the second key on a tie",
       {{3, 1, 'A'}, {2, 1, 'Z'}},
       {'1', 'B', 1, 0},
       {'1', 'A', 1, 0},
       -1},
      {"bytes outside the keys", {{1, 2, 'A'}}, {'1', 'A', 9, 9}, {'1', 'A', 0, 0}, 0},
      {"a key of length 0 takes no part",
       {{4, 0, 'A'}, {1, 1, 'A'}},
       {'1', 0, 0, 5},
       {'1', 0, 0, 1},
       0},
      {"sentinel above records", {{2, 1, 'Z'}}, {0x7F, 0, 0, 0}, {'9', 'Z', 0, 0}, 1},
      {"sentinel, keys not looked at", {{2, 1, 'A'}}, {'1', 'Z', 0, 0}, {0x7F, 'A', 0, 0}, -1},
      {"sentinel against sentinel", {{2, 1, 'A'}}, {0x7F, 'Z', 0, 0}, {0x7F, 'A', 0, 0}, 0},
  };
  for (const Case& c : cases) {
    const SortDescription d = describe(4, c.keys);
    const int result = compareSortRecords(d, c.a.data(), c.b.data());
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.what;
    const int reverse = compareSortRecords(d, c.b.data(), c.a.data());
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << c.what << " (reversed)";
  }
}

// Keys longer than eight bytes are compared eight at a time up to the first difference: wherever
// in the key it lies, the byte there decides as a signed value, and bytes after it play no part.
TEST(SortComparison, LongKeysDecideAtTheirFirstDifferentByteWhereverItLies) {
  const SortDescription ascending = describe(20, {{2, 17, 'A'}});
  const SortDescription descending_key = describe(20, {{2, 17, 'Z'}});
  for (size_t at = 1; at <= 17; ++at) {
    Record a(20, 'S'), b(20, 'S');
    a[at] = 0x80;  // -128: below every other byte
    b[at] = 0x01;
    for (size_t later = at + 1; later < 20; ++later) a[later] = 0x7E;  // cannot decide
    b[0] = 0x00;  // outside the key
    EXPECT_EQ(compareSortRecords(ascending, a.data(), b.data()), -129) << "byte " << at;
    EXPECT_EQ(compareSortRecords(ascending, b.data(), a.data()), 129) << "byte " << at;
    EXPECT_EQ(compareSortRecords(descending_key, a.data(), b.data()), 129) << "byte " << at;
    b[at] = 0x80;
    const int same_up_to_later = compareSortRecords(ascending, a.data(), b.data());
    EXPECT_EQ(same_up_to_later, at < 17 ? 0x7E - 'S' : 0) << "byte " << at;
  }
  Record a(20, 'S'), b(20, 'S');
  a[0] = 1;
  a[19] = 2;  // both outside the key
  EXPECT_EQ(compareSortRecords(ascending, a.data(), b.data()), 0);
}

TEST(ExternalSort, SortsLikeAPlainSortOverCountsLayoutsAndBuffers) {
  struct Layout {
    const char* what;
    uint16_t length;
    std::vector<SortKey> keys;
  };
  const Layout layouts[] = {
      {"order line by stock number", 83, {{9, 12, 'A'}}},
      {"descending key", 83, {{9, 12, 'Z'}}},
      {"three keys, mixed orders", 40, {{5, 2, 'A'}, {1, 1, 'z'}, {30, 11, 'A'}}},
      {"whole record", 9, {{1, 9, 'A'}}},
      {"five keys", 228, {{1, 1, 'Z'}, {100, 3, 'A'}, {0, 0, 'A'}, {228, 1, 'z'}, {2, 6, 'A'}}},
      {"one-byte records", 1, {{1, 1, 'Z'}}},
  };
  const int counts[] = {0, 1, 2, 3, 117, 118, 119, 587, 588, 589, 1176, 1177, 3001};
  const size_t buffers[] = {kSortFirstBufferSize, kSortSmallestBufferSize};
  uint32_t seed = 1;
  for (const Layout& layout : layouts) {
    const SortDescription d = describe(layout.length, layout.keys);
    for (int count : counts) {
      for (size_t buffer : buffers) {
        const std::string label = std::string(layout.what) + ", " + std::to_string(count) +
                                  " records, buffer " + std::to_string(buffer);
        const std::vector<Record> in = randomRecords(count, layout.length, seed++);
        corvasel_test::TempDir dir;
        const Sorted sorted = sortAll(d, in, dir, atMost(buffer));
        expectSortedPermutation(d, in, sorted.out, label);
        if (sorted.passes == 0) {
          EXPECT_EQ(sorted.runs, (count + sorted.per_buffer - 1) / sorted.per_buffer) << label;
        }
        EXPECT_FALSE(workFilesLeft(dir)) << label;
      }
    }
  }
}

// Equal keys from different runs of the final merge: the head of the last run comes out first.
// Each run holds each key once (so the order inside a run plays no part), its run number in a
// byte outside the key; the windows are refilled many times on the way.
TEST(ExternalSort, AmongEqualHeadsOfTheMergeTheLastRunComesOutFirst) {
  const SortDescription d = describe(83, {{9, 12, 'A'}});
  constexpr int kRuns = 7, kPerRun = 588;  // 83-byte records: 588 a buffer
  std::mt19937 random(7);
  std::vector<Record> in;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<int> keys(kPerRun);
    for (int k = 0; k < kPerRun; ++k) keys[k] = k;
    std::shuffle(keys.begin(), keys.end(), random);
    for (int k : keys) {
      Record r(83, ' ');
      r[0] = static_cast<uint8_t>('0' + run);
      const std::string key = "K" + std::to_string(10000 + k);
      std::copy(key.begin(), key.end(), r.begin() + 8);
      in.push_back(r);
    }
  }
  corvasel_test::TempDir dir;
  const Sorted sorted = sortAll(d, in, dir);
  ASSERT_EQ(sorted.runs, kRuns);
  ASSERT_EQ(sorted.passes, 0);
  ASSERT_EQ(sorted.out.size(), in.size());
  for (size_t i = 0; i < sorted.out.size(); ++i) {
    const int key = static_cast<int>(i) / kRuns, run = kRuns - 1 - static_cast<int>(i) % kRuns;
    const Record& r = sorted.out[i];
    ASSERT_EQ(std::string(r.begin() + 8, r.begin() + 14), "K" + std::to_string(10000 + key))
        << "record " << i;
    ASSERT_EQ(r[0], '0' + run) << "record " << i;
  }
}

TEST(ExternalSort, TwoWayPassesWhenTheWindowsWouldHoldFewerThanTwoRecords) {
  struct Case {
    uint16_t length;
    int count;
    size_t buffer;
    int runs_made;  // runs written before any pass
    int passes;
  };
  // n = size / (length + 2); w = ((size - 6 r) / r) / length.
  const Case cases[] = {
      {83, 588 * 20, kSortFirstBufferSize, 20, 0},   // w = 30: one merge
      {83, 7000, kSortSmallestBufferSize, 60, 1},    // n = 118; 60 runs: w = 1, 30 runs: w = 3
      {1000, 3000, kSortFirstBufferSize, 62, 2},     // n = 49; w = 0, then 1, then 3 with 16 runs
      {1000, 49 * 63, kSortFirstBufferSize, 63, 2},  // odd runs: the last one is copied alone
      {228, 32767, kSortFirstBufferSize, 151, 1},    // n = 217; 151 runs: w = 1, 76 runs: w = 2
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.count) + " records of " + std::to_string(c.length);
    const SortDescription d = describe(c.length, {{1, 3, 'A'}, {c.length, 1, 'Z'}});
    const std::vector<Record> in = randomRecords(c.count, c.length, c.count);
    corvasel_test::TempDir dir;
    const Sorted sorted = sortAll(d, in, dir, atMost(c.buffer));
    expectSortedPermutation(d, in, sorted.out, label);
    EXPECT_EQ(sorted.passes, c.passes) << label;
    int runs = c.runs_made;
    for (int p = 0; p < c.passes; ++p) runs = (runs + 1) / 2;
    EXPECT_EQ(sorted.runs, runs) << label;
    EXPECT_FALSE(workFilesLeft(dir)) << label;
  }
}

// Order lines of 83 bytes, keyed as the order printout sorts them.
const SortDescription kOrderLines = describe(83, {{9, 12, 'A'}});

TEST(ExternalSort, TheBufferSearchStartsAt50000BytesAndGivesUpAfter10064) {
  std::vector<size_t> asked;
  SortStatus status;
  corvasel_test::TempDir dir;
  std::unique_ptr<ExternalSort> sort =
      ExternalSort::start(kOrderLines, dir.path(), &status, atMost(0, &asked));
  EXPECT_EQ(sort, nullptr);
  EXPECT_EQ(status.fault, SortFault::kNoBuffer);
  ASSERT_EQ(asked.size(), 40u);
  for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], 50000 - 1024 * i);
  EXPECT_EQ(asked.back(), 10064u);

  asked.clear();
  sort = ExternalSort::start(kOrderLines, dir.path(), &status, atMost(30000, &asked));
  ASSERT_NE(sort, nullptr);
  EXPECT_EQ(sort->bufferSize(), 29520u);  // 50000 - 20 x 1024
  EXPECT_EQ(asked.size(), 21u);
  EXPECT_EQ(sort->recordsPerBuffer(), 29520 / 85);

  sort = ExternalSort::start(kOrderLines, dir.path(), &status);
  ASSERT_NE(sort, nullptr);
  EXPECT_EQ(sort->bufferSize(), 50000u);
  EXPECT_EQ(sort->recordsPerBuffer(), 588);
}

TEST(ExternalSort, RefusesKeysOutsideTheRecordAndRecordsTooLongToMerge) {
  const SortDescription bad[] = {
      describe(83, {{0, 1, 'A'}}),     // positions count from 1
      describe(83, {{80, 5, 'A'}}),    // past the end
      describe(0, {}),                 // no record
      describe(25000, {{1, 1, 'A'}}),  // one record a buffer
  };
  for (const SortDescription& d : bad) {
    SortStatus status;
    corvasel_test::TempDir dir;
    EXPECT_EQ(ExternalSort::start(d, dir.path(), &status), nullptr);
    EXPECT_EQ(status.fault, SortFault::kBadDescription) << status.message;
  }
  SortStatus status;
  corvasel_test::TempDir dir;
  EXPECT_NE(ExternalSort::start(describe(83, {{72, 12, 'A'}}), dir.path(), &status), nullptr);
}

// Starts an order-line sort in `dir` and adds `count` random records.
std::unique_ptr<ExternalSort> filled(const corvasel_test::TempDir& dir, int count,
                                     SortStatus* status) {
  std::unique_ptr<ExternalSort> sort = ExternalSort::start(kOrderLines, dir.path(), status);
  if (!sort) return nullptr;
  for (const Record& r : randomRecords(count, 83, 7)) {
    *status = sort->add(r.data());
    if (!*status) break;
  }
  return sort;
}

TEST(ExternalSort, AWorkFileOnlyPast588OrderLinesAndNoneAfterTheLastRecord) {
  for (int count : {588, 589, 1176, 1177}) {
    corvasel_test::TempDir dir;
    SortStatus status;
    std::unique_ptr<ExternalSort> sort = filled(dir, count, &status);
    ASSERT_TRUE(status) << status.message;
    ASSERT_TRUE(sort->finish());
    EXPECT_EQ(std::filesystem::exists(dir / kSortWorkFile1), count > 588) << count;
    EXPECT_FALSE(std::filesystem::exists(dir / kSortWorkFile2)) << count;
    EXPECT_EQ(sort->runs(), (count + 587) / 588);
    int taken = 0;
    for (const uint8_t* r = nullptr; sort->next(&r) && r != nullptr;) {
      ++taken;
      if (taken == count) {
        EXPECT_EQ(std::filesystem::exists(dir / kSortWorkFile1), count > 588) << count;
      }
    }
    EXPECT_EQ(taken, count);
    EXPECT_FALSE(workFilesLeft(dir)) << count;
    const uint8_t* after = nullptr;
    EXPECT_TRUE(sort->next(&after));
    EXPECT_EQ(after, nullptr);
  }
}

TEST(ExternalSort, Takes32767RecordsAndRefusesThe32768thLeavingNoWorkFile) {
  corvasel_test::TempDir dir;
  SortStatus status;
  std::unique_ptr<ExternalSort> sort = filled(dir, kMaxSortRecords, &status);
  ASSERT_TRUE(status) << status.message;
  EXPECT_TRUE(std::filesystem::exists(dir / kSortWorkFile1));
  const Record one(83, '1');
  status = sort->add(one.data());
  EXPECT_EQ(status.fault, SortFault::kTooManyRecords);
  EXPECT_NE(status.message.find("32,767"), std::string::npos) << status.message;
  EXPECT_FALSE(workFilesLeft(dir));
  // The sort stays failed.
  EXPECT_EQ(sort->finish().fault, SortFault::kTooManyRecords);
  const uint8_t* record = nullptr;
  EXPECT_EQ(sort->next(&record).fault, SortFault::kTooManyRecords);
  EXPECT_EQ(record, nullptr);
}

TEST(ExternalSort, DroppingTheSortEarlyRemovesItsWorkFiles) {
  for (int taken : {0, 1, 500}) {
    corvasel_test::TempDir dir;
    SortStatus status;
    {
      std::unique_ptr<ExternalSort> sort = filled(dir, 3001, &status);
      ASSERT_TRUE(sort->finish());
      for (int i = 0; i < taken; ++i) {
        const uint8_t* r = nullptr;
        ASSERT_TRUE(sort->next(&r));
      }
      EXPECT_TRUE(std::filesystem::exists(dir / kSortWorkFile1));
    }
    EXPECT_FALSE(workFilesLeft(dir)) << taken;
  }
  corvasel_test::TempDir dir;
  SortStatus status;
  filled(dir, 1000, &status);  // dropped before the input ended
  EXPECT_FALSE(workFilesLeft(dir));
}

TEST(ExternalSort, AStaleWorkFileIsEmptiedAndReused) {
  corvasel_test::TempDir dir;
  corvasel_test::writeFile(dir / kSortWorkFile1, std::string(200000, '\x7F'));
  corvasel_test::writeFile(dir / kSortWorkFile2, std::string(100, 'x'));
  const std::vector<Record> in = randomRecords(2000, 83, 3);
  const Sorted sorted = sortAll(kOrderLines, in, dir);
  expectSortedPermutation(kOrderLines, in, sorted.out, "stale work file");
  EXPECT_FALSE(std::filesystem::exists(dir / kSortWorkFile1));
}

TEST(ExternalSort, ADirectoryInTheWayOfAWorkFileIsAClearFailure) {
  for (const char* in_the_way : {kSortWorkFile1, kSortWorkFile2}) {
    corvasel_test::TempDir dir;
    std::filesystem::create_directory(dir / in_the_way);
    SortStatus status;
    // 3000 records of 1000 bytes need sortwork.002 for their two-way passes.
    const SortDescription d = describe(1000, {{1, 10, 'A'}});
    std::unique_ptr<ExternalSort> sort = ExternalSort::start(d, dir.path(), &status);
    ASSERT_NE(sort, nullptr);
    for (const Record& r : randomRecords(3000, 1000, 5)) {
      status = sort->add(r.data());
      if (!status) break;
    }
    if (status) status = sort->finish();
    EXPECT_EQ(status.fault, SortFault::kWorkFile) << in_the_way;
    EXPECT_NE(status.message.find(in_the_way), std::string::npos) << status.message;
    EXPECT_NE(status.message.find("directory"), std::string::npos) << status.message;
    // Nothing of ours is left; the directory in the way stays.
    for (const char* name : {kSortWorkFile1, kSortWorkFile2}) {
      EXPECT_EQ(std::filesystem::exists(dir / name), name == in_the_way) << in_the_way;
    }
  }
}

TEST(ExternalSort, EveryFailedWorkFileWriteIsReportedAndCleansUp) {
  // 3000 records of 1000 bytes: 62 runs written, then two two-way passes.
  const SortDescription d = describe(1000, {{1, 10, 'A'}});
  const std::vector<Record> in = randomRecords(3000, 1000, 11);
  // Sorts `in` with write number `failing` failing (0: none); the writes done.
  const auto sortFailing = [&](uint64_t failing, SortStatus* status) {
    corvasel_test::TempDir dir;
    corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
    faulty.failWriteNumber(failing);
    platform::setFileSystem(&faulty);
    std::unique_ptr<ExternalSort> sort = ExternalSort::start(d, dir.path(), status);
    for (const Record& r : in) {
      *status = sort->add(r.data());
      if (!*status) break;
    }
    if (*status) *status = sort->finish();
    const uint8_t* record = nullptr;
    while (*status) {
      *status = sort->next(&record);
      if (record == nullptr) break;
    }
    platform::setFileSystem(nullptr);
    EXPECT_FALSE(workFilesLeft(dir)) << "write " << failing;
    return faulty.writes();
  };
  SortStatus status;
  const uint64_t writes = sortFailing(0, &status);
  ASSERT_TRUE(status) << status.message;
  // The first and last writes of the runs, of both passes, and some between.
  for (uint64_t failing : {uint64_t{1}, uint64_t{2}, writes / 3 - 1, writes / 3, writes / 3 + 1,
                           writes / 2, 2 * writes / 3, writes - 1, writes}) {
    sortFailing(failing, &status);
    EXPECT_EQ(status.fault, SortFault::kWorkFile) << "write " << failing << " of " << writes;
    EXPECT_NE(status.message.find("can't write sort work file"), std::string::npos)
        << status.message;
  }
}

TEST(ExternalSort, AWorkFileCutShortUnderTheMergeIsAFailureNotAShortResult) {
  corvasel_test::TempDir dir;
  SortStatus status;
  std::unique_ptr<ExternalSort> sort = filled(dir, 3001, &status);
  ASSERT_TRUE(sort->finish());
  std::filesystem::resize_file(dir / kSortWorkFile1, 83 * 100);
  int taken = 0;
  const uint8_t* record = nullptr;
  while ((status = sort->next(&record)) && record != nullptr) ++taken;
  EXPECT_EQ(status.fault, SortFault::kWorkFile);
  EXPECT_NE(status.message.find("cut short"), std::string::npos) << status.message;
  EXPECT_LT(taken, 3001);
  EXPECT_FALSE(workFilesLeft(dir));
}

TEST(ExternalSort, ASecondSortInTheSameDirectoryWaitsItsTurnWithAClearFailure) {
  corvasel_test::TempDir dir;
  SortStatus status;
  std::unique_ptr<ExternalSort> first = filled(dir, 1000, &status);
  ASSERT_TRUE(status);
  std::unique_ptr<ExternalSort> second = filled(dir, 1000, &status);
  EXPECT_EQ(status.fault, SortFault::kWorkFilesBusy);
  EXPECT_NE(status.message.find(kSortWorkFile1), std::string::npos) << status.message;
  // The first one's files are untouched by the refusal, and it sorts on.
  EXPECT_TRUE(std::filesystem::exists(dir / kSortWorkFile1));
  ASSERT_TRUE(first->finish());
  int taken = 0;
  for (const uint8_t* r = nullptr; first->next(&r) && r != nullptr;) ++taken;
  EXPECT_EQ(taken, 1000);
  EXPECT_FALSE(workFilesLeft(dir));
  // Once it is done, the next sort gets the work files.
  std::unique_ptr<ExternalSort> third = filled(dir, 1000, &status);
  EXPECT_TRUE(status) << status.message;
}

}  // namespace
}  // namespace storage
