// The real terminal, drawn with ncurses. Internal to the platform: only screen, keyboard,
// process and program code call it. Headless runs never touch it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace platform::terminal {

// True when standard input and output are terminals that ncurses can drive.
bool available();

// Takes the terminal (idempotent). Needs at least 80 x 25; a smaller terminal shows a notice to
// enlarge it until it is resized.
void begin();
bool active();

// Draws the text screen: 4000 bytes of (code page 437 character, attribute) cells, the cursor
// (shown only when visible and on the screen) and a pending bell. Only changed cells are sent.
void draw(const unsigned char* cells, int cursor_x, int cursor_y, bool cursor_visible, bool bell);

// While an image is set the terminal shows it in place of the text screen: each draw (and a
// resize) asks `render` for the bytes to send for a terminal of (columns, lines), sent from the
// top left corner with the cursor hidden, unless they are the bytes sent last. Clearing it
// repaints the whole text screen at the next draw.
using ImageRenderer = std::function<std::string(int columns, int lines)>;
void setImage(ImageRenderer render);
void clearImage();

// Sends `request` (a query such as the device attributes request ESC [ c) and gives the
// terminal's answer, from its ESC up to and including `final_byte`; "" when none comes within
// timeout_ms. Keys typed meanwhile stay for read(); an answer that comes later is dropped there
// as an escape sequence of no key.
std::string ask(std::string_view request, char final_byte, int timeout_ms);

// Next key as a BIOS pair. timeout_ms < 0 waits; otherwise gives up after that long and returns
// nothing. A resize is handled inside (redraw, or the enlarge notice) and never returned; keys
// typed while the notice stands are dropped.
std::optional<Key> read(int timeout_ms);

// Gives the terminal up for a child (the child may take it itself), leaving the screen as drawn,
// and takes it back, repainting everything at the next draw. A program started by another ends
// with suspend() too, so its parent's screen is not switched away.
void suspend();
void resume();

// Gives the terminal back to the user for good, with the screen the user had before (at the end
// of the program the user started).
void end();

}  // namespace platform::terminal
