// An index built bottom-up from sorted entries is the index that inserting them one by one
// makes, as every reader sees it: the walks both ways, searches found or not and the cursor
// after them, and later inserts and removes; each page is written once.
#include "storage/btree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "storage/btree_index.h"
#include "storage/indexed_file.h"
#include "storage/key_sort.h"
#include "storage/transaction.h"
#include "tests/storage/storage_fixture.h"

namespace {

using platform::OpenMode;
using platform::Status;
using storage::BtreeBuilder;
using storage::BtreeIndex;
using storage_test::openReal;
using Entries = std::vector<std::pair<std::string, uint32_t>>;

struct Case {
  const char* label;
  uint32_t key_length;
  uint32_t page_size;
  Entries entries;  // in order
};

std::string key5(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%05d", n);
  return text;
}

Entries numbered(int count, int records_a_key = 1) {
  Entries out;
  for (int n = 0; n < count; ++n) out.emplace_back(key5(n / records_a_key), n + 1);
  return out;
}

// The cursor's answers to a fixed series of moves: walks, searches and steps after them.
std::vector<std::string> readings(BtreeIndex& index, const Entries& probes) {
  std::vector<std::string> out;
  auto note = [&](const char* what, Status status, uint32_t record, const std::string& key) {
    out.push_back(std::string(what) + (status ? "" : "!" + status.message) + " " + key + "/" +
                  std::to_string(record));
  };
  uint32_t record = 0;
  std::string key;
  Status status = index.first(&record, &key);
  note("first", status, record, key);
  while (status && record != 0) {
    status = index.next(&record, &key);
    note("next", status, record, key);
  }
  do {  // back from past the end to before the first
    status = index.previous(&record, &key);
    note("previous", status, record, key);
  } while (status && record != 0);
  for (const auto& [probe, unused] : probes) {
    bool found = false;
    status = index.search(probe, &found, &record);
    note(found ? "found" : "absent", status, record, probe);
    status = index.next(&record, &key);
    note("then next", status, record, key);
    status = index.search(probe, &found, &record);
    status = index.previous(&record, &key);
    note("then previous", status, record, key);
  }
  return out;
}

class BtreeBuilderTest : public ::testing::Test {
 protected:
  // Builds the case bottom-up into built.ndx and by inserts into inserted.ndx.
  void build(const Case& c, uint32_t* pages_written) {
    auto file = openReal(dir_ / "built.ndx", OpenMode::kTruncate);
    BtreeBuilder builder(*file, "built.ndx", c.key_length, c.page_size);
    for (const auto& [key, record] : c.entries) ASSERT_TRUE(builder.add(key, record)) << c.label;
    ASSERT_TRUE(builder.finish()) << c.label;
    *pages_written = builder.pagesWritten();

    Status status;
    auto inserted = BtreeIndex::create(openReal(dir_ / "inserted.ndx", OpenMode::kTruncate),
                                       "inserted.ndx", c.key_length, nullptr, &status, c.page_size);
    ASSERT_TRUE(inserted) << status.message;
    for (const auto& [key, record] : c.entries) ASSERT_TRUE(inserted->insert(key, record));
  }
  std::unique_ptr<BtreeIndex> open(const char* name, uint32_t key_length) {
    Status status;
    auto index = BtreeIndex::open(openReal(dir_ / name, OpenMode::kReadWrite), name, key_length,
                                  nullptr, &status);
    EXPECT_TRUE(index) << name << ": " << status.message;
    return index;
  }

  corvasel_test::TempDir dir_;
};

TEST_F(BtreeBuilderTest, ReadsAndChangesAsTheTreeThatInsertsMake) {
  Entries zero_keys = {{"", 1}, {std::string("A\0zz", 4), 2}, {"A", 3}, {"AB", 4}, {"B", 9}};
  const Case cases[] = {
      {"empty", 5, 4096, {}},
      {"one entry", 5, 4096, {{"00007", 7}}},
      {"one full leaf", 5, 64, numbered(5)},  // (64 - 16) / 9 entries a leaf
      {"one leaf more", 5, 64, numbered(6)},
      {"three levels exactly full", 5, 64, numbered(5 * 4 * 4)},
      {"many levels", 5, 64, numbered(5000)},
      {"duplicates across pages", 5, 64, numbered(600, 37)},
      {"stock numbers", 12, 256, numbered(3000, 3)},
      {"keys up to a zero byte", 5, 64, zero_keys},
      {"default pages", 5, 4096, numbered(20000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    uint32_t pages_written = 0;
    build(c, &pages_written);
    if (HasFatalFailure()) return;
    // Byte for byte the file that inserting the entries in their order makes: a caller that
    // always inserted sorted entries into an empty index may build it instead.
    EXPECT_EQ(corvasel_test::readFile(dir_ / "built.ndx"),
              corvasel_test::readFile(dir_ / "inserted.ndx"));
    auto built = open("built.ndx", c.key_length);
    auto inserted = open("inserted.ndx", c.key_length);
    ASSERT_TRUE(built && inserted);
    // Probes: every key of the case, and keys between, below and above them.
    Entries probes = c.entries;
    for (int n : {-1, 0, 3, 37, 599, 4999, 100000}) probes.emplace_back(key5(n) + "x", 0);
    probes.emplace_back("", 0);
    probes.emplace_back("ZZZZZ", 0);
    EXPECT_EQ(readings(*built, probes), readings(*inserted, probes));

    // Each page once: the file holds as many pages as were written.
    uint64_t size = 0;
    ASSERT_TRUE(openReal(dir_ / "built.ndx", OpenMode::kRead)->size(&size));
    EXPECT_EQ(size, uint64_t{pages_written} * c.page_size);

    // The built tree takes inserts and removes as any other.
    std::mt19937 random(c.entries.size());
    Entries changes;
    for (int k = 0; k < 200; ++k) changes.emplace_back(key5(random() % 6000), 100000 + k);
    for (const auto& [key, record] : changes) {
      ASSERT_TRUE(built->insert(key, record));
      ASSERT_TRUE(inserted->insert(key, record));
    }
    for (size_t k = 0; k < c.entries.size(); k += 3) {
      ASSERT_TRUE(built->remove(c.entries[k].first, c.entries[k].second));
      ASSERT_TRUE(inserted->remove(c.entries[k].first, c.entries[k].second));
    }
    EXPECT_EQ(readings(*built, probes), readings(*inserted, probes));
  }
}

TEST_F(BtreeBuilderTest, EntriesOutOfOrderOrTwiceAreRefused) {
  const Entries cases[] = {
      {{"00002", 1}, {"00001", 2}},
      {{"00001", 2}, {"00001", 1}},
      {{"00001", 1}, {"00001", 1}},
      {{"A", 1}, {std::string("A\0b", 3), 1}},  // the same key up to its zero byte
      {{"00001", 0}},
  };
  for (const Entries& entries : cases) {
    auto file = openReal(dir_ / "bad.ndx", OpenMode::kTruncate);
    BtreeBuilder builder(*file, "bad.ndx", 5);
    Status status;
    for (const auto& [key, record] : entries) {
      if (!(status = builder.add(key, record))) break;
    }
    EXPECT_FALSE(status) << entries.back().first;
    EXPECT_FALSE(builder.finish());
  }
  // A key length no index file can have.
  auto file = openReal(dir_ / "bad.ndx", OpenMode::kTruncate);
  for (uint32_t key_length : {0u, 256u}) {
    BtreeBuilder builder(*file, "bad.ndx", key_length);
    EXPECT_FALSE(builder.add("00001", 1)) << key_length;
    EXPECT_FALSE(builder.finish()) << key_length;
  }
}

TEST_F(BtreeBuilderTest, AnIndexFromASpilledKeySortIsTheIndexOfTheSortedEntriesAndIsToldAlike) {
  // Keys in scattered order with duplicates, sorted with a tiny budget (runs and merge passes).
  Entries sorted;
  storage::KeySort sort(dir_.path(), 5, 2000);
  for (uint32_t n = 1; n <= 5000; ++n) {
    const std::string key = key5(static_cast<int>((n * 7919) % 1700));
    ASSERT_TRUE(sort.add(key, n));
    sorted.emplace_back(key, n);
  }
  ASSERT_TRUE(sort.finish());
  ASSERT_GT(sort.mergePasses(), 0);
  std::sort(sorted.begin(), sorted.end());

  Status status;
  auto dir = storage::DataDirectory::open(dir_.path(), &status);
  ASSERT_TRUE(dir) << status.message;
  bool same = true;
  ASSERT_TRUE(storage::IndexedFile::builtAlike(*dir, "from_sort.ndx", sort, &same));
  EXPECT_FALSE(same) << "a missing file";
  ASSERT_TRUE(storage::IndexedFile::buildIndex(*dir, "from_sort.ndx", sort, &status))
      << status.message;
  ASSERT_TRUE(storage::IndexedFile::buildIndex(*dir, "from_list.ndx", 5, sorted, &status))
      << status.message;
  const std::string built = corvasel_test::readFile(dir_ / "from_sort.ndx");
  EXPECT_TRUE(built == corvasel_test::readFile(dir_ / "from_list.ndx"));
  Entries held;
  auto index = open("from_sort.ndx", 5);
  ASSERT_TRUE(index);
  uint32_t record = 0;
  std::string key;
  for (status = index->first(&record, &key); status && record != 0;
       status = index->next(&record, &key)) {
    held.emplace_back(key, record);
  }
  EXPECT_EQ(held, sorted);
  index.reset();

  // Alike as built (the sort read again from the start); not once a byte differs, a page is
  // added at the end, or the file is cut short.
  ASSERT_TRUE(storage::IndexedFile::builtAlike(*dir, "from_sort.ndx", sort, &same));
  EXPECT_TRUE(same);
  const std::string changed[] = {built.substr(0, 5000) + "\x01" + built.substr(5001),
                                 built + std::string(4096, '\0'), built.substr(0, 8192)};
  for (const std::string& bytes : changed) {
    corvasel_test::writeFile(dir_ / "from_sort.ndx", bytes);
    dir = storage::DataDirectory::open(dir_.path(), &status);
    ASSERT_TRUE(dir) << status.message;
    ASSERT_TRUE(storage::IndexedFile::builtAlike(*dir, "from_sort.ndx", sort, &same));
    EXPECT_FALSE(same) << bytes.size();
  }
}

}  // namespace
