// What the shell keeps for its whole run.
#pragma once

#include <cstddef>
#include <string>

#include "common/store_titles.h"

namespace shell {

// The platform's limit for a path (PATH_MAX, terminating zero included). DOS held the
// installation directory and the interpreter path in much smaller buffers; here they may be as
// long as any path.
constexpr size_t kPathMax = 4096;

struct ShellState {
  std::string start_dir;       // current directory when the shell started
  std::string install_dir;     // first line of CORVASEL.INI, as read
  std::string vendor_dir;      // installation directory + "/" + vendor directory name
  bool r_option = false;       // second argument starting with "R": no printer checks, one bookend
  common::StoreTitles titles;  // slots start as 15 blanks
  // The vendor directory could not be made current again after the DOS shell (the user moved or
  // removed it there): the menu ends and the shell with status 1.
  bool vendor_dir_lost = false;
};

// Shows "\n\n    Error finding: <dir>\n\n\a" at the cursor.
void tellErrorFinding(const std::string& dir);

ShellState& shellState();

}  // namespace shell
