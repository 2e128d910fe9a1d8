// The menu engine: a bar of up to six titles on row 1, the pull-down of the highlighted title
// under it and the highlighted title's prompt on row 25.
//
// Entry i of the bar occupies columns 12i - 7 to 12i + 4, its title starting in column 12i - 6;
// its pull-down is a saved frame from column 12i - 7, row 2, to column 12i - 7 + longest item + 1,
// row item count + 3. Each pull-down remembers its current item for the whole run of the shell.
#pragma once

#include <string>
#include <vector>

namespace shell {

// Called with (bar index, item index), both 1-based, when an item is chosen: 0 stays in the menu,
// anything else leaves it.
using MenuHandler = int (*)(int bar, int item);

struct MenuItem {
  std::string text;
  MenuHandler handler = nullptr;  // none counts as result 0
};

struct MenuEntry {
  std::string title;   // at most 10 characters
  std::string prompt;  // centred on row 25 while the entry is highlighted
  std::vector<MenuItem> items;
  std::string hot_keys;  // one lower-case letter per item; empty in every table of the shell
  int current_item = 0;  // highlighted when the pull-down opens; 0 means 1
};

// At most six entries.
using MenuTable = std::vector<MenuEntry>;

// Runs the menu with entry `first_entry` (1-based) highlighted and its pull-down open until the
// user presses Escape in a pull-down or a handler returns non-zero. Row 1 and the remembered
// cursor position are put back at the end.
void runMenu(MenuTable& table, int first_entry);

}  // namespace shell
