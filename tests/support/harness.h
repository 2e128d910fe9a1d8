// Program tests: run a built program of the suite headless, the way a user would, in a real
// temporary directory, and read back its screen, standard streams and files.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace corvasel_test {

// A fresh directory under $TMPDIR, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

struct Run {
  std::string program = {};            // bare name of a program of the suite (found in the build)
  std::vector<std::string> args = {};  // arguments after argument 0
  std::string keys = {};  // key script text (CORVASEL_KEYS syntax); empty: a script of no keys
  bool use_keys = true;   // false: run without CORVASEL_KEYS (no terminal either)
  std::string cwd = {};   // working directory (empty: a private temporary folder)
  std::map<std::string, std::string> env =
      {};                           // extra settings; a value of "\x01unset" removes one
  std::string stdin_text = {};      // fed to standard input
  int timeout_seconds = 60;         // killed after this (status -1)
  int kill_after_milliseconds = 0;  // > 0: killed with SIGKILL after this (status 128 + 9)
  std::string binary = {};  // the executable's full path (empty: the built `program`)
};

struct Outcome {
  int status = -1;        // exit status; 128 + signal when killed
  std::string screen;     // CORVASEL_SCREEN contents (25 lines of 80 characters, UTF-8)
  std::string attrs;      // CORVASEL_ATTRS contents
  std::string screenlog;  // CORVASEL_SCREENLOG contents
  std::string out;        // standard output
  std::string err;        // standard error

  // Row `row` (0-24) of the final screen, 80 characters (UTF-8), without its "\n".
  std::string line(int row) const;
  // True when the final screen holds `text` somewhere.
  bool shows(const std::string& text) const;
};

// One snapshot of a screen log (CORVASEL_SCREENLOG or CORVASEL_ATTRLOG): the program that took
// it and its 25 rows, without their "\n".
struct Snapshot {
  std::string program;
  std::vector<std::string> rows;
};

// The snapshots of a screen log, in order.
std::vector<Snapshot> snapshots(const std::string& log);

// Runs it with PATH = the build's program folder first, then the usual system folders;
// CORVASEL_TODAY = 2026-12-20 unless run.env sets it; CORVASEL_PRINTER = <cwd>/printer.out
// unless run.env sets it. Screen files are written to a private temporary folder.
Outcome runProgram(const Run& run);

// Full path of a built program.
std::string programPath(const std::string& name);

// Outside tools the tests drive (tmux, Xvfb, xdotool, ...), found along PATH and run with our
// environment less the suite's settings and tmux's own, then `env` ("NAME=value"); standard input
// and standard error are /dev/null.
struct ToolRun {
  int status = -1;  // exit status; -1 when it could not start or did not exit
  std::string out;  // standard output
};
// Runs the tool to its end.
ToolRun runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
// Starts the tool and leaves it running; its process id, or -1. `fd3` (>= 0) becomes its
// descriptor 3; its standard output is /dev/null.
int startTool(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              int fd3 = -1);

// Whole-file helpers for fixtures.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
bool fileExists(const std::string& path);
// True for the files the storage layer keeps in a vendor directory beside the data, which no test
// compares: the lock file, and the journal while it is empty (as a commit leaves it, for the next
// unit). A journal with anything in it is a unit's, and counts.
bool isStorageFile(const std::string& path);
// True when a journal to recover lies at `path`: a file with anything in it.
bool journalToRecover(const std::string& path);

}  // namespace corvasel_test
