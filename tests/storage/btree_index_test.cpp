/*
 * Checks a paged B-tree index file through its public calls: cursor moves, key comparison, inserts
 * and removes, page reads, damaged files and a rollback under an open index. The fixture keeps one
 * file in a temporary directory, which tests create, close and open again. Small pages of 64 to
 * 512 bytes make deep trees out of few entries. Long random runs are compared with a sorted set
 * and a simple cursor over it, which give the expected answer for each step. The damage tests
 * build a sound file, change its bytes and then use the index in many ways.
 */
#include "storage/btree_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/little_endian.h"
#include "tests/storage/storage_fixture.h"

namespace {

using platform::OpenMode;
using platform::Status;
using storage::BtreeIndex;
using storage_test::openReal;

// The wrappers check the status of each call, so the tests can compare plain values. A record of 0
// stands for no entry, at either end of a walk or after a search that finds nothing.
class BtreeIndexTest : public ::testing::Test {
 protected:
  // Truncating means a second call in the same test starts over with an empty file.
  std::unique_ptr<BtreeIndex> make(uint32_t key_length, uint32_t page_size = 4096) {
    Status status;
    auto index = BtreeIndex::create(openReal(path_, OpenMode::kTruncate), "test.ndx", key_length,
                                    nullptr, &status, page_size);
    EXPECT_TRUE(status) << status.message;
    return index;
  }
  // The status goes back to the caller unchecked, because the damage tests expect some opens to
  // fail and look at the message.
  std::unique_ptr<BtreeIndex> reopen(uint32_t key_length, Status* status,
                                     const uint64_t* generation = nullptr) {
    return BtreeIndex::open(openReal(path_, OpenMode::kReadWrite), "test.ndx", key_length,
                            generation, status);
  }
  // The ASSERT leaves only this helper, not the test that called it. It also needs a function that
  // returns void.
  void insertAll(BtreeIndex& index, const std::vector<std::pair<std::string, uint32_t>>& pairs) {
    for (const auto& [key, record] : pairs) {
      Status status = index.insert(key, record);
      ASSERT_TRUE(status) << status.message;
    }
  }
  static uint32_t next(BtreeIndex& index, std::string* key = nullptr) {
    // Starts at 99 so that a call that succeeds without setting the record can't pass for the 0 at
    // the end of a walk.
    uint32_t record = 99;
    Status status = index.next(&record, key);
    EXPECT_TRUE(status) << status.message;
    return record;
  }
  static uint32_t previous(BtreeIndex& index, std::string* key = nullptr) {
    uint32_t record = 99;
    Status status = index.previous(&record, key);
    EXPECT_TRUE(status) << status.message;
    return record;
  }
  static bool search(BtreeIndex& index, const std::string& key, uint32_t* record) {
    bool found = false;
    Status status = index.search(key, &found, record);
    EXPECT_TRUE(status) << status.message;
    return found;
  }

  // Must stay declared before path_, whose initializer uses it; members are set up in the order of
  // their declaration.
  corvasel_test::TempDir dir_;
  std::string path_ = dir_ / "test.ndx";
};

// ---- The cursor rules ----

TEST_F(BtreeIndexTest, MissingOrEmptyIndexIsEmpty) {
  // The file has zero bytes, not even a header, and open must take it as an index without entries.
  auto empty_file = openReal(path_, OpenMode::kTruncate);
  Status status;
  auto index = BtreeIndex::open(std::move(empty_file), "test.ndx", 12, nullptr, &status);
  ASSERT_TRUE(index) << status.message;
  EXPECT_EQ(next(*index), 0u);
  EXPECT_EQ(previous(*index), 0u);
  // A value other than 0 shows that a search without a match sets the record itself.
  uint32_t record = 7;
  EXPECT_FALSE(search(*index, "X", &record));
  EXPECT_EQ(record, 0u);
  ASSERT_TRUE(index->first(&record));
  EXPECT_EQ(record, 0u);
}

TEST_F(BtreeIndexTest, FirstNextAfterOpenGivesFirstEntryAndWalksInKeyOrder) {
  {
    // The block destroys the first index before the file is opened again, so the walk below
    // depends on what reached the file.
    auto index = make(5);
    insertAll(*index, {{"00300", 3}, {"00100", 1}, {"00200", 2}});
  }
  Status status;
  auto index = reopen(5, &status);
  ASSERT_TRUE(index) << status.message;
  std::string key;
  EXPECT_EQ(next(*index, &key), 1u);
  EXPECT_EQ(key, "00100");
  EXPECT_EQ(next(*index, &key), 2u);
  EXPECT_EQ(next(*index, &key), 3u);
  EXPECT_EQ(key, "00300");
  EXPECT_EQ(next(*index, &key), 0u);
  // At the end the key is cleared too; it doesn't keep the last entry's text.
  EXPECT_EQ(key, "");
}

TEST_F(BtreeIndexTest, PastEitherEndAndBack) {
  auto index = make(5);
  insertAll(*index, {{"B", 1}, {"D", 2}, {"F", 3}});
  EXPECT_EQ(next(*index), 1u);
  EXPECT_EQ(next(*index), 2u);
  EXPECT_EQ(next(*index), 3u);
  EXPECT_EQ(next(*index), 0u);
  EXPECT_EQ(next(*index), 0u);      // stays past the end
  EXPECT_EQ(previous(*index), 3u);  // the last entry
  EXPECT_EQ(previous(*index), 2u);
  EXPECT_EQ(previous(*index), 1u);
  EXPECT_EQ(previous(*index), 0u);
  EXPECT_EQ(previous(*index), 0u);  // stays before the first
  EXPECT_EQ(next(*index), 1u);      // the first entry
}

TEST_F(BtreeIndexTest, SearchPositionsTheCursor) {
  auto index = make(5);
  insertAll(*index, {{"B", 1}, {"D", 2}, {"F", 3}});
  struct Case {
    const char* key;
    bool found;
    uint32_t record, after_next, after_previous;
  };
  const Case cases[] = {
      {"D", true, 2, 3, 1},   // found: next and previous are its neighbours
      {"B", true, 1, 2, 0},   // the first entry: nothing before it
      {"F", true, 3, 0, 2},   // the last entry: nothing after it
      {"C", false, 0, 2, 1},  // between: next the entry above, previous the one below
      {"A", false, 0, 1, 0},  // below everything
      {"G", false, 0, 0, 3},  // above everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    uint32_t record = 99;
    EXPECT_EQ(search(*index, c.key, &record), c.found);
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(next(*index), c.after_next);
    // The search is repeated because next has just moved the cursor, and previous has to be tried
    // from the same place.
    search(*index, c.key, &record);
    EXPECT_EQ(previous(*index), c.after_previous);
  }
}

TEST_F(BtreeIndexTest, FirstMovesTheCursor) {
  auto index = make(5);
  insertAll(*index, {{"B", 1}, {"D", 2}});
  EXPECT_EQ(next(*index), 1u);
  EXPECT_EQ(next(*index), 2u);
  uint32_t record = 0;
  ASSERT_TRUE(index->first(&record));
  EXPECT_EQ(record, 1u);
  // The cursor stands on the entry that first returned, so next gives the second entry and not the
  // first again.
  EXPECT_EQ(next(*index), 2u);
}

TEST_F(BtreeIndexTest, DuplicateKeysInRecordOrderSearchLandsOnFirst) {
  auto index = make(12);
  // Inserted out of order on purpose. The index order is AAA/5, SAME/10, SAME/20, SAME/30, ZZZ/1:
  // by key, then by record number.
  insertAll(*index, {{"SAME", 30}, {"AAA", 5}, {"SAME", 10}, {"ZZZ", 1}, {"SAME", 20}});
  uint32_t record = 0;
  ASSERT_TRUE(search(*index, "SAME", &record));
  EXPECT_EQ(record, 10u);
  EXPECT_EQ(previous(*index), 5u);
  search(*index, "SAME", &record);
  EXPECT_EQ(next(*index), 20u);
  EXPECT_EQ(next(*index), 30u);
  EXPECT_EQ(next(*index), 1u);

  // remove takes the exact pair, no other entry of the key
  EXPECT_FALSE(index->remove("SAME", 15));
  ASSERT_TRUE(index->remove("SAME", 10));
  ASSERT_TRUE(search(*index, "SAME", &record));
  EXPECT_EQ(record, 20u);
  EXPECT_EQ(next(*index), 30u);
  // the exact pair cannot be there twice
  EXPECT_FALSE(index->insert("SAME", 20));
  // Record 0 is refused as an entry, since the walks use it to say that there is no more.
  EXPECT_FALSE(index->insert("SAME", 0));
}

TEST_F(BtreeIndexTest, KeysCompareUpToTheFirstZeroByte) {
  auto index = make(12);
  // The length is given because a string made from the bare literal would end at the zero byte and
  // lose the bytes after it.
  const std::string garbage("AB\0garbage", 10);
  ASSERT_TRUE(index->insert(garbage, 1));
  insertAll(*index, {{"AB\x01", 2}, {"A", 3}, {"\xE9t\xE9", 4}});
  uint32_t record = 0;
  ASSERT_TRUE(search(*index, "AB", &record));
  EXPECT_EQ(record, 1u);
  // a 12-byte field read whole finds the same entry
  const std::string field("AB\0\0\0\0\0\0\0\0\0\0", 12);
  ASSERT_TRUE(search(*index, field, &record));
  EXPECT_EQ(record, 1u);
  // bytes past the key length are not part of the key
  ASSERT_TRUE(index->insert("ABCDEFGHIJKLmore", 5));
  // Both texts share their first 12 bytes, the key length, and differ only after them, so they
  // name the same key.
  ASSERT_TRUE(search(*index, "ABCDEFGHIJKLother", &record));
  EXPECT_EQ(record, 5u);
  // order: "A" < "AB" < "AB\x01" < "ABCDEFGHIJKL" < bytes above 7Fh (unsigned)
  ASSERT_TRUE(index->first(&record));
  std::vector<uint32_t> order{record};
  std::string key;
  while ((record = next(*index, &key)) != 0) order.push_back(record);
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 1, 2, 5, 4}));
  ASSERT_TRUE(index->remove("AB\0other", 1));
}

// Making a pair present or absent whatever it was: a pair already as wanted is no error and
// leaves the file as it was; without the flag it is, as before. The whole-index walk gives what
// first and next give.
TEST_F(BtreeIndexTest, APairMadePresentOrAbsentAsItMayAlreadyBe) {
  auto index = make(5, 512);
  std::vector<std::pair<std::string, uint32_t>> pairs;
  // Multiplying by 7 scatters the keys, yet they stay distinct because 7 and 1000 share no factor:
  // r = 1 gives 10007 and r = 143 gives 10001. Key 10003 would need r = 429, beyond the 300 here,
  // so it is absent below.
  for (uint32_t r = 1; r <= 300; ++r) pairs.push_back({std::to_string(10000 + r * 7 % 1000), r});
  insertAll(*index, pairs);
  const std::string before = corvasel_test::readFile(path_);
  // The flag reports whether the pair was there before the call, for insert and remove alike. That
  // is why the remove and insert further down, which do change the index, give true and then
  // false.
  bool present = false;
  ASSERT_TRUE(index->insert(pairs[17].first, pairs[17].second, &present).ok);
  EXPECT_TRUE(present);
  ASSERT_TRUE(index->remove("10003", 999, &present).ok);
  EXPECT_FALSE(present);
  EXPECT_EQ(corvasel_test::readFile(path_), before);
  EXPECT_FALSE(index->insert(pairs[17].first, pairs[17].second).ok);
  EXPECT_FALSE(index->remove("10003", 999).ok);
  ASSERT_TRUE(index->remove(pairs[17].first, pairs[17].second, &present).ok);
  EXPECT_TRUE(present);
  ASSERT_TRUE(index->insert(pairs[17].first, pairs[17].second, &present).ok);
  EXPECT_FALSE(present);

  std::vector<std::pair<std::string, uint32_t>> walked, stepped;
  ASSERT_TRUE(index->forEach([&](uint32_t record, std::string_view key) {
    walked.emplace_back(std::string(key), record);
    return true;
  }).ok);
  std::string key;
  uint32_t r = 0;
  for (Status st = index->first(&r, &key); st && r != 0; st = index->next(&r, &key)) {
    stepped.emplace_back(key, r);
  }
  // Without the count, two walks that both stopped early at the same entry would compare equal.
  EXPECT_EQ(walked.size(), pairs.size());
  EXPECT_EQ(walked, stepped);
}

TEST_F(BtreeIndexTest, ChangesKeepTheCursorPlace) {
  auto index = make(5, 64);  // tiny pages: every change splits or frees pages
  // Keys 102, 104 up to 180 leave odd gaps, so 121 can later go in between 120 and 122.
  for (uint32_t i = 1; i <= 40; ++i) ASSERT_TRUE(index->insert(std::to_string(100 + 2 * i), i));
  uint32_t record = 0;
  ASSERT_TRUE(search(*index, "120", &record));  // 100 + 2 * 10
  ASSERT_EQ(record, 10u);
  ASSERT_TRUE(index->remove("120", 10));  // the entry under the cursor goes away
  ASSERT_TRUE(index->insert("121", 99));  // a new one right after it
  // The place is kept by key order, not by a slot in a page: from the removed 120 the next entry
  // is the new 121, then 122. Going back passes 121 and reaches 118, record 9.
  EXPECT_EQ(next(*index), 99u);
  EXPECT_EQ(next(*index), 11u);
  EXPECT_EQ(previous(*index), 99u);
  EXPECT_EQ(previous(*index), 9u);
}

// ---- Against a model: random changes and walks on a deep tree ----

struct ModelEntry {
  std::string key;
  uint32_t record;
  // Compares the members as declared, key first and then record, which is the order the index must
  // keep. Swapping the two members would change the model's order.
  auto operator<=>(const ModelEntry&) const = default;
};

// The expected cursor. It remembers the value of its entry and not an iterator, so erasing that
// entry from the set does no harm and later inserts are seen by the next move.
class ModelCursor {
 public:
  // Keeps a reference, so the set must outlive the cursor, and changes to the set show up here at
  // once.
  explicit ModelCursor(const std::set<ModelEntry>& entries) : entries_(entries) {}
  void reset() { state_ = kBefore; }
  uint32_t next() {
    // upper_bound gives the first entry strictly above the place, whether or not an entry still
    // stands there.
    auto it = state_ == kBefore  ? entries_.begin()
              : state_ == kAfter ? entries_.end()
                                 : entries_.upper_bound(at_);
    return settle(it, kAfter);
  }
  uint32_t previous() {
    if (state_ == kBefore) return 0;
    // lower_bound gives the first entry at or above the place, so the one before it is the answer.
    // If that is already the beginning, as in an empty set, the cursor moves before the first
    // entry.
    auto it = state_ == kAfter ? entries_.end() : entries_.lower_bound(at_);
    if (it == entries_.begin()) {
      state_ = kBefore;
      return 0;
    }
    return settle(--it, kBefore);
  }
  bool search(const std::string& key, uint32_t* record) {
    // Entries have records from 1 up, so the pair with record 0 sorts just before the first
    // duplicate of the key.
    auto it = entries_.lower_bound({key, 0});
    if (it != entries_.end() && it->key == key) {
      *record = settle(it, kAfter);
      return true;
    }
    // A failed search still sets a place, at a pair that no entry has. With B and D held,
    // searching C makes next give D and previous give B.
    state_ = kAt;
    at_ = {key, 0};
    *record = 0;
    return false;
  }

 private:
  enum State { kBefore, kAfter, kAt };
  // Moves onto the entry and returns its record, or takes the given end state and returns 0 if
  // there is none.
  uint32_t settle(std::set<ModelEntry>::const_iterator it, State at_end) {
    if (it == entries_.end()) {
      state_ = at_end;
      return 0;
    }
    state_ = kAt;
    at_ = *it;
    return it->record;
  }
  const std::set<ModelEntry>& entries_;
  State state_ = kBefore;
  // Has a meaning only in state kAt; the other two states don't read it.
  ModelEntry at_;
};

void checkAgainstModel(const std::string& path, uint32_t key_length, uint32_t page_size,
                       int operations, int key_space, unsigned seed);

TEST_F(BtreeIndexTest, MatchesModelOnDeepTreeWithDuplicates) {
  // 300 keys with 50 possible records each give many duplicates, and 64-byte pages make the tree
  // deep.
  checkAgainstModel(dir_ / "model.ndx", 5, 64, 6000, 300, 1);
}

TEST_F(BtreeIndexTest, MatchesModelWithStockNumberKeys) {
  checkAgainstModel(dir_ / "model.ndx", 12, 256, 6000, 2000, 2);
}

TEST_F(BtreeIndexTest, SequentialInsertsFillPagesAndWalkBothWays) {
  auto index = make(5, 128);
  const int n = 3000;
  for (int i = 1; i <= n; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "%05d", i);
    ASSERT_TRUE(index->insert(key, i));
  }
  uint64_t size = 0;
  // This second handle stays open to the end of the test, where the size is read again through it.
  auto file = openReal(path_, OpenMode::kRead);
  ASSERT_TRUE(file->size(&size));
  // 12 entries fit a 128-byte leaf: appending in order must leave the pages nearly full.
  EXPECT_LT(size / 128, static_cast<uint64_t>(n / 12 * 1.25));
  for (int i = 1; i <= n; ++i) ASSERT_EQ(next(*index), static_cast<uint32_t>(i));
  EXPECT_EQ(next(*index), 0u);
  for (int i = n; i >= 1; --i) ASSERT_EQ(previous(*index), static_cast<uint32_t>(i));
  // remove everything, from the middle out, and the index is empty and reusable
  for (int i = 1; i <= n; ++i) {
    // 7919 shares no factor with 3000, so k takes each value from 1 to 3000 once: i = 1 gives
    // 1920. Otherwise some remove would meet a pair that is already gone.
    const int k = (i * 7919) % n + 1;
    char key[8];
    std::snprintf(key, sizeof key, "%05d", k);
    ASSERT_TRUE(index->remove(key, k)) << k;
  }
  uint32_t record = 0;
  ASSERT_TRUE(index->first(&record));
  EXPECT_EQ(record, 0u);
  ASSERT_TRUE(index->insert("X", 1));
  ASSERT_TRUE(index->first(&record));
  EXPECT_EQ(record, 1u);
  // freed pages were reused, the file did not grow
  uint64_t after = 0;
  ASSERT_TRUE(file->size(&after));
  EXPECT_EQ(after, size);
}

// Makes the same random change or move on the index and on the set and compares the answers. Out
// of 100 operations about 45 insert, 30 remove, 10 search, 8 go forward, 6 go back and 1 opens the
// file again. The fixed seed makes a failure repeatable.
void checkAgainstModel(const std::string& path, uint32_t key_length, uint32_t page_size,
                       int operations, int key_space, unsigned seed) {
  std::mt19937 random(seed);
  std::set<ModelEntry> model;
  ModelCursor cursor(model);
  Status status;
  auto index = BtreeIndex::create(openReal(path, OpenMode::kTruncate), "model.ndx", key_length,
                                  nullptr, &status, page_size);
  ASSERT_TRUE(index) << status.message;
  auto randomKey = [&] {
    std::string key = std::to_string(random() % key_space);
    // The index ignores bytes past the key length, but the model compares whole strings, so its
    // keys must not be longer.
    key.resize(std::min<size_t>(key.size(), key_length));
    return key;
  };
  for (int op = 0; op < operations; ++op) {
    const int what = random() % 100;
    const std::string key = randomKey();
    SCOPED_TRACE("operation " + std::to_string(op) + " key " + key);
    if (what < 45) {
      // Records run from 1 to 50, so 0 is not used, and repeats of a pair come up and must be
      // refused.
      const uint32_t record = random() % 50 + 1;
      const bool fresh = model.insert({key, record}).second;
      EXPECT_EQ(static_cast<bool>(index->insert(key, record)), fresh);
    } else if (what < 75) {
      ModelEntry victim{key, static_cast<uint32_t>(random() % 50 + 1)};
      // A random pair is often absent, so about half the time the first held pair at or after it
      // is taken instead, wrapping round to the start. Both outcomes of remove are tried this way.
      if (!model.empty() && random() % 2) {
        auto it = model.lower_bound(victim);
        if (it == model.end()) it = model.begin();
        victim = *it;
      }
      const bool present = model.erase(victim) == 1;
      EXPECT_EQ(static_cast<bool>(index->remove(victim.key, victim.record)), present);
    } else if (what < 85) {
      uint32_t expected = 0, got = 0;
      bool found = false;
      EXPECT_EQ(cursor.search(key, &expected), [&] {
        EXPECT_TRUE(index->search(key, &found, &got));
        return found;
      }());
      EXPECT_EQ(got, expected);
    } else if (what < 93) {
      uint32_t got = 0;
      ASSERT_TRUE(index->next(&got));
      // Stops at the first difference, because once the two cursors stand apart the later
      // comparisons mean nothing.
      ASSERT_EQ(got, cursor.next());
    } else if (what < 99) {
      uint32_t got = 0;
      ASSERT_TRUE(index->previous(&got));
      ASSERT_EQ(got, cursor.previous());
    } else {
      // The new index is opened before the assignment destroys the old one, so the header it reads
      // must already be current.
      index = BtreeIndex::open(openReal(path, OpenMode::kReadWrite), "model.ndx", key_length,
                               nullptr, &status);
      ASSERT_TRUE(index) << status.message;
      // A freshly opened index starts before its first entry, and the model has to start there
      // too.
      cursor.reset();
    }
  }
  // The whole content, both ways, from a fresh open.
  index =
      BtreeIndex::open(openReal(path, OpenMode::kRead), "model.ndx", key_length, nullptr, &status);
  ASSERT_TRUE(index) << status.message;
  std::vector<ModelEntry> forward, backward;
  uint32_t record = 0;
  std::string key;
  while (index->next(&record, &key).ok && record != 0) forward.push_back({key, record});
  while (index->previous(&record, &key).ok && record != 0) backward.push_back({key, record});
  // The backward walk starts past the end, where the forward loop left the cursor, so it collects
  // the entries in reverse.
  std::reverse(backward.begin(), backward.end());
  const std::vector<ModelEntry> expected(model.begin(), model.end());
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, expected);
}

// ---- Page touches ----

TEST_F(BtreeIndexTest, OpenReadsOnlyTheHeaderAndSearchTouchesOnePagePerLevel) {
  {
    auto index = make(12);
    std::mt19937 random(3);
    for (uint32_t i = 1; i <= 50000; ++i) {
      ASSERT_TRUE(index->insert(std::to_string(random()), i));
    }
  }
  uint64_t reads = 0;
  Status status;
  auto index = BtreeIndex::open(
      std::make_unique<storage_test::CountingFile>(openReal(path_, OpenMode::kRead), &reads),
      "test.ndx", 12, nullptr, &status);
  ASSERT_TRUE(index) << status.message;
  // Opening costs a single read, whatever the size of the tree.
  EXPECT_EQ(reads, 1u);
  bool found = false;
  uint32_t record = 0;
  ASSERT_TRUE(index->search("123", &found, &record));
  // 50,000 entries of 16 bytes: two or three levels of 4096-byte pages.
  EXPECT_LE(reads, 1u + 3u);
  const uint64_t before = reads;
  ASSERT_TRUE(index->search("987", &found, &record));
  EXPECT_LE(reads - before, 2u);  // the root is cached
}

// ---- Damaged and foreign files ----

class DamagedIndexTest : public BtreeIndexTest {
 protected:
  // An index of several levels with 64-byte pages, key length 5.
  void build() {
    auto index = make(5, 64);
    // 37 and 1000 share no factor, so the 200 keys are distinct and arrive in scattered order.
    for (uint32_t i = 1; i <= 200; ++i)
      ASSERT_TRUE(index->insert(std::to_string(i * 37 % 1000), i));
  }
  std::string bytes() { return corvasel_test::readFile(path_); }
  void put(const std::string& contents) { corvasel_test::writeFile(path_, contents); }
  // Opens and uses the index every way; each call may fail, none may crash or hang.
  void exercise() {
    Status status;
    auto index = reopen(5, &status);
    // A refused open is an accepted outcome, but it must say why.
    if (!index) {
      EXPECT_FALSE(status.message.empty());
      return;
    }
    uint32_t record = 0;
    bool found = false;
    // The limit is above the 200 entries that build makes, so a sound index is walked to its end
    // while links that run in a circle still stop.
    for (int i = 0; i < 300 && index->next(&record) && record != 0; ++i) {
    }
    for (int i = 0; i < 300 && index->previous(&record) && record != 0; ++i) {
    }
    // In the index that build makes, 370 and 999 are present (records 10 and 27), while 0 and 500
    // are absent.
    for (const char* key : {"0", "370", "500", "999"}) {
      (void)index->search(key, &found, &record);
      (void)index->next(&record);
      (void)index->previous(&record);
    }
    for (uint32_t i = 1; i <= 60; ++i) (void)index->insert(std::to_string(i * 13), 1000 + i);
    // These are the first 60 pairs that build inserted, so on undamaged pages the removes find
    // real entries.
    for (uint32_t i = 1; i <= 60; ++i) (void)index->remove(std::to_string(i * 37 % 1000), i);
  }
};

TEST_F(DamagedIndexTest, ForeignOrTruncatedHeaderIsRefusedWithAMessage) {
  build();
  const std::string good = bytes();
  struct Case {
    const char* name;
    std::string contents;
    const char* message;
  };
  std::string wrong_key = good;
  // Byte 6 of the header is part of the key length, as the expected message shows.
  wrong_key[6] = 12;
  std::string beyond = good;
  storage::putU32(reinterpret_cast<uint8_t*>(beyond.data()) + 16, 100000);  // page count
  const Case cases[] = {
      {"foreign", std::string(2048, 'x'), "not an index file"},
      {"short", good.substr(0, 10), "not an index file"},
      {"wrong key length", wrong_key, "key length 12 where 5"},
      {"pages past the end", beyond, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.contents);
    Status status;
    EXPECT_FALSE(reopen(5, &status));
    EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
    EXPECT_NE(status.message.find("test.ndx"), std::string::npos);
  }
}

TEST_F(DamagedIndexTest, BadPagesGiveErrors) {
  build();
  const std::string good = bytes();
  const uint32_t pages = static_cast<uint32_t>(good.size() / 64);
  auto at = [](std::string& s, size_t offset) {
    return reinterpret_cast<uint8_t*>(s.data()) + offset;
  };
  // The header keeps the root's page number at byte 12. The cast only satisfies the helper's
  // signature; nothing is written to the good copy.
  const uint32_t root = storage::getU32(at(const_cast<std::string&>(good), 12));
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
    int width;
  };
  // A page starts at its number times 64, with its kind at byte 0, its count at byte 2 and, in the
  // root here, the first child at byte 4. Page 0 is the header and can't be a child.
  const Case cases[] = {
      {"root child points at itself", root * 64 + 4, root, 4},
      {"root child points past the end", root * 64 + 4, pages + 5, 4},
      {"root child points at the header", root * 64 + 4, 0, 4},
      {"root of the wrong kind", root * 64, 'L', 1},
      {"count too large", root * 64 + 2, 999, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = good;
    if (c.width == 4) storage::putU32(at(damaged, c.offset), c.value);
    if (c.width == 2) storage::putU16(at(damaged, c.offset), static_cast<uint16_t>(c.value));
    if (c.width == 1) *at(damaged, c.offset) = static_cast<uint8_t>(c.value);
    put(damaged);
    Status status;
    auto index = reopen(5, &status);
    ASSERT_TRUE(index) << status.message;  // the header is sound
    uint32_t record = 0;
    // The first step descends through the root to its first child, so each of these damages is met
    // at once.
    status = index->next(&record);
    EXPECT_FALSE(status);
    EXPECT_NE(status.message.find("damaged"), std::string::npos) << status.message;
    exercise();
  }
}

TEST_F(DamagedIndexTest, LeafChainLoopEnds) {
  auto index = make(5, 64);
  for (uint32_t i = 1; i <= 30; ++i) ASSERT_TRUE(index->insert(std::to_string(100 + i), i));
  // Closes the index before its file is read and rewritten behind it.
  index.reset();
  // Point every leaf's next link back at the first leaf.
  std::string damaged = bytes();
  uint32_t first_leaf = 0;
  for (uint32_t p = 1; p < damaged.size() / 64; ++p) {
    uint8_t* page = reinterpret_cast<uint8_t*>(damaged.data()) + p * 64;
    if (page[0] != 'L') continue;
    // Bytes 4 to 7 of a leaf link to the leaf before it, and 0 there marks the first one.
    if (storage::getU32(page + 4) == 0) first_leaf = p;
  }
  for (uint32_t p = 1; p < damaged.size() / 64; ++p) {
    uint8_t* page = reinterpret_cast<uint8_t*>(damaged.data()) + p * 64;
    // The first leaf keeps its own link, so the walk gets to the second leaf and is sent back from
    // there, again and again.
    if (page[0] == 'L' && p != first_leaf) storage::putU32(page + 8, first_leaf);
  }
  put(damaged);
  Status status;
  index = reopen(5, &status);
  ASSERT_TRUE(index);
  uint32_t record = 0;
  int steps = 0;
  while (index->next(&record) && record != 0 && steps < 10000) ++steps;
  EXPECT_LT(steps, 10000);  // the walk does not go on for ever
}

TEST_F(DamagedIndexTest, FlippedBytesNeverCrash) {
  build();
  const std::string good = bytes();
  std::mt19937 random(4);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = good;
    const int flips = 1 + random() % 4;
    for (int i = 0; i < flips; ++i) {
      damaged[random() % damaged.size()] = static_cast<char>(random());
    }
    // About one round in eight also cuts the file short, possibly inside the header or down to
    // nothing.
    if (random() % 8 == 0) damaged.resize(random() % damaged.size());
    put(damaged);
    exercise();
  }
}

// ---- Failed writes and rollbacks underneath ----

TEST_F(BtreeIndexTest, RollbackUnderneathIsSeenThroughTheGeneration) {
  // Declared before the index that is given its address, so it is still there when that index is
  // destroyed.
  uint64_t generation = 0;
  {
    auto index = make(5, 64);
    for (uint32_t i = 1; i <= 20; ++i) ASSERT_TRUE(index->insert(std::to_string(100 + i), i));
  }
  const std::string before = corvasel_test::readFile(path_);
  Status status;
  auto index = reopen(5, &status, &generation);
  ASSERT_TRUE(index);
  for (uint32_t i = 21; i <= 80; ++i) ASSERT_TRUE(index->insert(std::to_string(100 + i), i));
  uint32_t record = 0;
  bool found = false;
  ASSERT_TRUE(index->search("150", &found, &record));
  ASSERT_TRUE(found);
  // What a rollback does: the bytes go back, and the generation changes.
  {
    auto file = openReal(path_, OpenMode::kReadWrite);
    // Emptied first, because the saved bytes are fewer than the grown file holds and writing them
    // alone would leave the later pages at the end.
    ASSERT_TRUE(file->truncate(0));
    ASSERT_TRUE(file->writeAt(0, before.data(), before.size()));
  }
  // The change of this number tells the open index that what it remembers of the file is out of
  // date.
  ++generation;
  ASSERT_TRUE(index->search("150", &found, &record));
  EXPECT_FALSE(found);
  ASSERT_TRUE(index->first(&record));
  // Starts at 1 for the entry that first has already returned.
  int count = 1;
  while (next(*index) != 0) ++count;
  EXPECT_EQ(count, 20);
  ASSERT_TRUE(index->insert("150", 50));  // and it goes on working
}

}  // namespace
