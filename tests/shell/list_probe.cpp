// Test program for the list in a frame with more items than rows: a frame from column 10, row 5
// to column 30, row 10 (4 inner rows) over items "Item 1" .. "Item 10", run from item 1 with the
// keys of the key script. Ends with the run's result as its exit status; the key callback ends
// the run with 200 for Home and 201 for End, and beeps for every other key.
#include <string>
#include <vector>

#include "platform/program.h"
#include "shell/frame_list.h"
#include "toolkit/menu_keys.h"
#include "shell/windows.h"

int main() {
  platform::startProgram("list_probe");
  std::vector<std::string> items;
  for (int i = 1; i <= 10; ++i) items.push_back("Item " + std::to_string(i));
  shell::openFrame(10, 5, 30, 10, 0, 7, true);
  shell::showList(items, 1);
  return shell::runList(1, 15, 0, [](int key, int) {
    if (key == toolkit::menu_key::kHome) return 200;
    if (key == toolkit::menu_key::kEnd) return 201;
    return shell::kListBeep;
  });
}
