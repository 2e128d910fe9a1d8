/*
 * Kills a program at random instants and checks that its files end either as they were before the
 * run or as one whole run leaves them. An uninterrupted run first supplies the second state and
 * the time that sizes the kill window. Each round then resets the files, kills a run, opens the
 * data directory and only after that compares. The first round that matches neither state ends the
 * check with the counts so far.
 */
#include "tests/support/kill_safety.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "storage/transaction.h"

namespace corvasel_test {

namespace {

// The names of the files in which `now` and `want` differ (one side missing included).
std::string differing(const FileContents& now, const FileContents& want) {
  std::string names;
  for (const auto& [name, bytes] : now) {
    if (!want.count(name) || want.at(name) != bytes) names += " " + name;
  }
  // Names on both sides were compared above, so this loop adds just those that `now` lacks.
  for (const auto& [name, bytes] : want) {
    if (!now.count(name)) names += " " + name + " (missing)";
  }
  return names;
}

}  // namespace

KillSafetyResult checkKillSafety(const KillSafety& k) {
  KillSafetyResult r;
  k.reset();
  r.before = k.files();
  const auto started = std::chrono::steady_clock::now();
  const Outcome whole = k.run(0);
  r.whole_run_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count());
  EXPECT_EQ(whole.status, 0) << "the whole run: " << whole.err;
  if (whole.status != 0) return r;
  r.after = k.files();

  // A whole run of 80 ms with no window set gives kills from 1 to 100 ms; a late one may find the
  // program already finished.
  const auto [first, last] = k.window ? k.window(r.whole_run_ms)
                                      : std::pair<int, int>(1, r.whole_run_ms + 20);
  std::mt19937 random(k.seed);
  std::uniform_int_distribution<int> delay(first, last);
  for (int kill = 0; kill < k.kills; ++kill) {
    k.reset();
    const int kill_ms = delay(random);
    const Outcome o = k.run(kill_ms);
    const std::string when =
        "killed after " + std::to_string(kill_ms) + " ms (status " + std::to_string(o.status) + ")";
    // What the next program of the suite does first.
    platform::Status status;
    // Opening must come before the files are read, since it finishes or undoes a killed unit; read
    // earlier, they could show a half-done change.
    EXPECT_TRUE(storage::DataDirectory::open(k.vendor, &status)) << when << ": " << status.message;
    EXPECT_FALSE(journalToRecover(k.vendor + "/" + storage::kJournalName)) << when;
    const FileContents now = k.files();
    // If the run changes nothing, both states are equal and each matching round counts as before.
    if (now == r.before) {
      ++r.as_before;
    } else if (now == r.after) {
      ++r.as_after;
    } else {
      ADD_FAILURE() << when << ": neither as before nor as after; differ from after:"
                    << differing(now, r.after);
      return r;
    }
    if (!k.run_again) continue;
    const Outcome again = k.run(0);
    EXPECT_EQ(again.status, 0) << "run again after a kill at " << kill_ms << " ms: " << again.err;
    const FileContents done = k.files();
    if (done != r.after) {
      ADD_FAILURE() << "run again after a kill at " << kill_ms
                    << " ms: not as after one whole run; differ:" << differing(done, r.after);
      return r;
    }
  }
  return r;
}

}  // namespace corvasel_test
