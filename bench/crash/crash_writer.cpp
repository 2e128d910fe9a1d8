// The writer of the crash test: opens the store in the directory it is given (recovering what a
// kill left), then commits one unit after the other until it is killed or has run `units` units.
// With BUDGET, a unit keeps at most that many bytes of page images in memory (a budget of a page
// or two makes nearly every unit spill under the journal before its commit).
//
//   crash_writer DIR SEED UNITS [BUDGET]
#include <cstdio>
#include <cstdlib>

#include "bench/crash/crash_units.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: crash_writer DIR SEED UNITS [BUDGET]\n");
    return 2;
  }
  platform::Status status;
  auto dir = storage::DataDirectory::open(argv[1], &status);
  if (dir && argc == 5) dir->setMemoryBudget(std::strtoull(argv[4], nullptr, 10));
  std::unique_ptr<crash::Store> store;
  if (dir) store = crash::openStore(*dir, &status);
  uint32_t unit = 0;
  if (store) status = crash::lastUnit(*store, &unit);
  const uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  for (long left = std::atol(argv[3]); status && left > 0; --left) {
    status = crash::runUnit(*dir, *store, seed, ++unit);
  }
  if (!status) {
    std::fprintf(stderr, "crash_writer: %s\n", status.message.c_str());
    return 1;
  }
  return 0;
}
