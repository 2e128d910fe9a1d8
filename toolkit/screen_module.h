// The text-mode screen module compiled into the menu shell, the status-code sort and the open-file
// lister: cursor, clear, video mode, double-line boxes, single cells, translated keys and the
// "Press ENTER" pause.
//
// Coordinates are zero-based and absolute: column 0-79, row 0-24 (the shell's windows are
// one-based and window-relative).
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace toolkit::scr {

// Moves the hardware cursor there and remembers the position.
void set_cursor(int column, int row);
// The position last set through this module (0, 0 before any).
int cursor_column();
int cursor_row();

// Blanks the screen with attribute 07h and sets the cursor to column 0, row 0.
void clear_screen();

// The BIOS video mode: 2 and 3 colour, 7 monochrome text; anything else is not 80-column text.
int video_mode();

// Draws a double-line frame with `attr`; the inside stays as it was. Outside an 80-column text
// mode it prints "video must be in 80 column text mode" and ends the program with status 1.
void double_box(int top, int left, int bottom, int right, uint8_t attr);

// Stores one character and attribute at that cell.
void put_cell(int row, int column, uint8_t ch, uint8_t attr);

// The module's code for a BIOS key: Backspace 7Fh, other characters themselves; function and
// cursor keys through the translation table; any other extended key its scan code.
int translate_key(platform::Key key);
// Waits for the next key and returns translate_key() of it.
int read_key();

// Prints "\n\nPress ENTER to continue...\n" and reads keys until one gives 0Dh.
void wait_for_enter();

}  // namespace toolkit::scr
