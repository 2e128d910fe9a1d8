// The sort of index entries against std::sort of the same (key, record) pairs: in memory, with
// runs merged in one pass, with merge passes before the last (a tiny budget), duplicate keys and
// pairs, keys cut at key_length and at a zero byte; rewinding; the work file (made only past the
// budget, a number of its own beside another sort's, a stale one reused, gone at the end, when
// the sort is dropped and after every failed write or read).
#include "storage/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/faulty_file_system.h"
#include "tests/support/harness.h"

namespace storage {
namespace {

using Pair = std::pair<std::string, uint32_t>;

// Keys drawn from few byte values (high ones and zero included), so keys repeat, differ only
// past the eighth byte, and end early at a zero byte.
std::vector<Pair> randomPairs(size_t count, uint32_t key_length, uint32_t seed) {
  std::mt19937 random(seed);
  const char values[] = {'\0', '0', '5', 'A', 'z', '\x7F', '\x80', '\xC3', '\xFF'};
  std::vector<Pair> pairs(count);
  for (Pair& p : pairs) {
    p.first.resize(key_length);
    for (char& c : p.first) c = random() % 4 == 0 ? 'A' : values[random() % std::size(values)];
    p.second = 1 + static_cast<uint32_t>(random() % (count + 1));
  }
  return pairs;
}

// What the sort must give: each key up to its first zero byte, then std::sort.
std::vector<Pair> expected(std::vector<Pair> pairs, uint32_t key_length) {
  for (Pair& p : pairs) {
    p.first = p.first.substr(0, key_length);
    p.first = p.first.substr(0, p.first.find('\0'));
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

platform::Status takeAll(KeySort& sort, std::vector<Pair>* out) {
  out->clear();
  KeySort::Entry e;
  platform::Status status;
  while ((status = sort.next(&e)) && e.valid) out->emplace_back(std::string(e.key), e.record);
  return status;
}

bool workFileLeft(const corvasel_test::TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("keywork.", 0) == 0) return true;
  }
  return false;
}

TEST(KeySort, SortsLikeStdSortInMemoryInOneMergeAndWithPassesBeforeIt) {
  struct Case {
    const char* what;
    size_t count;
    uint32_t key_length;
    size_t budget;
    bool runs;    // a work file is used
    bool passes;  // merge passes before the last
  };
  const Case cases[] = {
      {"no entry", 0, 5, kKeySortBudget, false, false},
      {"one entry", 1, 12, kKeySortBudget, false, false},
      // In memory and in a last run of at most a quarter of the budget, entries of one to four
      // words are sorted by their bytes; larger buffers by comparing them.
      {"in memory", 5000, 12, kKeySortBudget, false, false},
      {"a short key", 3000, 1, kKeySortBudget, false, false},
      {"three words", 3000, 16, kKeySortBudget, false, false},
      {"four words", 3000, 24, kKeySortBudget, false, false},
      {"a last run sorted by its bytes", 12300, 12, 160 * 1024, true, false},
      {"a long key", 700, 255, kKeySortBudget, false, false},
      // 16 bytes an entry for keys up to 12 bytes.
      {"exactly the budget", 100, 5, 100 * 16, false, false},
      {"one past the budget", 101, 5, 100 * 16, true, false},
      {"runs in one merge", 20000, 12, 160 * 1024, true, false},
      {"passes, tiny budget", 3000, 5, 200, true, true},
      {"passes, long keys", 2000, 40, 3000, true, true},
  };
  for (const Case& c : cases) {
    corvasel_test::TempDir dir;
    const std::vector<Pair> in = randomPairs(c.count, c.key_length + 3, 7 + c.count);
    KeySort sort(dir.path(), c.key_length, c.budget);
    for (const Pair& p : in) ASSERT_TRUE(sort.add(p.first, p.second)) << c.what;
    ASSERT_TRUE(sort.finish()) << c.what;
    EXPECT_EQ(sort.size(), c.count) << c.what;
    EXPECT_EQ(sort.runsWritten() > 0, c.runs) << c.what;
    EXPECT_EQ(sort.mergePasses() > 0, c.passes) << c.what << " " << sort.mergePasses();
    EXPECT_EQ(workFileLeft(dir), c.runs) << c.what;
    std::vector<Pair> out;
    ASSERT_TRUE(takeAll(sort, &out)) << c.what;
    EXPECT_EQ(out, expected(in, c.key_length)) << c.what;
    // Past the end it stays at the end; a rewind gives all of it again.
    KeySort::Entry e;
    ASSERT_TRUE(sort.next(&e));
    EXPECT_FALSE(e.valid) << c.what;
    ASSERT_TRUE(sort.rewind()) << c.what;
    std::vector<Pair> again;
    ASSERT_TRUE(takeAll(sort, &again)) << c.what;
    EXPECT_EQ(again, out) << c.what;
  }
}

TEST(KeySort, DuplicateKeysComeOutByRecordAndTwiceAddedPairsTwice) {
  corvasel_test::TempDir dir;
  KeySort sort(dir.path(), 5, 300);  // a few entries a run: duplicates across runs
  std::vector<Pair> in;
  for (uint32_t n = 200; n >= 1; --n) in.emplace_back(n % 3 == 0 ? "SAME" : "OTHER", n);
  in.emplace_back("SAME", 9);
  in.emplace_back(std::string("SAME\0tail", 9), 12);  // the same key as "SAME": only the bytes to the zero count
  for (const Pair& p : in) ASSERT_TRUE(sort.add(p.first, p.second));
  ASSERT_TRUE(sort.finish());
  EXPECT_GT(sort.runsWritten(), 2);
  std::vector<Pair> out;
  ASSERT_TRUE(takeAll(sort, &out));
  EXPECT_EQ(out, expected(in, 5));
  EXPECT_EQ(std::count(out.begin(), out.end(), Pair("SAME", 9)), 2);
  EXPECT_EQ(std::count(out.begin(), out.end(), Pair("SAME", 12)), 2);
}

TEST(KeySort, KeysAddedAsBytesKeepWhatFollowsAZeroByte) {
  // A key of two fields, the first cut short by a zero byte: the second field still orders.
  corvasel_test::TempDir dir;
  KeySort sort(dir.path(), 6, 100);
  const std::string keys[] = {std::string("AB\0\0" "99", 6), std::string("AB\0\0" "10", 6),
                              std::string("A\0\0\0" "55", 6), std::string("AB\0\0" "10", 6)};
  for (uint32_t n = 0; n < 4; ++n) {
    ASSERT_TRUE(sort.addBytes(reinterpret_cast<const uint8_t*>(keys[n].data()), n + 1));
  }
  ASSERT_TRUE(sort.finish());
  std::vector<std::pair<std::string, uint32_t>> out;
  for (KeySort::Entry e; sort.next(&e) && e.valid;) out.emplace_back(std::string(e.bytes), e.record);
  const std::vector<std::pair<std::string, uint32_t>> want = {
      {keys[2], 3}, {keys[1], 2}, {keys[3], 4}, {keys[0], 1}};
  EXPECT_EQ(out, want);
}

TEST(KeySort, TwoSortsAtOnceTakeWorkFilesOfTheirOwnAndAStaleOneIsReused) {
  corvasel_test::TempDir dir;
  // Left by a sort that was killed: no one holds it.
  corvasel_test::writeFile(dir / keySortWorkName(1), std::string(100000, 'x'));
  const std::vector<Pair> a = randomPairs(4000, 12, 1), b = randomPairs(4000, 12, 2);
  KeySort first(dir.path(), 12, 4096), second(dir.path(), 12, 4096);
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_TRUE(first.add(a[i].first, a[i].second));
    ASSERT_TRUE(second.add(b[i].first, b[i].second));
  }
  ASSERT_TRUE(first.finish());
  ASSERT_TRUE(second.finish());
  EXPECT_EQ(first.workFile(), dir / keySortWorkName(1));
  EXPECT_EQ(second.workFile(), dir / keySortWorkName(2));
  std::vector<Pair> out_a, out_b;
  ASSERT_TRUE(takeAll(first, &out_a));
  ASSERT_TRUE(takeAll(second, &out_b));
  EXPECT_EQ(out_a, expected(a, 12));
  EXPECT_EQ(out_b, expected(b, 12));
  EXPECT_TRUE(workFileLeft(dir));  // both still there until the sorts end
}

TEST(KeySort, NoWorkFileOnceTheSortIsDroppedAtAnyPoint) {
  const std::vector<Pair> in = randomPairs(3000, 5, 4);
  for (int stop : {0, 1, 2}) {  // while adding, after finish, part way through the entries
    corvasel_test::TempDir dir;
    {
      KeySort sort(dir.path(), 5, 500);
      for (const Pair& p : in) ASSERT_TRUE(sort.add(p.first, p.second));
      if (stop > 0) {
        ASSERT_TRUE(sort.finish());
      }
      KeySort::Entry e;
      for (int i = 0; stop > 1 && i < 100; ++i) ASSERT_TRUE(sort.next(&e));
      EXPECT_TRUE(workFileLeft(dir)) << stop;
    }
    EXPECT_FALSE(workFileLeft(dir)) << stop;
  }
}

TEST(KeySort, AFailedWriteOfARunOrOfAMergePassIsReportedAndLeavesNoWorkFile) {
  const std::vector<Pair> in = randomPairs(3000, 5, 9);
  // Sorts `in` on a file system whose write number `failing` fails (0: none); the writes made.
  const auto sortFailing = [&](uint64_t failing, platform::Status* status, int* passes) {
    corvasel_test::TempDir dir;
    corvasel_test::FaultyFileSystem faulty(platform::realFileSystem());
    faulty.failWriteNumber(failing);
    platform::setFileSystem(&faulty);
    {
      KeySort sort(dir.path(), 5, 400);
      *status = platform::Status::Ok();
      for (const Pair& p : in) {
        if (!(*status = sort.add(p.first, p.second))) break;
      }
      if (*status) *status = sort.finish();
      std::vector<Pair> out;
      if (*status) *status = takeAll(sort, &out);
      if (*status) {
        EXPECT_EQ(out, expected(in, 5));
      }
      *passes = sort.mergePasses();
      // Failed: gone at once, not only when the sort is dropped; and every later call fails.
      if (!*status) {
        EXPECT_FALSE(workFileLeft(dir)) << "write " << failing;
        KeySort::Entry e;
        EXPECT_FALSE(sort.next(&e));
        EXPECT_FALSE(sort.rewind());
      }
    }
    platform::setFileSystem(nullptr);
    EXPECT_FALSE(workFileLeft(dir)) << "write " << failing;
    return faulty.writes();
  };
  platform::Status status;
  int passes = 0;
  const uint64_t writes = sortFailing(0, &status, &passes);
  ASSERT_TRUE(status) << status.message;
  ASSERT_GE(passes, 2);
  // The first write of a run, writes of the first pass (past the half of the writes) and the
  // last write of the last pass.
  for (uint64_t failing : {uint64_t{1}, writes / 3, writes / 2 + 1, 3 * writes / 4, writes}) {
    sortFailing(failing, &status, &passes);
    EXPECT_FALSE(status) << "write " << failing << " of " << writes;
    EXPECT_NE(status.message.find("keywork.001"), std::string::npos) << status.message;
    EXPECT_EQ(status.code, EIO) << status.message;
  }
}

TEST(KeySort, AWorkFileCutShortUnderTheMergeIsAFailureNotAShortResult) {
  corvasel_test::TempDir dir;
  const std::vector<Pair> in = randomPairs(5000, 12, 5);
  KeySort sort(dir.path(), 12, 8192);
  for (const Pair& p : in) ASSERT_TRUE(sort.add(p.first, p.second));
  ASSERT_TRUE(sort.finish());
  std::filesystem::resize_file(sort.workFile(), 16 * 1000);
  std::vector<Pair> out;
  platform::Status status = takeAll(sort, &out);
  EXPECT_FALSE(status);
  EXPECT_NE(status.message.find("cannot be read back whole"), std::string::npos)
      << status.message;
  EXPECT_LT(out.size(), in.size());
  EXPECT_FALSE(workFileLeft(dir));
}

TEST(KeySort, ADirectoryInTheWayOfTheWorkFileIsAClearFailure) {
  corvasel_test::TempDir dir;
  std::filesystem::create_directory(dir / keySortWorkName(1));
  KeySort sort(dir.path(), 5, 200);
  platform::Status status;
  for (const Pair& p : randomPairs(100, 5, 3)) {
    if (!(status = sort.add(p.first, p.second))) break;
  }
  EXPECT_FALSE(status);
  EXPECT_NE(status.message.find("keywork.001"), std::string::npos) << status.message;
  EXPECT_TRUE(std::filesystem::is_directory(dir / keySortWorkName(1)));
  EXPECT_FALSE(sort.finish());
}

}  // namespace
}  // namespace storage
