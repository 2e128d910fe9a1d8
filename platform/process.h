// Starting programs and waiting for them.
//
// The child inherits the environment (with the machine segment's name, so it shares the screen
// and the key script), the current directory and the terminal: the parent draws its screen,
// gives the terminal up, and when the child ends takes it back and repaints from the segment.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct RunResult {
  bool started = false;  // false: could not start (not found, not executable, no memory)
  int status = 0;        // exit status when started (128 + signal when killed by a signal)
  std::string error;     // why it could not start
};

// Finds the executable `name` (a bare name) in the current directory, then in each directory of
// PATH in order, and runs it with argument 0 = name and `args` after it, as an argument vector
// (never through a command interpreter). Waits until it ends.
RunResult runProgram(const std::string& name, const std::vector<std::string>& args);

// Runs the executable at `path` (absolute or relative; not searched) with the full argument
// vector `argv` (argv[0] included), and waits.
RunResult runFile(const std::string& path, const std::vector<std::string>& argv);

// The file runProgram would start, or "" when there is none.
std::string findProgram(const std::string& name);

// Replaces this process with the executable at `path` (not searched), with the full argument
// vector `argv` (argv[0] included) and this environment. Returns only when it could not start,
// with the reason.
std::string replaceProcess(const std::string& path, const std::vector<std::string>& argv);

// The absolute path of this process's own executable file, links resolved ("" when the system
// cannot tell).
std::string ownExecutable();

}  // namespace platform
