#include "shell/shell_state.h"

namespace shell {

ShellState& shellState() {
  static ShellState state = [] {
    ShellState initial;
    initial.titles = common::blankStoreTitles();
    return initial;
  }();
  return state;
}

}  // namespace shell
