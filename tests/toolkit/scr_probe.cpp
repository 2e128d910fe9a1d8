// Helper program for the screen module tests: fills the screen with '.' (attribute 07h), then
//   scr_probe box TOP LEFT BOTTOM RIGHT ATTR   draws a double box (ATTR in hex)
//   scr_probe keys N                           reads N keys, prints each code as two hex digits
//   scr_probe wait                             waits for ENTER, then prints "done"
//   scr_probe cursor COLUMN ROW                clears the screen, sets the cursor, prints "X" and
//                                              the remembered position
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/program.h"
#include "toolkit/screen_module.h"

namespace {

int number(const char* text, int base = 10) {
  return static_cast<int>(std::strtol(text, nullptr, base));
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram(argv[0]);
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) toolkit::scr::put_cell(row, column, '.', 0x07);
  }
  if (argc == 7 && std::strcmp(argv[1], "box") == 0) {
    toolkit::scr::double_box(number(argv[2]), number(argv[3]), number(argv[4]), number(argv[5]),
                             static_cast<uint8_t>(number(argv[6], 16)));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "keys") == 0) {
    toolkit::scr::set_cursor(0, 0);
    for (int i = number(argv[2]); i > 0; --i)
      platform::conPrintf("%02X ", toolkit::scr::read_key());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "wait") == 0) {
    toolkit::scr::set_cursor(0, 0);
    toolkit::scr::wait_for_enter();
    platform::conWrite("done");
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "cursor") == 0) {
    toolkit::scr::clear_screen();
    toolkit::scr::set_cursor(number(argv[2]), number(argv[3]));
    platform::conPrintf("X %d,%d", toolkit::scr::cursor_column(), toolkit::scr::cursor_row());
    return 0;
  }
  return 2;
}
