// Starting a child as DOS does (the parent waits), on posix_spawn with an argument vector.
#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/session.h"
#include "platform/terminal.h"

extern char** environ;

namespace platform {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

int decodeWaitStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return wait_status;
}

// While a child runs, Ctrl+C and Ctrl+\ on the terminal are the child's business: the parent
// ignores them (as system() does) and the child starts with their default actions.
class InterruptsToChild {
 public:
  InterruptsToChild() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int_);
    ::sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~InterruptsToChild() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  InterruptsToChild(const InterruptsToChild&) = delete;
  InterruptsToChild& operator=(const InterruptsToChild&) = delete;

 private:
  struct sigaction old_int_, old_quit_;
};

// Spawns and waits; the terminal and signals are the caller's concern.
RunResult spawnAndWait(const std::string& path, const std::vector<std::string>& argv) {
  // What this program printed comes before what the child prints.
  printerFlush();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  if (args.empty()) args.push_back(const_cast<char*>(path.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  RunResult result;
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.error = std::strerror(rc);
    return result;
  }
  result.started = true;
  int wait_status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &wait_status, 0);
  } while (waited == -1 && errno == EINTR);
  result.status = waited == pid ? decodeWaitStatus(wait_status) : -1;
  return result;
}

}  // namespace

std::string findProgram(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : "";
  const std::string cwd = currentDir();
  const std::string here = (cwd.empty() ? "." : cwd) + "/" + name;
  if (isExecutableFile(here)) return here;
  const std::string path = getEnv("PATH").value_or("");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty entry means the current directory, which has been searched already.
    if (end > start) {
      const std::string candidate = path.substr(start, end - start) + "/" + name;
      if (isExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

RunResult runFile(const std::string& path, const std::vector<std::string>& argv) {
  // The child draws on the screen this program leaves, so the terminal is this program's first:
  // a child must never be the one that switches the user's terminal to the program screen.
  if (!headless() && terminal::available()) session::takeTerminal();
  flush();
  std::fflush(nullptr);
  const bool had_terminal = terminal::active();
  if (had_terminal) terminal::suspend();
  RunResult result;
  {
    InterruptsToChild interrupts;
    result = spawnAndWait(path, argv);
  }
  if (had_terminal) terminal::resume();
  flush();
  return result;
}

RunResult runProgram(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = findProgram(name);
  if (path.empty()) {
    RunResult result;
    result.error = std::strerror(ENOENT);
    return result;
  }
  std::vector<std::string> argv = {name};
  argv.insert(argv.end(), args.begin(), args.end());
  return runFile(path, argv);
}

std::string replaceProcess(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  if (args.empty()) args.push_back(const_cast<char*>(path.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(path.c_str(), args.data());
  return std::strerror(errno);
}

std::string ownExecutable() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "";
  path.resize(static_cast<size_t>(n));
  return path;
}

}  // namespace platform
