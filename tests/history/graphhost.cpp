// graphhost: a small program of the test suite that starts the graph from a text screen of its
// own, as the menu shell does. It draws a framed screen in colours with "HOST READY" and waits for
// keys: "g" runs "histgraf 1 Harbour Road" over that screen and, when it has ended, appends its
// exit status to the file named by its argument without touching the screen; Ctrl+D ends.
#include <cstdio>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/program.h"
#include "platform/screen.h"

namespace {

using platform::putCell;

void putText(int x, int y, const char* text, uint8_t attr) {
  for (; *text; ++text, ++x) putCell(x, y, static_cast<uint8_t>(*text), attr);
}

void drawHost() {
  platform::clearScreen();
  constexpr uint8_t kFrame = 0x1E;  // yellow on blue
  for (int x = 0; x < platform::kColumns; ++x) {
    putCell(x, 0, 0xC4, kFrame);
    putCell(x, platform::kRows - 1, 0xC4, kFrame);
  }
  putText(3, 0, " Sales history ", 0x1F);
  putText(2, 5, "HOST READY", 0x0F);
  putText(2, 7, "Graph of store 1", 0x4E);
  for (int a = 0; a < 16; ++a) putCell(2 + a, 9, 0xDB, static_cast<uint8_t>(a));
  putText(60, 23, "right corner", 0x70);
  platform::setCursor(12, 5);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("graphhost");
  if (argc != 2) {
    std::fprintf(stderr, "usage: graphhost STATUSFILE\n");
    return 2;
  }
  drawHost();
  for (;;) {
    platform::Key key = platform::readKey();
    if (key == platform::Key{0x04, 0x20}) return 0;  // Ctrl+D
    if (key.ch != 'g') continue;
    platform::RunResult r = platform::runProgram("histgraf", {"1", "Harbour Road"});
    if (FILE* out = std::fopen(argv[1], "a")) {
      std::fprintf(out, "%d\n", r.started ? r.status : -1);
      std::fclose(out);
    }
  }
}
