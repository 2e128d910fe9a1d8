// termprobe: a small program of the test suite for the real terminal. It draws a double box in
// colours, code page 437 samples and a colour chart through the platform's screen services, then
// reads keys and appends each as "CC SS" (character and scan code, hex) to the file named by its
// argument, until Ctrl+D. On "c" it runs itself as a child ("termprobe KEYFILE child"), which
// draws over the screen it finds and reads one key; afterwards the parent puts back what it saved
// and shows "BACK". On "g" it rings the bell through console output ("\a"); "h" hides the cursor,
// "v" shows it again, "u" moves it below the screen (row 25). On "t" it runs a child that shows
// "SLEEPING" and sleeps a second without reading keys; afterwards the parent drops the keys typed
// meanwhile and shows "DROPPED".
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/program.h"
#include "platform/screen.h"

namespace {

using platform::putCell;

constexpr uint8_t kFrame = 0x1E;  // yellow on blue

void putText(int x, int y, const char* text, uint8_t attr) {
  for (; *text; ++text, ++x) putCell(x, y, static_cast<uint8_t>(*text), attr);
}

void drawProbe() {
  platform::clearScreen();
  for (int x = 1; x < platform::kColumns - 1; ++x) {
    putCell(x, 0, 0xCD, kFrame);
    putCell(x, platform::kRows - 1, 0xCD, kFrame);
  }
  for (int y = 1; y < platform::kRows - 1; ++y) {
    putCell(0, y, 0xBA, kFrame);
    putCell(platform::kColumns - 1, y, 0xBA, kFrame);
  }
  putCell(0, 0, 0xC9, kFrame);
  putCell(platform::kColumns - 1, 0, 0xBB, kFrame);
  putCell(0, platform::kRows - 1, 0xC8, kFrame);
  putCell(platform::kColumns - 1, platform::kRows - 1, 0xBC, kFrame);
  // Row 2: every code page 437 byte from 80h up (the row holds 76 of them) ...
  for (int i = 0; i < 76; ++i) putCell(2 + i, 2, static_cast<uint8_t>(0x80 + i), 0x07);
  // ... row 3: the rest, then the control range glyphs 01h-1Fh.
  for (int i = 0; i < 52; ++i) putCell(2 + i, 3, static_cast<uint8_t>(0x80 + 76 + i), 0x07);
  for (int i = 0; i < 0x1F; ++i) putCell(2 + i, 4, static_cast<uint8_t>(0x01 + i), 0x07);
  // Row 6: the 16 foreground colours on black; row 7: the 8 backgrounds under white.
  for (int a = 0; a < 16; ++a) putCell(2 + a, 6, 0xDB, static_cast<uint8_t>(a));
  for (int b = 0; b < 8; ++b) putCell(2 + b, 7, 'B', static_cast<uint8_t>(b << 4 | 0x0F));
  putText(2, 10, "READY", 0x0F);
  platform::setCursor(10, 12);
  platform::setCursorShape(platform::CursorShape::kNormal);
}

void recordKey(const char* file, platform::Key key) {
  if (FILE* out = std::fopen(file, "a")) {
    std::fprintf(out, "%02X %02X\n", key.ch, key.scan);
    std::fclose(out);
  }
}

int runSleeper() {
  putText(2, 16, "SLEEPING", 0x0F);
  platform::keyWaiting();  // takes the terminal and draws; nothing has been typed yet
  platform::sleepMs(1000);
  return 0;
}

int runChild(const char* key_file) {
  putText(2, 15, "CHILD", 0x4F);
  recordKey(key_file, platform::readKey());
  return 0;
}

void runChildOverScreen(const char* self, const char* key_file) {
  uint8_t saved[platform::kScreenBytes];
  std::memcpy(saved, platform::textBuffer(), sizeof saved);
  platform::runFile(self, {self, key_file, "child"});
  std::memcpy(platform::textBuffer(), saved, sizeof saved);
  putText(2, 12, "BACK", 0x0F);
}

}  // namespace

int main(int argc, char** argv) {
  platform::startProgram("termprobe");
  if (argc == 3 && std::strcmp(argv[2], "child") == 0) return runChild(argv[1]);
  if (argc == 3 && std::strcmp(argv[2], "sleep") == 0) return runSleeper();
  if (argc != 2) {
    std::fprintf(stderr, "usage: termprobe KEYFILE [child]\n");
    return 2;
  }
  drawProbe();
  for (int count = 1;; ++count) {
    platform::Key key = platform::readKey();
    recordKey(argv[1], key);
    if (key.ch == 'c') runChildOverScreen(argv[0], argv[1]);
    if (key.ch == 't') {
      platform::runFile(argv[0], {argv[0], argv[1], "sleep"});
      platform::discardTypeAhead();
      putText(2, 16, "DROPPED ", 0x0F);
    }
    if (key.ch == 'g') platform::conWrite("\a");
    if (key.ch == 'h') platform::setCursorShape(platform::CursorShape::kHidden);
    if (key.ch == 'v') platform::setCursorShape(platform::CursorShape::kNormal);
    if (key.ch == 'u') platform::setCursor(0, platform::kRows);
    char shown[32];
    std::snprintf(shown, sizeof shown, "keys: %d", count);
    putText(2, 11, shown, 0x0F);
    if (key == platform::Key{0x04, 0x20}) return 0;  // Ctrl+D
  }
}
