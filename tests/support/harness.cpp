/*
 * Runs programs as child processes for tests and gathers what they leave behind. runProgram
 * prepares a scratch directory and an environment, forks, polls until the child ends or runs out
 * of time, then reads the files the child wrote there into an Outcome. runTool and startTool share
 * a lighter spawn path: the first collects standard output through a pipe and waits, the second
 * returns at once with the process id. The remaining helpers handle temporary directories, small
 * files and the text of a screen log.
 */
#include "tests/support/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "storage/directory_lock.h"
#include "storage/transaction.h"

namespace corvasel_test {
namespace fs = std::filesystem;

namespace {

std::string tempBase() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

// Environment of the child: ours without CORVASEL_ settings, then the run's.
std::vector<std::string> childEnvironment(const Run& run, const std::string& cwd,
                                          const std::string& private_dir, bool with_keys) {
  // Keyed by name, so a later assignment replaces an earlier one: inherited values first, then the
  // harness defaults, then the run's own settings, which win.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string name = entry.substr(0, eq);
    if (name.rfind("CORVASEL_", 0) == 0) continue;
    env[name] = entry.substr(eq + 1);
  }
  env["PATH"] = std::string(CORVASEL_BIN_DIR) + ":/usr/local/bin:/usr/bin:/bin";
  env["CORVASEL_TODAY"] = "2026-12-20";
  env["CORVASEL_PRINTER"] = cwd + "/printer.out";
  env["CORVASEL_SCREEN"] = private_dir + "/screen.txt";
  env["CORVASEL_ATTRS"] = private_dir + "/attrs.txt";
  env["CORVASEL_SCREENLOG"] = private_dir + "/screenlog.txt";
  if (with_keys) env["CORVASEL_KEYS"] = private_dir + "/keys.txt";
  for (const auto& [name, value] : run.env) {
    // This marker removes the name altogether; an empty value would still be found by getenv.
    if (value == "\x01unset") {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// Spawns a tool: standard output to `out_fd` (or /dev/null when it is negative), `fd3` as
// descriptor 3. The process id, or -1.
pid_t spawnTool(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
                int out_fd, int fd3) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // The TMUX prefix also covers names such as TMUX_PANE, so the tool does not take itself to be
    // inside the session the tests run in.
    if (entry.rfind("TMUX", 0) == 0 || entry.rfind("CORVASEL_", 0) == 0) continue;
    env_text.push_back(entry);
  }
  // A setting given again replaces ours (getenv takes the first of two).
  for (const std::string& setting : extra) {
    // The prefix keeps its '=', so A=1 replaces A but leaves AB alone. Each setting is expected to
    // contain one.
    std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env_text, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env_text.push_back(setting);
  }
  // These arrays only point into argv and env_text, so neither may change between here and the
  // spawn.
  std::vector<char*> args, env;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env_text) env.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // File actions run in the order added, so out_fd has already been copied to 1 before descriptor
  // 3 is replaced.
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp overwrites the X's in place, so afterwards the pattern holds the real path.
  std::string pattern = tempBase() + "/corvasel-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& relative) const { return path_ + "/" + relative; }

// Rows count from 0. A row past the end gives an empty string, just as a blank row does.
std::string Outcome::line(int row) const {
  std::istringstream in(screen);
  std::string l;
  for (int i = 0; std::getline(in, l); ++i) {
    if (i == row) return l;
  }
  return {};
}

bool Outcome::shows(const std::string& text) const {
  return screen.find(text) != std::string::npos;
}

// A line starting with "@@ " opens a snapshot titled by the rest of it, and the lines up to the
// next such line are its rows. Lines before the first title are dropped.
std::vector<Snapshot> snapshots(const std::string& log) {
  std::vector<Snapshot> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("@@ ", 0) == 0) {
      out.push_back({line.substr(3), {}});
    } else if (!out.empty()) {
      out.back().rows.push_back(line);
    }
  }
  return out;
}

std::string programPath(const std::string& name) {
  return std::string(CORVASEL_BIN_DIR) + "/" + name;
}

// A file that cannot be opened reads as empty, which lets runProgram collect outputs the program
// did not create.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool journalToRecover(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// The lock file is recognised by name alone. The journal counts only while it has no content; one
// with bytes in it gives false.
bool isStorageFile(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  if (name == storage::kLockName) return true;
  return name == storage::kJournalName && !journalToRecover(path);
}

Outcome runProgram(const Run& run) {
  // Holds the child's input and outputs, and is deleted on return, so everything wanted from it
  // must be read into the Outcome first.
  TempDir private_dir;
  bool with_keys = run.use_keys;
  if (with_keys) writeFile(private_dir / "keys.txt", run.keys);
  writeFile(private_dir / "stdin.txt", run.stdin_text);
  std::string cwd = run.cwd.empty() ? private_dir.path() : run.cwd;
  std::vector<std::string> env = childEnvironment(run, cwd, private_dir.path(), with_keys);
  std::vector<std::string> args = {run.program};
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::string binary = run.binary.empty() ? programPath(run.program) : run.binary;

  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in = open((private_dir / "stdin.txt").c_str(), O_RDONLY);
    int out = open((private_dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((private_dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A child that cannot be set up or executed ends with 127, as in a shell. _exit skips the exit
    // handlers and stream buffers copied from the parent.
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setsid();  // no controlling terminal: the program sees none
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  Outcome outcome;
  if (pid < 0) return outcome;
  auto started = std::chrono::steady_clock::now();
  auto deadline = started + std::chrono::seconds(run.timeout_seconds);
  auto kill_at = started + std::chrono::milliseconds(run.kill_after_milliseconds);
  int wstatus = 0;
  bool killed = false;
  while (true) {
    // WNOHANG returns 0 while the child runs, which leaves room to check both time limits between
    // polls.
    pid_t r = waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) break;
    // The planned kill is sent once, and the loop goes on to reap the child. Its status then
    // becomes 128 + 9 = 137, unless it had already ended by itself.
    if (run.kill_after_milliseconds > 0 && !killed && std::chrono::steady_clock::now() > kill_at) {
      kill(pid, SIGKILL);
      killed = true;
      continue;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      // Replaces the SIGKILL status, so a timeout is reported as -1 and not as 137.
      wstatus = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (wstatus == -1) {
    outcome.status = -1;
  } else if (WIFEXITED(wstatus)) {
    outcome.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    outcome.status = 128 + WTERMSIG(wstatus);
  }
  // These names must match the paths set in childEnvironment; a run that points one of those
  // variables elsewhere finds its field empty here.
  outcome.screen = readFile(private_dir / "screen.txt");
  outcome.attrs = readFile(private_dir / "attrs.txt");
  outcome.screenlog = readFile(private_dir / "screenlog.txt");
  outcome.out = readFile(private_dir / "out.txt");
  outcome.err = readFile(private_dir / "err.txt");
  return outcome;
}

ToolRun runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  ToolRun result;
  int fds[2] = {-1, -1};
  // Close-on-exec keeps both pipe ends out of the tool, apart from the copy made as its standard
  // output.
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  pid_t pid = spawnTool(argv, env, fds[1], -1);
  // While the parent holds a write end, the read loop would never see end of file.
  close(fds[1]);
  // Output is drained before waiting, because a tool that fills the pipe blocks until someone
  // reads.
  if (pid > 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
  }
  close(fds[0]);
  if (pid <= 0) return result;
  int status = 0;
  // A tool ended by a signal leaves the default status in place.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// Nothing here waits for the process; the caller has to reap it. A failed start gives -1.
int startTool(const std::vector<std::string>& argv, const std::vector<std::string>& env, int fd3) {
  return spawnTool(argv, env, -1, fd3);
}

}  // namespace corvasel_test
