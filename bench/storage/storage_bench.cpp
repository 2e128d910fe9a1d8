// Index speed beside SQLite, same keys, same machine, same run:
//   Insert     100,000 12-byte keys in random order in one unit of work (one transaction)
//   Search     100,000 random searches of keys that are present
//   Walk       the whole index in key order
//   OpenSearch opening a 1,000,000-key index and one search
//   Commit     one small unit of work committed, of each kind a saved line or a posting makes:
//              a 74-byte record rewritten in a 1.5 MB file (a line changed), a record appended
//              with its header and an index entry (a line added), a file created, a file
//              removed; beside SQLite updating one row in one transaction
// Both sides work on files in a temporary directory, sync at commit and cache up to 32 MiB of
// pages.
//
//   build/bin/storage_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "storage/btree_index.h"
#include "storage/transaction.h"

namespace {

// Gives a B-tree index and SQLite the same seeded pseudo-random keys and times the same steps on
// each through Google Benchmark. The index benchmarks open files by name in one shared temporary
// directory, fill them in one unit of work or transaction, and then loop over the timed part. The
// small-commit benchmarks use a data directory's begin, commit and removeFile on small records
// instead. Failures passed to check end the whole process, so a benchmark that finishes has had
// its checked results confirmed. Record numbers start at 1, because the walk reads 0 as the end of
// the index.
constexpr int kKeys = 100000;
constexpr int kBigKeys = 1000000;
// The generated keys have 11 characters, one fewer than this length.
constexpr uint32_t kKeyLength = 12;

std::string tempDir() {
  // Runs once, on the first call, so later calls share one directory. mkdtemp fills in the X's of
  // the local array and returns a pointer to it, hence the copy into a string. The removal handler
  // is registered after this string is built, so at exit it runs before the string is destroyed
  // and can still read the path.
  static const std::string dir = [] {
    char pattern[] = "/tmp/storage_bench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  // The files go with the run.
  static const bool cleanup = (std::atexit([] { std::filesystem::remove_all(dir); }), true);
  (void)cleanup;
  return dir;
}

// 11 letters and digits: a stock number as typed.
std::vector<std::string> randomKeys(int n, unsigned seed) {
  // The standard fixes the output of mt19937, so a seed gives the same keys on each run and to
  // both sides. Repeated keys are not filtered out.
  std::mt19937 random(seed);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::string> keys(n);
  for (auto& key : keys) {
    key.resize(11);
    // The array also holds a terminating null at position 36; the remainder of 0 to 35 keeps it
    // out of the keys.
    for (char& c : key) c = alphabet[random() % 36];
  }
  return keys;
}

const std::vector<std::string>& keys() {
  // Built on the first call and kept, so the benchmarks of both sides draw on one list.
  static const std::vector<std::string> k = randomKeys(kKeys, 1);
  return k;
}

// std::exit runs the atexit handler, so the temporary directory is removed after a failure too. It
// does not destroy the caller's local objects.
void check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "storage_bench: %s\n", what.c_str());
    std::exit(1);
  }
}

void check(const platform::Status& status) { check(status.ok, status.message); }

// ---- Ours ----

struct Ours {
  // Declared before the index so that it is destroyed after it: the index is handed this
  // directory's generation counter.
  std::unique_ptr<storage::DataDirectory> dir;
  std::unique_ptr<storage::BtreeIndex> index;
};

// With fresh set, the file is emptied and a new index is written into it. Otherwise the file must
// already hold an index, and it is opened for reading only. Creation happens before the caller's
// begin, so it is not part of the unit of work being timed.
Ours openOurs(const std::string& name, bool fresh) {
  Ours ours;
  platform::Status status;
  ours.dir = storage::DataDirectory::open(tempDir(), &status);
  check(status);
  auto file = ours.dir->openFile(
      name, fresh ? platform::OpenMode::kTruncate : platform::OpenMode::kRead, &status);
  check(status);
  ours.index = fresh ? storage::BtreeIndex::create(std::move(file), name, kKeyLength,
                                                   ours.dir->generationCounter(), &status)
                     : storage::BtreeIndex::open(std::move(file), name, kKeyLength,
                                                 ours.dir->generationCounter(), &status);
  check(status);
  return ours;
}

// Key i gets record number i + 1, so the first gets 1 and 0 stays free as the end mark. The
// directory and index are closed on return, and the caller opens the file anew.
void fillOurs(const std::string& name, const std::vector<std::string>& k) {
  Ours ours = openOurs(name, true);
  check(ours.dir->begin());
  for (size_t i = 0; i < k.size(); ++i) check(ours.index->insert(k[i], i + 1));
  check(ours.dir->commit());
}

void BM_Insert_Ours(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Ours ours = openOurs("insert.stx", true);
    state.ResumeTiming();
    check(ours.dir->begin());
    for (size_t i = 0; i < keys().size(); ++i) check(ours.index->insert(keys()[i], i + 1));
    check(ours.dir->commit());
  }
}

void BM_Search_Ours(benchmark::State& state) {
  fillOurs("search.stx", keys());
  Ours ours = openOurs("search.stx", false);
  // The SQLite search uses the same seed, so both sides look up the same keys in the same order.
  // One pass is 100,000 searches, and the reported time is for that whole batch.
  std::mt19937 random(2);
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) {
      bool found = false;
      uint32_t record = 0;
      check(ours.index->search(keys()[random() % kKeys], &found, &record));
      check(found, "key not found");
    }
  }
}

void BM_Walk_Ours(benchmark::State& state) {
  fillOurs("walk.stx", keys());
  Ours ours = openOurs("walk.stx", false);
  for (auto _ : state) {
    uint32_t record = 0;
    int n = 0;
    // The index keeps the position itself: first and next only hand back a record number, and 0
    // means there are no more entries.
    check(ours.index->first(&record));
    while (record != 0) {
      ++n;
      check(ours.index->next(&record));
    }
    check(n == kKeys, "walk incomplete");
  }
}

void BM_OpenSearch_Ours(benchmark::State& state) {
  static const std::vector<std::string> big = randomKeys(kBigKeys, 3);
  // The library may call this function several times while it settles the number of passes. The
  // statics make the million keys and their index only once.
  static bool filled = (fillOurs("big.stx", big), true);
  (void)filled;
  std::mt19937 random(4);
  for (auto _ : state) {
    platform::Status status;
    // Opened straight from the file system with no generation counter, so the cost of opening a
    // data directory stays out of the figure.
    auto file =
        platform::realFileSystem().open(tempDir() + "/big.stx", platform::OpenMode::kRead, &status);
    auto index =
        storage::BtreeIndex::open(std::move(file), "big.stx", kKeyLength, nullptr, &status);
    check(status);
    bool found = false;
    uint32_t record = 0;
    check(index->search(big[random() % kBigKeys], &found, &record));
    check(found, "key not found");
  }
}

// ---- Small commits ----

constexpr size_t kLineBytes = 74;
// A 10-byte header and 20,000 records of 74 bytes: 1,480,010 bytes.
constexpr uint64_t kSalesFileBytes = 20000 * kLineBytes + 10;

std::unique_ptr<storage::DataDirectory> openCommitDir() {
  platform::Status status;
  auto dir = storage::DataDirectory::open(tempDir(), &status);
  check(status);
  return dir;
}

std::unique_ptr<platform::File> openOrMake(storage::DataDirectory& dir, const std::string& name,
                                           uint64_t bytes) {
  platform::Status status;
  auto file = dir.openFile(name, platform::OpenMode::kCreate, &status);
  check(status);
  uint64_t size = 0;
  check(file->size(&size));
  // A file that is too short is overwritten with zeros from its start; one that is long enough
  // keeps its contents. A repeated call therefore reuses the file of the call before.
  if (size < bytes) {
    const std::string zeros(bytes, '\0');
    check(file->writeAt(0, zeros.data(), zeros.size()));
  }
  return file;
}

void BM_CommitRewrite_Ours(benchmark::State& state) {
  auto dir = openCommitDir();
  auto file = openOrMake(*dir, "rewrite.dat", kSalesFileBytes);
  std::mt19937 random(5);
  char line[kLineBytes];
  for (auto _ : state) {
    std::memset(line, 'a' + static_cast<int>(random() % 26), sizeof line);
    check(dir->begin());
    // The record number runs from 0 to 19,999. The last record starts at 10 + 19,999 * 74 =
    // 1,479,936 and ends at 1,480,010, the size of the file, so a rewrite never lengthens it.
    check(file->writeAt(10 + (random() % 20000) * kLineBytes, line, sizeof line));
    check(dir->commit());
  }
}

void BM_CommitAppend_Ours(benchmark::State& state) {
  auto dir = openCommitDir();
  auto file = openOrMake(*dir, "append.dat", 10);
  platform::Status status;
  auto index_file = dir->openFile("append.stx", platform::OpenMode::kTruncate, &status);
  check(status);
  auto index = storage::BtreeIndex::create(std::move(index_file), "append.stx", kKeyLength,
                                           dir->generationCounter(), &status);
  check(status);
  uint32_t records = 0;
  char line[kLineBytes] = {};
  for (auto _ : state) {
    check(dir->begin());
    ++records;
    // Record 1 goes to offset 10, record 2 to offset 84. The count is raised first, hence the
    // subtraction.
    check(file->writeAt(10 + (records - 1) * uint64_t{kLineBytes}, line, sizeof line));
    // The new count goes into bytes 4 to 7 of the 10-byte header, in the machine's own byte order.
    check(file->writeAt(4, &records, sizeof records));
    // After 100,000 records the keys come round again, each with a new record number.
    check(index->insert(keys()[records % kKeys], records));
    check(dir->commit());
  }
}

void BM_CommitCreate_Ours(benchmark::State& state) {
  auto dir = openCommitDir();
  int n = 0;
  char line[kLineBytes] = {};
  for (auto _ : state) {
    platform::Status status;
    check(dir->begin());
    // The number in the name makes each pass create a file that does not exist yet, inside the
    // unit of work.
    auto file =
        dir->openFile("made" + std::to_string(++n) + ".dat", platform::OpenMode::kCreate, &status);
    check(status);
    check(file->writeAt(0, line, sizeof line));
    check(dir->commit());
    // Only creating, writing and committing are timed. The handle is released before the file is
    // removed.
    state.PauseTiming();
    file.reset();
    check(dir->removeFile("made" + std::to_string(n) + ".dat"));  // the directory stays small
    state.ResumeTiming();
  }
}

void BM_CommitRemove_Ours(benchmark::State& state) {
  auto dir = openCommitDir();
  char line[kLineBytes] = {};
  for (auto _ : state) {
    state.PauseTiming();
    // The file is made with plain stdio while the timer is stopped, so the directory object takes
    // part only in the removal. That one call, with no begin or commit around it, is the whole
    // timed step.
    const std::string path = tempDir() + "/gone.dat";
    FILE* made = std::fopen(path.c_str(), "wb");
    check(made && std::fwrite(line, 1, sizeof line, made) == sizeof line, "make gone.dat");
    std::fclose(made);
    state.ResumeTiming();
    check(dir->removeFile("gone.dat"));
  }
}

// ---- SQLite ----

sqlite3* openSqlite(const std::string& name, bool fresh) {
  // Without fresh, the database must already hold the table and index, as nothing is created. No
  // journal or synchronous setting is changed, so SQLite's defaults apply.
  const std::string path = tempDir() + "/" + name;
  if (fresh) std::remove(path.c_str());
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite open");
  // The same 32 MiB of page cache as our index keeps.
  sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
  if (fresh) {
    // The index holds both k and rec, so the searches and the walk can be answered from it without
    // reading the table.
    check(sqlite3_exec(db, "CREATE TABLE t(k TEXT, rec INTEGER); CREATE INDEX tk ON t(k, rec);",
                       nullptr, nullptr, nullptr) == SQLITE_OK,
          "sqlite create");
  }
  return db;
}

void fillSqlite(sqlite3* db, const std::vector<std::string>& k) {
  // Without the explicit transaction, SQLite would commit each insert by itself.
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
  for (size_t i = 0; i < k.size(); ++i) {
    // SQLITE_STATIC means SQLite does not copy the text, so the string must stay unchanged until
    // the step is done; k outlives the loop.
    sqlite3_bind_text(insert, 1, k[i].data(), static_cast<int>(k[i].size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 2, static_cast<int64_t>(i + 1));
    check(sqlite3_step(insert) == SQLITE_DONE, "insert");
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
}

void BM_Insert_SQLite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = openSqlite("insert.db", true);
    state.ResumeTiming();
    fillSqlite(db, keys());
    // Closing is left out of the time, which covers BEGIN through COMMIT, including preparing the
    // statement.
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

void BM_Search_SQLite(benchmark::State& state) {
  sqlite3* db = openSqlite("search.db", true);
  fillSqlite(db, keys());
  sqlite3_stmt* query = nullptr;
  // If a key occurs more than once, this picks its lowest record number. The order is that of the
  // index, so no sort is needed.
  sqlite3_prepare_v2(db, "SELECT rec FROM t WHERE k = ? ORDER BY k, rec LIMIT 1", -1, &query,
                     nullptr);
  std::mt19937 random(2);
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) {
      const std::string& key = keys()[random() % kKeys];
      sqlite3_bind_text(query, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      check(sqlite3_step(query) == SQLITE_ROW, "key not found");
      // Keeps the compiler from dropping the read of a result that nothing else uses.
      benchmark::DoNotOptimize(sqlite3_column_int64(query, 0));
      sqlite3_reset(query);
    }
  }
  // Statements are finalized first, since sqlite3_close refuses to close a connection that still
  // has any.
  sqlite3_finalize(query);
  sqlite3_close(db);
}

void BM_Walk_SQLite(benchmark::State& state) {
  sqlite3* db = openSqlite("walk.db", true);
  fillSqlite(db, keys());
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT rec FROM t ORDER BY k, rec", -1, &query, nullptr);
  for (auto _ : state) {
    int n = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(query, 0));
      ++n;
    }
    // Rewinds the statement so that the next pass starts again at the first row.
    sqlite3_reset(query);
    check(n == kKeys, "walk incomplete");
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
}

void BM_OpenSearch_SQLite(benchmark::State& state) {
  static const std::vector<std::string> big = randomKeys(kBigKeys, 3);
  static bool filled = [] {
    sqlite3* db = openSqlite("big.db", true);
    fillSqlite(db, big);
    sqlite3_close(db);
    return true;
  }();
  (void)filled;
  std::mt19937 random(4);
  for (auto _ : state) {
    // Each pass uses a new connection, so opening, reading the schema, preparing, searching and
    // closing are all timed.
    sqlite3* db = openSqlite("big.db", false);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT rec FROM t WHERE k = ? ORDER BY k, rec LIMIT 1", -1, &query,
                       nullptr);
    const std::string& key = big[random() % kBigKeys];
    sqlite3_bind_text(query, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    check(sqlite3_step(query) == SQLITE_ROW, "key not found");
    sqlite3_finalize(query);
    sqlite3_close(db);
  }
}

void BM_CommitRewrite_SQLite(benchmark::State& state) {
  sqlite3* db = openSqlite("rewrite.db", true);
  // The recursive query counts from 1 to 20,000, where the condition x < 20000 stops it, and gives
  // each number a row of 74 zero bytes, matching the file of the other side.
  check(sqlite3_exec(db,
                     "CREATE TABLE line(n INTEGER PRIMARY KEY, body BLOB);"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000)"
                     " INSERT INTO line SELECT x, zeroblob(74) FROM c;",
                     nullptr, nullptr, nullptr) == SQLITE_OK,
        "sqlite fill");
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db, "UPDATE line SET body = ? WHERE n = ?", -1, &update, nullptr);
  std::mt19937 random(5);
  char line[kLineBytes];
  for (auto _ : state) {
    std::memset(line, 'a' + static_cast<int>(random() % 26), sizeof line);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
    sqlite3_bind_blob(update, 1, line, sizeof line, SQLITE_STATIC);
    // Rows are numbered from 1, so the remainder of 0 to 19,999 is shifted by one. With the same
    // seed and the same two draws per pass, both sides rewrite the same records with the same
    // letters.
    sqlite3_bind_int64(update, 2, static_cast<int64_t>(1 + random() % 20000));
    check(sqlite3_step(update) == SQLITE_DONE, "update");
    sqlite3_reset(update);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
  }
  sqlite3_finalize(update);
  sqlite3_close(db);
}

// A fixed count of five passes, each inserting 100,000 keys, instead of letting the library
// choose.
BENCHMARK(BM_Insert_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Insert_SQLite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Search_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSearch_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSearch_SQLite)->Unit(benchmark::kMicrosecond);
// The small commits run for at least two seconds, to average over many syncs.
BENCHMARK(BM_CommitRewrite_Ours)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_CommitAppend_Ours)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_CommitCreate_Ours)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_CommitRemove_Ours)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_CommitRewrite_SQLite)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
