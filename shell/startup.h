// The shell's run from start to end: installation file, search path, vendor directory, bookend,
// date check, store titles, the main menu, bookend again, and back to the start directory.
#pragma once

#include <string>
#include <vector>

namespace shell {

// Exit status of the run: 0 normal end; 3 CORVASEL.INI missing or the vendor directory neither
// found nor created; 1 any other fatal condition. `args` are the arguments after the program
// name: [vendor-directory [R...]].
int runShell(const std::vector<std::string>& args);

}  // namespace shell
