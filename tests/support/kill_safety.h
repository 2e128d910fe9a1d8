// The kill-safety check of the programs that change files in one unit of work: a run killed with
// SIGKILL at random instants leaves the files it changes exactly as before it or exactly as after
// one whole run, once the next program has opened the directory (which finishes or undoes the
// killed unit); and, where asked, running it again then does the work exactly once.
//
//   corvasel_test::KillSafety k;
//   k.vendor = shop.vendor();
//   k.reset = [&] { shop.writeItems(items); };
//   k.run = [&](int kill_ms) { return shop.run("perreset", {...}, "<F5>", kill_ms); };
//   k.files = [&] { return shop.files(); };
//   const corvasel_test::KillSafetyResult r = corvasel_test::checkKillSafety(k);
//   EXPECT_NE(r.after, r.before);
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "tests/support/harness.h"

namespace corvasel_test {

// Contents of files by name.
using FileContents = std::map<std::string, std::string>;

struct KillSafety {
  std::string vendor;                            // the directory the program changes
  std::function<void()> reset;                   // puts the files as before a run
  std::function<Outcome(int kill_after_ms)> run;  // one run; killed after that many ms when > 0
  std::function<FileContents()> files;           // the files the run changes, as they are now
  int kills = 12;
  unsigned seed = 20261220;
  // The instants the kills fall at, [first, last] ms, from the time of the whole run; empty:
  // [1, whole + 20].
  std::function<std::pair<int, int>(int whole_ms)> window;
  // After each kill the run is done again to its end: it must leave the files as after one
  // whole run.
  bool run_again = false;
};

struct KillSafetyResult {
  FileContents before, after;  // before a run, and after one whole run
  int whole_run_ms = 0;
  int as_before = 0, as_after = 0;  // how the kills fell
};

// reset(), a whole run (status 0) timed, then `kills` times: reset(), a run killed at a random
// instant of the window, the directory opened, no journal left, the files as before or as after
// (the differing ones named); then the run again when asked. Fails the test where that does not
// hold; the caller checks before and after themselves (that the run changed something, say).
KillSafetyResult checkKillSafety(const KillSafety& k);

}  // namespace corvasel_test
