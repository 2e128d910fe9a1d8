// The crash test: starts the writer on a store, kills it with SIGKILL at a random instant, and
// after every kill recovers the store and checks it: the counter says how many units went
// through, the same units replayed on a shadow copy (never killed) give the very same bytes in
// every file, the indexes hold exactly the keys of the live records, and no journal is left to
// recover (the empty one a commit leaves for the next unit is none).
//
//   crash_test [--kills N] [--seed S] [--max-delay-ms D] [--budget BYTES]
//
// With --budget the writer keeps at most BYTES of page images in memory: its units spill (original
// bytes to the journal, new pages in place) before they commit, so kills land inside spills too.
// Prints how many kills landed inside a commit (a journal with records on disk when the writer
// died) and ends with status 0 when every check held.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "bench/crash/crash_units.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // The lock file, and the journal a commit left empty for the next unit, are no data.
    if (!entry.is_regular_file() || entry.path().filename() == storage::kLockName) continue;
    if (entry.path().filename() == storage::kJournalName && entry.file_size() == 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[fs::relative(entry.path(), dir).string()] = bytes.str();
  }
  return files;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "crash_test: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  long kills = 300;
  uint64_t seed = 1;
  long max_delay_ms = 40;
  std::string budget;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--kills")) kills = std::atol(argv[i + 1]);
    if (!std::strcmp(argv[i], "--seed")) seed = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--max-delay-ms")) max_delay_ms = std::atol(argv[i + 1]);
    if (!std::strcmp(argv[i], "--budget")) budget = argv[i + 1];
  }
  const fs::path root = fs::temp_directory_path() / ("crash_test." + std::to_string(getpid()));
  const fs::path work = root / "work", shadow = root / "shadow";
  for (const auto& dir : {work, shadow}) fs::create_directories(dir / "history");

  platform::Status status;
  auto shadow_dir = storage::DataDirectory::open(shadow.string(), &status);
  if (!shadow_dir) return fail(status.message);
  if (status = crash::createStore(*shadow_dir); !status) return fail(status.message);
  {
    auto work_dir = storage::DataDirectory::open(work.string(), &status);
    if (!work_dir || !(status = crash::createStore(*work_dir))) return fail(status.message);
  }
  auto shadow_store = crash::openStore(*shadow_dir, &status);
  if (!shadow_store) return fail(status.message);

  std::mt19937_64 rng(seed);
  uint32_t shadow_unit = 0;
  long in_commit = 0, exited = 0;
  const std::string seed_text = std::to_string(seed);
  for (long kill_number = 1; kill_number <= kills; ++kill_number) {
    const pid_t child = fork();
    if (child == 0) {
      execl(CRASH_WRITER_PATH, "crash_writer", work.c_str(), seed_text.c_str(), "100000",
            budget.empty() ? static_cast<char*>(nullptr) : budget.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (max_delay_ms * 1000 + 1)));
    kill(child, SIGKILL);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    if (WIFEXITED(wait_status)) {
      if (WEXITSTATUS(wait_status) != 0) return fail("the writer failed");
      ++exited;
    }
    if (fs::exists(work / storage::kJournalName) && fs::file_size(work / storage::kJournalName) > 0) {
      ++in_commit;
    }

    // Recover and check the killed store.
    auto work_dir = storage::DataDirectory::open(work.string(), &status);
    if (!work_dir) return fail("recovery: " + status.message);
    auto store = crash::openStore(*work_dir, &status);
    if (!store) return fail("after kill " + std::to_string(kill_number) + ": " + status.message);
    uint32_t unit = 0;
    if (status = crash::lastUnit(*store, &unit); !status) return fail(status.message);
    if (unit < shadow_unit) return fail("a committed unit was lost");
    if (status = crash::checkIndexes(*store); !status) {
      return fail("after kill " + std::to_string(kill_number) + ": " + status.message);
    }
    store.reset();
    work_dir.reset();
    while (shadow_unit < unit) {
      status = crash::runUnit(*shadow_dir, *shadow_store, seed, ++shadow_unit);
      if (!status) return fail("shadow: " + status.message);
    }
    if (snapshot(work) != snapshot(shadow)) {
      return fail("after kill " + std::to_string(kill_number) + " at unit " + std::to_string(unit) +
                  ": the files differ from the units replayed");
    }
  }
  std::printf(
      "crash_test: %ld kills (%ld inside a commit, %ld runs ended first), %u units, "
      "every file whole and every index in step\n",
      kills, in_commit, exited, shadow_unit);
  fs::remove_all(root);
  return 0;
}
