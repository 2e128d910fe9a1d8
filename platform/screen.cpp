/*
 * Keeps the text screen as character and attribute byte pairs in the session's machine state,
 * beside the cursor, its shape and a pending bell. Drawing calls change only that state; flush()
 * passes it to terminal::draw() and uses up the bell. cellAt(), blankRow() and copyRow() check no
 * bounds, so their callers test or clip coordinates first.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics_hooks.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "platform/session.h"
#include "platform/terminal.h"

namespace platform {
namespace {

uint8_t* cellAt(int x, int y) { return machine().cells + (y * kColumns + x) * 2; }

bool onScreen(int x, int y) { return x >= 0 && x < kColumns && y >= 0 && y < kRows; }

// Clips a rectangle to the screen; false when nothing is left.
bool clip(int& top, int& left, int& bottom, int& right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kColumns - 1);
  // A rectangle wholly outside ends up inverted: columns 85..90 become 85..79.
  return top <= bottom && left <= right;
}

void blankRow(int y, int left, int right, uint8_t attr) {
  uint8_t* c = cellAt(left, y);  // the row's cells lie side by side
  for (int x = left; x <= right; ++x, c += 2) {
    c[0] = ' ';
    c[1] = attr;
  }
}

void copyRow(int from, int to, int left, int right) {
  std::memmove(cellAt(left, to), cellAt(left, from), (right - left + 1) * 2);
}

}  // namespace

uint8_t* textBuffer() { return machine().cells; }

void putCell(int x, int y, uint8_t ch, uint8_t attr) {
  if (!onScreen(x, y)) return;
  uint8_t* c = cellAt(x, y);
  c[0] = ch;
  c[1] = attr;
}

Cell getCell(int x, int y) {
  if (!onScreen(x, y)) return {0, 0};
  const uint8_t* c = cellAt(x, y);
  return {c[0], c[1]};
}

void setCursor(int x, int y) {
  // Stored unclipped: off the screen, writeCharAttr() writes nothing and flush() hides the cursor.
  machine().cursor_x = x;
  machine().cursor_y = y;
}

int cursorX() { return machine().cursor_x; }
int cursorY() { return machine().cursor_y; }

void setCursorShape(CursorShape shape) { machine().cursor_shape = static_cast<int32_t>(shape); }

CursorShape cursorShape() {
  return machine().cursor_shape ? CursorShape::kHidden : CursorShape::kNormal;
}

int videoMode() { return machine().video_mode; }

void scrollUp(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  if (!clip(top, left, bottom, right)) return;
  int height = bottom - top + 1;
  // At full height the copy loop below has no rows to move and the blanking covers the rectangle.
  if (lines <= 0 || lines >= height) lines = height;
  // Runs downwards so that each row is read before it is overwritten: for rows 5..9 and 2 lines,
  // 7..9 move to 5..7, then 8 and 9 are blanked.
  for (int y = top; y + lines <= bottom; ++y) copyRow(y + lines, y, left, right);
  for (int y = bottom - lines + 1; y <= bottom; ++y) blankRow(y, left, right, attr);
}

void scrollDown(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  if (!clip(top, left, bottom, right)) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  // Runs upwards for the same reason: 9 takes 7, 8 takes 6, 7 takes 5.
  for (int y = bottom; y - lines >= top; --y) copyRow(y - lines, y, left, right);
  for (int y = top; y < top + lines; ++y) blankRow(y, left, right, attr);
}

void writeCharAttr(uint8_t ch, uint8_t attr, int count) {
  int x = cursorX(), y = cursorY();
  if (!onScreen(x, y)) return;
  // Counts cells across row ends: from column 78 of row 24, i starts at 1998, so at most two cells
  // are written.
  for (int i = y * kColumns + x; count > 0 && i < kColumns * kRows; ++i, --count) {
    machine().cells[2 * i] = ch;
    machine().cells[2 * i + 1] = attr;
  }
}

void clearScreen() {
  scrollUp(0, 0, kRows - 1, kColumns - 1, 0, 0x07);
  setCursor(0, 0);
}

void bell() { machine().bell_pending = 1; }

void flush() {
  MachineState& m = machine();
  if (graphics_hooks::hooks().present) graphics_hooks::hooks().present();
  // terminal::draw() would itself take the terminal, or take it back after suspend(), so an
  // inactive one must be caught here.
  if (headless() || !terminal::active()) {
    // Nothing to draw on; a bell without a terminal is dropped.
    m.bell_pending = 0;
    return;
  }
  bool visible = m.cursor_shape == 0 && onScreen(m.cursor_x, m.cursor_y);
  terminal::draw(m.cells, m.cursor_x, m.cursor_y, visible, m.bell_pending != 0);
  m.bell_pending = 0;
}

}  // namespace platform
