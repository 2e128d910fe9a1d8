// What the shell keeps for its whole run.
#pragma once

#include <string>

#include "common/store_titles.h"

namespace shell {

struct ShellState {
  std::string start_dir;    // current directory when the shell started
  std::string install_dir;  // first line of CORVASEL.INI, as read
  std::string vendor_dir;   // installation directory + "/" + vendor directory name
  bool r_option = false;    // second argument starting with "R": no printer checks, one bookend
  StoreTitles titles;       // slots start as 15 blanks
};

ShellState& shellState();

}  // namespace shell
