#include "toolkit/screen_module.h"

#include <array>

#include "platform/console.h"
#include "platform/program.h"
#include "platform/screen.h"

namespace toolkit::scr {

namespace {

constexpr uint8_t kBackspace = 0x08;
constexpr int kBackspaceCode = 0x7F;
constexpr int kEnter = 0x0D;

struct Translation {
  uint8_t scan;
  uint8_t code;
};

// Function and cursor keys: the cursor keys come back as the control codes that move a text
// cursor; Home, End, Page Up and Page Down all as 00h.
constexpr std::array<Translation, 20> kKeyTable = {{
    {0x3B, 0x01},  // F1
    {0x3C, 0x02},  // F2
    {0x3D, 0x03},  // F3
    {0x3E, 0x04},  // F4
    {0x3F, 0x05},  // F5
    {0x40, 0x06},  // F6
    {0x41, 0x07},  // F7
    {0x42, 0x12},  // F8
    {0x43, 0x1D},  // F9
    {0x44, 0x14},  // F10
    {0x47, 0x00},  // Home
    {0x48, 0x0B},  // Up
    {0x49, 0x00},  // Page Up
    {0x4B, 0x08},  // Left
    {0x4D, 0x0C},  // Right
    {0x4F, 0x00},  // End
    {0x50, 0x0A},  // Down
    {0x51, 0x00},  // Page Down
    {0x52, 0x16},  // Insert
    {0x53, 0x17},  // Delete
}};

constexpr char kNotTextMode[] = "video must be in 80 column text mode";
constexpr char kPressEnter[] = "\n\nPress ENTER to continue...\n";

int cursor_x = 0;
int cursor_y = 0;

bool is_80_column_text(int mode) { return mode == 2 || mode == 3 || mode == 7; }

}  // namespace

void setCursor(int column, int row) {
  platform::setCursor(column, row);
  cursor_x = column;
  cursor_y = row;
}

int cursorColumn() { return cursor_x; }
int cursorRow() { return cursor_y; }

void clearScreen() {
  platform::scrollUp(0, 0, platform::kRows - 1, platform::kColumns - 1, 0, 0x07);
  setCursor(0, 0);
}

int videoMode() { return platform::videoMode() & 0xFF; }

void doubleBox(const BoxRect& box, uint8_t attr) {
  if (!is_80_column_text(videoMode())) {
    platform::conWrite(kNotTextMode);
    platform::exitProgram(1);
  }
  drawBox(box, BoxLines::kDouble, attr, BoxInside::kKeep);
}

void putCell(RowColumn at, uint8_t ch, uint8_t attr) {
  platform::putCell(at.column, at.row, ch, attr);
}

int translateKey(platform::Key key) {
  if (key.ch != 0) return key.ch == kBackspace ? kBackspaceCode : key.ch;
  for (const Translation& t : kKeyTable) {
    if (t.scan == key.scan) return t.code;
  }
  return key.scan;
}

int readKey() { return translateKey(platform::readKey()); }

void waitForEnter() {
  platform::conWrite(kPressEnter);
  while (readKey() != kEnter) {
  }
}

}  // namespace toolkit::scr
