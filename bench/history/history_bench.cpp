// The history extract over a large item master: the time of `histxfer ALL r` (the first run,
// every history record made) and of `histxfer ALL a` (a later run, every record rewritten), beside
// `cp` of the item master in the same run, with the peak memory of each; then the extract killed
// at random instants, the history files checked to be exactly as before or as after each time.
//
//   history_bench [--items N] [--kills K] [--seed S]      (defaults: 100000 items, 0 kills)
//
// Ends with status 0 when every check held.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/graph_settings.h"
#include "common/item_master.h"
#include "storage/transaction.h"

namespace fs = std::filesystem;

namespace {

constexpr char kKeys[] = "3<Enter>2<Enter>y";

struct RunResult {
  int status = -1;
  double seconds = 0;
  long peak_kib = 0;
  double cpu_seconds = 0;  // user and system
};

// Runs `argv` in `cwd` with the key script, killed after `kill_ms` when above 0. Started with
// posix_spawn, so the child's peak memory is its own and not a copy of ours.
RunResult run(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& keys,
              int kill_ms = 0) {
  std::vector<std::string> env_text = {"CORVASEL_KEYS=" + keys.string(),
                                       "CORVASEL_TODAY=2026-12-20", "PATH=/usr/bin:/bin"};
  std::vector<char*> env, args;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  RunResult result;
  int wstatus = 0;
  struct rusage usage {};
  if (kill_ms > 0) {
    const auto kill_at = start + std::chrono::milliseconds(kill_ms);
    while (wait4(pid, &wstatus, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() >= kill_at) {
        kill(pid, SIGKILL);
        wait4(pid, &wstatus, 0, &usage);
        break;
      }
      usleep(200);
    }
  } else {
    wait4(pid, &wstatus, 0, &usage);
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.peak_kib = usage.ru_maxrss;
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return result;
}

// The files the extract writes: the history directory and the graph settings file.
std::map<std::string, std::string> historyFiles(const fs::path& vendor) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(vendor)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), vendor).string();
    if (name.rfind("history", 0) != 0 && name != common::kGraphSettingsName) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[name] = bytes.str();
  }
  return files;
}

void restore(const fs::path& saved, const fs::path& vendor) {
  fs::remove_all(vendor / "history");
  fs::copy(saved / "history", vendor / "history", fs::copy_options::recursive);
}

int fail(const std::string& what) {
  std::fprintf(stderr, "history_bench: %s\n", what.c_str());
  return 1;
}

bool makeItemMaster(const fs::path& vendor, int items) {
  platform::Status status;
  auto dir = storage::DataDirectory::open(vendor.string(), &status);
  if (!dir || !dir->begin()) return false;
  auto master = common::ItemMaster::create(*dir, &status);
  if (!master) return false;
  std::mt19937 random(1);
  for (int n = 0; n < items; ++n) {
    common::ItemRecord r;
    char control[6], stock[12];
    std::snprintf(control, sizeof control, "%05d", static_cast<int>(random() % 100000));
    std::snprintf(stock, sizeof stock, "S%09u", static_cast<unsigned>(random() % 1000000000));
    r.control_number.set(control);
    r.stock_number.set(stock);
    r.description.set("Item " + std::to_string(n));
    r.vendor_name.set("Vendor");
    r.cost = n;
    r.retail_price = 2 * n;
    for (int k = 1; k <= 5; ++k) {
      r.store(k).on_hand = static_cast<uint16_t>(n % 300);
      r.store(k).period_sales = static_cast<uint16_t>((n + k) % 40);
    }
    uint32_t number = 0;
    if (!master->add(r, &number)) return false;
  }
  master.reset();
  return dir->commit().ok;
}

void report(const char* what, const RunResult& r, double cp_seconds) {
  std::printf("%-28s %7.3f s (cpu %.3f s)  %5.1f x cp  peak %6ld KiB\n", what, r.seconds,
              r.cpu_seconds, r.seconds / cp_seconds, r.peak_kib);
}

}  // namespace

int main(int argc, char** argv) {
  int items = 100000;
  int kills = 0;
  unsigned seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--items")) items = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--kills")) kills = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--seed")) seed = static_cast<unsigned>(std::atol(argv[i + 1]));
  }
  const std::string histxfer =
      (fs::absolute(fs::path(argv[0])).parent_path() / "histxfer").string();
  const fs::path root = fs::temp_directory_path() / ("history_bench." + std::to_string(getpid()));
  const fs::path vendor = root / "INVNTORY";
  fs::create_directories(vendor);
  const fs::path keys = root / "keys.txt";
  std::ofstream(keys) << kKeys;
  // Made in a child of its own: a spawned child's peak memory starts from ours, so we stay small.
  if (const pid_t maker = fork(); maker == 0) {
    _exit(makeItemMaster(vendor, items) ? 0 : 1);
  } else {
    int wstatus = 0;
    waitpid(maker, &wstatus, 0);
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
      return fail("cannot make the item master");
    }
  }
  std::ofstream(vendor / common::kGraphSettingsName) << common::graphSettingsText(2024);

  const RunResult first = run({histxfer, "ALL", "r"}, vendor, keys);
  if (first.status != 0) return fail("histxfer ALL r: status " + std::to_string(first.status));
  const RunResult later = run({histxfer, "ALL", "a"}, vendor, keys);
  if (later.status != 0) return fail("histxfer ALL a: status " + std::to_string(later.status));
  const RunResult copy = run(
      {"/bin/cp", (vendor / "datafile.dat").string(), (root / "copy.dat").string()}, root, keys);
  std::printf("item master %d items, %.1f MiB; history data file %.1f MiB\n", items,
              static_cast<double>(fs::file_size(vendor / "datafile.dat")) / 1048576,
              static_cast<double>(fs::file_size(vendor / "history/hist#ALL.dat")) / 1048576);
  report("histxfer ALL r (first run)", first, copy.seconds);
  report("histxfer ALL a (later run)", later, copy.seconds);
  report("cp datafile.dat", copy, copy.seconds);

  if (kills > 0) {
    const fs::path saved = root / "saved";
    fs::create_directories(saved);
    fs::copy(vendor / "history", saved / "history", fs::copy_options::recursive);
    const auto before = historyFiles(vendor);
    if (run({histxfer, "ALL", "a"}, vendor, keys).status != 0) return fail("reference run failed");
    const auto after = historyFiles(vendor);
    restore(saved, vendor);
    std::mt19937 random(seed);
    // Up to a little past the end of a whole run, so that the commit is hit as well.
    std::uniform_int_distribution<int> delay(1, static_cast<int>(later.seconds * 1200) + 2);
    int as_before = 0, as_after = 0;
    for (int k = 0; k < kills; ++k) {
      const int kill_ms = delay(random);
      run({histxfer, "ALL", "a"}, vendor, keys, kill_ms);
      platform::Status status;
      if (!storage::DataDirectory::open(vendor.string(), &status)) {
        return fail("recovery failed: " + status.message);
      }
      const auto now = historyFiles(vendor);
      if (now == before) {
        ++as_before;
      } else if (now == after) {
        ++as_after;
      } else {
        return fail("killed after " + std::to_string(kill_ms) +
                    " ms: the history files are neither as before nor as after");
      }
      restore(saved, vendor);
    }
    std::printf("%d kills of histxfer ALL a: %d as before, %d as after, none torn\n", kills,
                as_before, as_after);
  }
  fs::remove_all(root);
  return 0;
}
