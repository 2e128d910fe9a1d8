// The units of work of the crash test, shared by the writer that gets killed and the checker
// that replays them.
//
// The test store, in one directory:
//   lines.dat           record file, 74-byte records: bytes 0-11 a name (key of lines.stx, few
//                       distinct names, so the index holds duplicates), bytes 12-16 a code (key of
//                       lines.ndx), the rest filler
//   lines.stx, .ndx     B+tree indexes over those keys
//   counter.dat         4 bytes: the number of the last unit committed
//   history/plain.dat   a plain-offset file (as the history files are written)
//   side1.dat...        files created and removed by the units
//
// Unit u is fixed by (seed, u) and the state the store is in: adds, rewrites (with new keys),
// deletes, plain-offset writes, creations and removals, then the counter; committed as one unit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/btree_index.h"
#include "storage/record_file.h"
#include "storage/transaction.h"

namespace crash {

struct Store {
  std::unique_ptr<storage::RecordFile> lines;
  std::unique_ptr<storage::BtreeIndex> by_name;
  std::unique_ptr<storage::BtreeIndex> by_code;
  std::unique_ptr<platform::File> counter;
  std::unique_ptr<platform::File> plain;
};

// Creates the empty store (unit 0). `dir` must hold a history/ directory.
platform::Status createStore(storage::DataDirectory& dir);
std::unique_ptr<Store> openStore(storage::DataDirectory& dir, platform::Status* status);

platform::Status lastUnit(Store& store, uint32_t* unit);
// Runs and commits unit `unit` (the one after lastUnit).
platform::Status runUnit(storage::DataDirectory& dir, Store& store, uint64_t seed, uint32_t unit);
// Each index holds exactly the keys of the live records of lines.dat.
platform::Status checkIndexes(Store& store);

}  // namespace crash
