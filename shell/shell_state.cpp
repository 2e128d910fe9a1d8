/*
 * Keeps the shell's one state object, created on first use with blank titles, and prints the path
 * error message.
 */
#include "shell/shell_state.h"

#include "platform/console.h"

namespace shell {

void tellErrorFinding(const std::string& dir) {
  platform::conPrintf("\n\n    Error finding: %s\n\n\a", dir.c_str());
}

ShellState& shellState() {
  static ShellState state = [] {
    ShellState initial;
    initial.titles = common::blankStoreTitles();
    return initial;
  }();
  return state;
}

}  // namespace shell
