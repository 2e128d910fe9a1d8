// The command interpreter: the Maint command DOS SHELL, and running one command through it.
//
// The interpreter is $COMSPEC, else $SHELL, else /bin/sh.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace shell {

// Runs the interpreter with `args` after argument 0 (the interpreter itself) and waits. A name
// longer than the platform's path limit is refused as a failed start.
platform::RunResult runInterpreter(const std::vector<std::string>& args);

// DOS SHELL (a menu handler): hands the screen to the interpreter until the user leaves it, then
// goes back to the directory that was current and restores the menu screen. Returns 0; when that
// directory cannot be made current again (moved or removed from the interpreter) it says so
// ("Error finding: <dir>"), waits for a key and returns 1: the menu ends, the shell with status 1.
int dosShellHandler(int bar, int item);

}  // namespace shell
