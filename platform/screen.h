// The PC's 80 x 25 text screen and BIOS video services.
//
// The screen lives in the machine segment shared by every process of a session (machine.h): a
// child sees the screen its parent left, and what the child draws stays until the parent puts back
// what it saved. Cell of column x, row y (zero-based) is at byte (y * 80 + x) * 2 of textBuffer():
// a code page 437 character byte, then an attribute byte (low nibble foreground of the 16 text
// colours, bits 4-6 background, bit 7 blink).
//
// Nothing here draws on the terminal at once: the terminal is brought up to date when the program
// waits for a key, polls the keyboard, starts a child or ends (or on flush()).
#pragma once

#include <cstdint>

namespace platform {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kScreenBytes = kColumns * kRows * 2;

struct Cell {
  uint8_t ch;
  uint8_t attr;
};

// The 4000-byte text buffer (B800h:0000 of the PC). Direct writes are allowed.
uint8_t* textBuffer();

// Out-of-range cells are ignored (writes) or read as {0, 0}.
void putCell(int x, int y, uint8_t ch, uint8_t attr);
Cell getCell(int x, int y);

// Hardware cursor, zero-based. A row of 25 or more (or a column of 80 or more) puts the cursor
// below the screen, where it is not shown (the shell hides it that way).
void setCursor(int x, int y);
int cursorX();
int cursorY();

enum class CursorShape : uint8_t { kNormal = 0, kHidden = 1 };
void setCursorShape(CursorShape shape);
CursorShape cursorShape();

// BIOS video mode (service 0Fh), the session's: 3, or CORVASEL_VIDEO_MODE of its first process.
int videoMode();

// BIOS scroll (services 06h / 07h) of the rectangle rows top..bottom, columns left..right
// (inclusive, zero-based) by `lines`; the rows that come in are blanks with `attr`. lines == 0
// (or at least the rectangle's height) blanks the whole rectangle.
void scrollUp(int top, int left, int bottom, int right, int lines, uint8_t attr);
void scrollDown(int top, int left, int bottom, int right, int lines, uint8_t attr);

// BIOS service 09h: `count` copies of ch with attr from the cursor onwards (wrapping to the next
// rows, stopping at the end of the screen); the cursor does not move.
void writeCharAttr(uint8_t ch, uint8_t attr, int count);

// Blanks the whole screen with attribute 07h and puts the cursor at (0, 0).
void clearScreen();

// Rings the terminal bell (at the next flush).
void bell();

// Brings the terminal up to date with the screen now.
void flush();

}  // namespace platform
