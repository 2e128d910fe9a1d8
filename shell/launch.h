// Starting a program and waiting for it, the box shown when one cannot be started, and the
// "press any key" wait.
#pragma once

#include <string>
#include <vector>

namespace shell {

// Starts the program `name` (a bare name: looked for in the current directory, then along PATH)
// with argument 0 = name and `args` after it, as an argument vector, and waits for it. The child
// inherits the environment, the current directory and the screen; its exit status is ignored.
// Keys typed on the keyboard while it ran are dropped when it ends.
// When it cannot be started the launch-failure box is shown and false returned.
bool runProgram(const std::string& name, const std::vector<std::string>& args);

// Full-screen frame, "Can't Find Program" text, key wait; closing the frame brings back the
// screen that was under it.
void showLaunchError();

// "Press any key to continue..." on row 22 (zero-based), then one whole key.
void waitAnyKey();

}  // namespace shell
