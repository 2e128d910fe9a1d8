/*
 * Puts repeatable random changes through a record file, its two indexes and some plain files, each
 * unit between one begin and one commit of the DataDirectory. createStore has to run before
 * openStore, whose handles the other functions share through Store. runUnit seeds a generator and
 * lends it to oneChange, where the draws also depend on which records are live, so their number
 * and order are part of the result. Errors travel up as a Status, and a unit that fails partway is
 * rolled back. checkIndexes judges the indexes by the records alone.
 */
#include "bench/crash/crash_units.h"

#include <cstring>
#include <random>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/little_endian.h"

namespace crash {

using platform::OpenMode;
using platform::Status;
using storage::DataDirectory;

namespace {

constexpr uint32_t kLineLength = 74;
constexpr uint32_t kNameLength = 12;
constexpr uint32_t kCodeOffset = 12;
constexpr uint32_t kCodeLength = 5;
constexpr uint64_t kPlainSize = 8192;
constexpr int kSideFiles = 3;

std::string_view nameOf(const uint8_t* line) {
  return {reinterpret_cast<const char*>(line), kNameLength};
}
std::string_view codeOf(const uint8_t* line) {
  return {reinterpret_cast<const char*>(line) + kCodeOffset, kCodeLength};
}

// The name takes at most 8 bytes, as in WASHER19, and zeros fill the rest of its 12. The code runs
// from 10000 to 10399, so it has five digits. Byte 17 stays zero because the filler starts at 18.
void makeLine(std::mt19937_64& rng, uint8_t* line) {
  static const char* const kNames[] = {"BOLT", "NUT", "WASHER", "HINGE", "LATCH", "SPRING", "PIN"};
  std::string name = kNames[rng() % 7];
  if (rng() % 2) name += std::to_string(rng() % 20);
  std::memset(line, 0, kLineLength);
  std::memcpy(line, name.data(), name.size());
  const std::string code = std::to_string(10000 + rng() % 400);
  std::memcpy(line + kCodeOffset, code.data(), kCodeLength);
  for (uint32_t i = kCodeOffset + kCodeLength + 1; i < kLineLength; ++i) {
    line[i] = static_cast<uint8_t>(rng());
  }
}

// A live record chosen at random, 0 when none is found in a few tries.
Status pickLive(Store& store, std::mt19937_64& rng, uint32_t* n, uint8_t* line) {
  uint32_t count = 0;
  *n = 0;
  // The count takes in deleted records too. With an empty file this returns Ok and leaves *n at 0.
  if (Status s = store.lines->recordCount(&count); !s || count == 0) return s;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const uint32_t candidate = 1 + static_cast<uint32_t>(rng() % count);
    if (Status s = store.lines->read(candidate, line); !s) return s;
    if (!storage::isDeletedRecord(line)) {
      *n = candidate;
      return Status::Ok();
    }
  }
  // Four deleted picks in a row also end in Ok with *n at 0; line then holds a deleted record, so
  // callers test n before using it.
  return Status::Ok();
}

Status indexLine(Store& store, const uint8_t* line, uint32_t n) {
  Status s = store.by_name->insert(nameOf(line), n);
  return s ? store.by_code->insert(codeOf(line), n) : s;
}

Status unindexLine(Store& store, const uint8_t* line, uint32_t n) {
  Status s = store.by_name->remove(nameOf(line), n);
  return s ? store.by_code->remove(codeOf(line), n) : s;
}

// Of the 100 values of kind, 0-39 add a record, 40-59 rewrite one, 60-74 delete one, 75-89 write
// plain bytes and 90-99 switch a side file. An extra or moved draw would change what the rest of
// the unit does.
Status oneChange(DataDirectory& dir, Store& store, std::mt19937_64& rng) {
  uint8_t line[kLineLength];
  uint32_t n = 0;
  const uint64_t kind = rng() % 100;
  if (kind < 40) {
    makeLine(rng, line);
    Status s = store.lines->add(line, &n);
    return s ? indexLine(store, line, n) : s;
  }
  if (kind < 75) {
    if (Status s = pickLive(store, rng, &n, line); !s || n == 0) return s;
    // The old keys must leave the indexes first: they are read from line, which makeLine
    // overwrites in a rewrite.
    Status s = unindexLine(store, line, n);
    if (kind < 60) {
      makeLine(rng, line);
      if (s) s = store.lines->write(n, line);
      return s ? indexLine(store, line, n) : s;
    }
    return s ? store.lines->remove(n) : s;
  }
  if (kind < 90) {
    std::vector<uint8_t> bytes(1 + rng() % 300);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    // The offset stays below 8192 less the length, at most 7891 for 300 bytes, so the write ends
    // inside the file and its size never changes.
    return store.plain->writeAt(rng() % (kPlainSize - bytes.size()), bytes.data(), bytes.size());
  }
  const std::string side = "side" + std::to_string(1 + rng() % kSideFiles) + ".dat";
  // The same draw removes the file or creates it, depending on what earlier changes left behind.
  if (dir.exists(side)) return dir.removeFile(side);
  Status s;
  auto file = dir.openFile(side, OpenMode::kCreateNew, &s);
  if (!file) return s;
  std::vector<uint8_t> bytes(rng() % 10000);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return file->writeAt(0, bytes.data(), bytes.size());
}

}  // namespace

Status createStore(DataDirectory& dir) {
  Status s = dir.begin();
  if (!s) return s;
  auto lines = dir.openFile("lines.dat", OpenMode::kTruncate, &s);
  if (lines) storage::RecordFile::create(std::move(lines), "lines.dat", kLineLength, nullptr, &s);
  for (const char* name : {"lines.stx", "lines.ndx", "counter.dat", "history/plain.dat"}) {
    if (!s) break;
    // The handle is dropped at once, as this step only has to leave an empty file.
    dir.openFile(name, OpenMode::kTruncate, &s);
  }
  if (s) {
    auto plain = dir.openFile("history/plain.dat", OpenMode::kReadWrite, &s);
    if (plain) s = plain->truncate(kPlainSize);
  }
  if (s) {
    auto counter = dir.openFile("counter.dat", OpenMode::kReadWrite, &s);
    const uint8_t zero[4] = {};
    // A zero here makes lastUnit report 0, so the writer starts with unit 1.
    if (counter) s = counter->writeAt(0, zero, sizeof zero);
  }
  if (!s) {
    dir.rollback();
    return s;
  }
  return dir.commit();
}

std::unique_ptr<Store> openStore(DataDirectory& dir, Status* status) {
  auto store = std::make_unique<Store>();
  const uint64_t* generation = dir.generationCounter();
  auto file = dir.openFile("lines.dat", OpenMode::kReadWrite, status);
  if (file)
    store->lines =
        storage::RecordFile::open(std::move(file), "lines.dat", kLineLength, generation, status);
  if (!store->lines) return nullptr;
  file = dir.openFile("lines.stx", OpenMode::kReadWrite, status);
  if (file)
    store->by_name =
        storage::BtreeIndex::open(std::move(file), "lines.stx", kNameLength, generation, status);
  if (!store->by_name) return nullptr;
  file = dir.openFile("lines.ndx", OpenMode::kReadWrite, status);
  if (file)
    store->by_code =
        storage::BtreeIndex::open(std::move(file), "lines.ndx", kCodeLength, generation, status);
  if (!store->by_code) return nullptr;
  store->counter = dir.openFile("counter.dat", OpenMode::kReadWrite, status);
  if (!store->counter) return nullptr;
  store->plain = dir.openFile("history/plain.dat", OpenMode::kReadWrite, status);
  if (!store->plain) return nullptr;
  return store;
}

Status lastUnit(Store& store, uint32_t* unit) {
  uint8_t bytes[4];
  size_t got = 0;
  Status s = store.counter->readAt(0, bytes, sizeof bytes, &got);
  // A short counter is an error, so that it is not mistaken for a store at unit 0.
  if (s && got != sizeof bytes) s = Status::Error("counter.dat: short");
  *unit = s ? storage::getU32(bytes) : 0;
  return s;
}

Status runUnit(DataDirectory& dir, Store& store, uint64_t seed, uint32_t unit) {
  // Seed 2 with unit 5 gives 2000011. Neighbouring seeds share values only once unit numbers reach
  // 1000003.
  std::mt19937_64 rng(seed * 1000003u + unit);
  Status s = dir.begin();
  if (!s) return s;
  for (uint64_t changes = 1 + rng() % 12; s && changes > 0; --changes) {
    s = oneChange(dir, store, rng);
  }
  uint8_t bytes[4];
  storage::putU32(bytes, unit);
  // Written inside the same transaction as the changes, so the stored number advances only
  // together with them.
  if (s) s = store.counter->writeAt(0, bytes, sizeof bytes);
  if (!s) {
    dir.rollback();
    return s;
  }
  return dir.commit();
}

// Collects the wanted pairs of key and record number, then walks each index until n comes back as
// 0. A key left from a deleted record, a missing key or a wrong number makes the sets differ.
Status checkIndexes(Store& store) {
  uint32_t count = 0;
  if (Status s = store.lines->recordCount(&count); !s) return s;
  std::set<std::pair<std::string, uint32_t>> want_names, want_codes;
  uint8_t line[kLineLength];
  for (uint32_t n = 1; n <= count; ++n) {
    if (Status s = store.lines->read(n, line); !s) return s;
    if (storage::isDeletedRecord(line)) continue;
    // The number belongs in the pair because many records share a name; keyText brings the key
    // into the form the index walk is compared in.
    want_names.emplace(store.by_name->keyText(nameOf(line)), n);
    want_codes.emplace(store.by_code->keyText(codeOf(line)), n);
  }
  for (auto [index, want] :
       {std::pair{store.by_name.get(), &want_names}, std::pair{store.by_code.get(), &want_codes}}) {
    std::set<std::pair<std::string, uint32_t>> got;
    uint32_t n = 0;
    std::string key;
    Status s = index->first(&n, &key);
    while (s && n != 0) {
      got.emplace(key, n);
      s = index->next(&n, &key);
    }
    if (!s) return s;
    if (got != *want) {
      return Status::Error(index->name() + ": " + std::to_string(got.size()) +
                           " entries, not the " + std::to_string(want->size()) +
                           " keys of the live records");
    }
  }
  return Status::Ok();
}

}  // namespace crash
