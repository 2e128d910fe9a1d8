// The shell's three menu tables: the main menu, the store selection and the history mode
// selection.
#pragma once

#include <string>

#include "shell/menu.h"

namespace shell {

// The main menu; its pull-downs keep their current items for the whole run.
MenuTable& mainMenu();

// Runs the store selection (the five store titles): *store becomes "1" to "5", or empty after
// Escape.
void chooseStore(std::string* store);

// Runs the history mode selection: *mode becomes "r" (replace), "a" (add), or empty after Escape.
void chooseHistoryMode(std::string* mode);

}  // namespace shell
