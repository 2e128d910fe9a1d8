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
    for (int column = 0; column < 80; ++column) toolkit::scr::putCell({.row = row, .column = column}, '.', 0x07);
  }
  if (argc == 7 && std::strcmp(argv[1], "box") == 0) {
    // box TOP LEFT BOTTOM RIGHT ATTR
    toolkit::scr::doubleBox({.left = number(argv[3]),
                             .top = number(argv[2]),
                             .right = number(argv[5]),
                             .bottom = number(argv[4])},
                            static_cast<uint8_t>(number(argv[6], 16)));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "keys") == 0) {
    toolkit::scr::setCursor(0, 0);
    for (int i = number(argv[2]); i > 0; --i)
      platform::conPrintf("%02X ", toolkit::scr::readKey());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "wait") == 0) {
    toolkit::scr::setCursor(0, 0);
    toolkit::scr::waitForEnter();
    platform::conWrite("done");
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "cursor") == 0) {
    toolkit::scr::clearScreen();
    toolkit::scr::setCursor(number(argv[2]), number(argv[3]));
    platform::conPrintf("X %d,%d", toolkit::scr::cursorColumn(), toolkit::scr::cursorRow());
    return 0;
  }
  return 2;
}
