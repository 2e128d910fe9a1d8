// The graphics adapter: the PC's 320 x 200 colour modes, kept in memory and shown by a backend.
//
// Two pages of one palette index per pixel; the page drawn on and the page shown are chosen
// apart. Beside each page the adapter keeps the text grid of 40 x 25 characters placed on it,
// with their colours; a character is drawn as an 8 x 8 code page 437 glyph read from a console
// font (graphics_font.h): its foreground pixels take the text colour, the other pixels of its
// cell are set to 0, and nothing outside its cell changes.
//
// Text positions are (row, column) counted from 1 as the graphics text services take them; a
// position outside the grid is brought to its nearest edge (row 0 to the top row, column 79 to
// the last column). Placed text goes onto the page drawn on and stops at the right edge; console
// output (console.h) while a graphics mode is set goes onto the page shown, at the same text
// position, with the console's rules (line ends, wrapping, scrolling the page at the bottom row).
//
// The backend is chosen when a mode is set (CORVASEL_GRAPHICS: window, terminal, 16, 4, none; see
// graphics_backend.h). While a mode is set, each blocking key read first appends the page shown
// to CORVASEL_GRAPHLOG and CORVASEL_GRAPHPNG (graphics_log.h). Restoring the text mode gives back
// the text screen exactly as it was: graphics never touch the text screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::graphics {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kTextColumns = 40;
constexpr int kTextRows = 25;
constexpr int kPages = 2;

enum class Mode : int {
  kText = 3,      // the default text mode
  kColour4 = 4,   // 320 x 200, 4 colours (indices 0-3)
  kColour16 = 13  // 320 x 200, 16 colours (indices 0-15)
};

// Sets a graphics mode, or the text mode. False when this machine has no such mode (then nothing
// changes); the text mode is always there. A graphics mode starts with both pages cleared, page 0
// drawn on and shown, text colour 15 and drawing colour 15.
bool setMode(Mode mode);
Mode mode();
bool active();  // a graphics mode is set

// Pages 0 and 1; others are refused (false).
bool setDrawPage(int page);
bool setShownPage(int page);
int drawPage();
int shownPage();

// Clears the page drawn on: every pixel 0, its text grid empty, text position (1, 1).
void clear();

// Colours are palette indices; the 4-colour mode keeps the two low bits.
void setColour(int index);
void setPixel(int x, int y);
// Both corners included, in either order; clipped to the screen.
void fillRectangle(int x1, int y1, int x2, int y2);

void setTextColour(int index);
void setTextPosition(int row, int column);
// Writes text at the text position on the page drawn on; "\n" goes to column 1 of the next row.
void outText(std::string_view text);

// Console output while a graphics mode is set (called by the console).
void consoleText(std::string_view text);

// What a backend shows and the graph log writes: one page with its grid.
struct Page {
  uint8_t pixels[kHeight][kWidth];
  uint8_t chars[kTextRows][kTextColumns];    // code page 437; 0 where nothing was placed
  uint8_t colours[kTextRows][kTextColumns];  // text colour of each placed character
};
const Page& page(int number);

// The RGB colour of palette index `index` in the current mode (the default palettes).
struct Rgb {
  uint8_t r, g, b;
};
Rgb paletteColour(int index);
int paletteSize();  // 16 or 4

}  // namespace platform::graphics
