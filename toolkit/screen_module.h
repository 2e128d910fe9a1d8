// The text-mode screen module compiled into the menu shell, the status-code sort and the open-file
// lister: cursor, clear, video mode, double-line boxes, single cells, translated keys and the
// "Press ENTER" pause.
//
// Coordinates are zero-based and absolute: column 0-79, row 0-24 (the shell's windows are
// one-based and window-relative).
//
// Mind the order of coordinates. The module's own operations name the row first (put cell: row,
// column; double box: top, left, bottom, right), while the platform and the rest of the toolkit
// take (x, y), column first. So the two that would be row first here take named fields instead of
// bare ints - putCell({.row = r, .column = c}, ...) and doubleBox({.left, .top, .right,
// .bottom}, ...) - and a swapped pair cannot pass unseen; setCursor stays (column, row) like
// platform::setCursor.
//
// Mind the key codes too: readKey() here gives the module's codes (Backspace 7Fh, Home, End,
// PgUp and PgDn all 00h), not those of toolkit::readKey() (console_kit.h).
#pragma once

#include <cstdint>

#include "platform/keyboard.h"
#include "toolkit/box.h"

namespace toolkit::scr {

// A cell of the screen, row first as the module names it.
struct RowColumn {
  int row;
  int column;
};

// Moves the hardware cursor there and remembers the position.
void setCursor(int column, int row);
// The position last set through this module (0, 0 before any).
int cursorColumn();
int cursorRow();

// Blanks the screen with attribute 07h and sets the cursor to column 0, row 0.
void clearScreen();

// The BIOS video mode: 2 and 3 colour, 7 monochrome text; anything else is not 80-column text.
int videoMode();

// Draws a double-line frame over `box` (the frame lines included) with `attr`; the inside stays
// as it was. Outside an 80-column text mode it prints "video must be in 80 column text mode" and
// ends the program with status 1.
void doubleBox(const BoxRect& box, uint8_t attr);

// Stores one character and attribute at that cell.
void putCell(RowColumn at, uint8_t ch, uint8_t attr);

// The module's code for a BIOS key: Backspace 7Fh, other characters themselves; function and
// cursor keys through the translation table; any other extended key its scan code.
int translateKey(platform::Key key);
// Waits for the next key and returns translateKey() of it.
int readKey();

// Prints "\n\nPress ENTER to continue...\n" and reads keys until one gives 0Dh.
void waitForEnter();

}  // namespace toolkit::scr
