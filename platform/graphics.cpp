/*
 * Keeps the pages in memory as palette indices with a character grid beside the pixels, and passes
 * the shown page to a backend. One Adapter object holds what the functions share: mode, page
 * choice, colours and text position. Drawing changes memory alone; the result reaches the backend
 * when present() runs. A graphics mode has to be set before drawing, because setMode() clears the
 * pages and picks the backend. During static initialisation the functions are entered in the hook
 * table, through which the text-mode platform calls them.
 */
#include "platform/graphics.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/graphics_backend.h"
#include "platform/graphics_font.h"
#include "platform/graphics_hooks.h"
#include "platform/graphics_log.h"
#include "platform/screen.h"

namespace platform::graphics {
namespace {

// The default palettes: the 16 colours of the EGA, and the 4-colour mode's palette 1 (high
// intensity).
constexpr Rgb kPalette16[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
constexpr Rgb kPalette4[4] = {
    {0x00, 0x00, 0x00}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF}};

// The colour the console writes with in a graphics mode (the DOS console asks the BIOS for 7).
constexpr int kConsoleColour = 7;

struct Adapter {
  Mode mode = Mode::kText;
  Page pages[kPages];
  int draw_page = 0;
  int shown_page = 0;
  uint8_t colour = 15;
  uint8_t text_colour = 15;
  int row = 0;  // text position, zero-based; column may stand at kTextColumns (past the end)
  int column = 0;
  std::unique_ptr<Backend> backend;
};

Adapter& adapter() {
  static Adapter* a = new Adapter();  // outlives the exit arrangements that may still flush
  return *a;
}

uint8_t modeColour(int index) {
  // The mask brings any index into the palette's range: in the 4-colour mode both 15 and the
  // console's 7 become 3, which is white there.
  return static_cast<uint8_t>(adapter().mode == Mode::kColour4 ? index & 3 : index & 15);
}

void clearPage(Page& p) { std::memset(&p, 0, sizeof p); }

// Draws a character into its cell of page p: glyph pixels in `colour`, the rest of the cell 0.
void putChar(Page& p, int row, int column, uint8_t ch, uint8_t colour) {
  p.chars[row][column] = ch;
  p.colours[row][column] = colour;
  const Glyph& g = glyph(ch);
  for (int y = 0; y < 8; ++y) {
    uint8_t* line = &p.pixels[row * 8 + y][column * 8];
    for (int x = 0; x < 8; ++x) line[x] = (g[y] & (0x80 >> x)) ? colour : 0;
  }
}

// The page one text row up: pixels and grid; the new bottom row empty.
void scrollPage(Page& p) {
  // The ranges overlap, so this must be memmove. It moves 64000 - 2560 = 61440 bytes, which is 192
  // lines of 320 pixels.
  std::memmove(p.pixels[0], p.pixels[8], sizeof p.pixels - 8 * kWidth);
  std::memset(p.pixels[kHeight - 8], 0, 8 * kWidth);
  std::memmove(p.chars[0], p.chars[1], sizeof p.chars - kTextColumns);
  std::memset(p.chars[kTextRows - 1], 0, kTextColumns);
  std::memmove(p.colours[0], p.colours[1], sizeof p.colours - kTextColumns);
  std::memset(p.colours[kTextRows - 1], 0, kTextColumns);
}

void lineFeed(Adapter& a, Page& p) {
  a.column = 0;
  // From row 24 the increment gives 25, so the page scrolls and the row returns to 24.
  if (++a.row >= kTextRows) {
    scrollPage(p);
    a.row = kTextRows - 1;
  }
}

}  // namespace

bool setMode(Mode m) {
  Adapter& a = adapter();
  if (m == Mode::kText) {
    if (a.mode == Mode::kText) return true;
    a.mode = Mode::kText;
    // The mode is already text and the backend is gone before the flush, so a present() reached
    // from it passes no page on.
    a.backend.reset();
    // The text screen was never touched: showing it again is enough.
    flush();
    return true;
  }
  // Tested before anything is changed, so a refused mode leaves the current mode, pages and
  // backend as they were.
  if (!modeAvailable(m)) return false;
  bool was_text = a.mode == Mode::kText;
  a.mode = m;
  for (Page& p : a.pages) clearPage(p);
  a.draw_page = a.shown_page = 0;
  // modeColour() reads the adapter's mode, so the new mode must be stored first; in the 4-colour
  // mode 15 is kept as 3.
  a.colour = a.text_colour = modeColour(15);
  a.row = a.column = 0;
  // A change from one graphics mode to the other keeps the existing backend, even when that is
  // null.
  if (was_text) a.backend = chooseBackend();
  return true;
}

Mode mode() { return adapter().mode; }
bool active() { return adapter().mode != Mode::kText; }

bool setDrawPage(int page) {
  if (page < 0 || page >= kPages) return false;
  adapter().draw_page = page;
  return true;
}

bool setShownPage(int page) {
  if (page < 0 || page >= kPages) return false;
  // Nothing is redrawn here; the newly chosen page reaches the backend at the next present().
  adapter().shown_page = page;
  return true;
}

int drawPage() { return adapter().draw_page; }
int shownPage() { return adapter().shown_page; }

void clear() {
  Adapter& a = adapter();
  clearPage(a.pages[a.draw_page]);
  a.row = a.column = 0;
}

void setColour(int index) { adapter().colour = modeColour(index); }

void setPixel(int x, int y) {
  Adapter& a = adapter();
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
  a.pages[a.draw_page].pixels[y][x] = a.colour;
}

void fillRectangle(int x1, int y1, int x2, int y2) {
  Adapter& a = adapter();
  // Sorting and clipping together: x from 330 to -5 becomes 0 to 319. A rectangle wholly to the
  // right, such as 400 to 500, gives left 400 and right 319, so the loop draws nothing.
  int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), kWidth - 1);
  int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), kHeight - 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) a.pages[a.draw_page].pixels[y][x] = a.colour;
  }
}

void setTextColour(int index) { adapter().text_colour = modeColour(index); }

void setTextPosition(int row, int column) {
  Adapter& a = adapter();
  // Clamped while still counted from 1, then stored from 0: column 79 becomes 40 and is kept as
  // 39.
  a.row = std::clamp(row, 1, kTextRows) - 1;
  a.column = std::clamp(column, 1, kTextColumns) - 1;
}

void outText(std::string_view text) {
  Adapter& a = adapter();
  Page& p = a.pages[a.draw_page];
  for (char c : text) {
    if (c == '\n') {
      a.column = 0;
      // Placed text does not scroll: a line end on the bottom row goes back to its first column,
      // and later characters overwrite that row.
      a.row = std::min(a.row + 1, kTextRows - 1);
    } else if (a.column < kTextColumns) {
      // The column may reach 40 here; further characters are then dropped until a line end or a
      // new position.
      putChar(p, a.row, a.column++, static_cast<uint8_t>(c), a.text_colour);
    }
  }
}

// Wrapping is put off until a character needs the room. After 40 characters the column stands at
// 40, so a line end that follows moves down one row, not two.
void consoleText(std::string_view text) {
  Adapter& a = adapter();
  Page& p = a.pages[a.shown_page];
  uint8_t colour = modeColour(kConsoleColour);
  for (char c : text) {
    switch (c) {
      case '\n':
        lineFeed(a, p);
        break;
      case '\r':
        a.column = 0;
        break;
      case '\b':
        // Moves back without erasing; from the past-the-end column 40 it goes to 39, the last
        // cell.
        if (a.column > 0) a.column = std::min(a.column, kTextColumns) - 1;
        break;
      case '\a':
        bell();
        break;
      case '\t':
        // Writes at least one space, then goes on to a multiple of 8: from column 5 three spaces,
        // from column 8 eight. At column 40 the line feed comes first.
        do {
          if (a.column >= kTextColumns) lineFeed(a, p);
          putChar(p, a.row, a.column++, ' ', colour);
        } while (a.column % 8 != 0);
        break;
      default:
        if (a.column >= kTextColumns) lineFeed(a, p);
        putChar(p, a.row, a.column++, static_cast<uint8_t>(c), colour);
    }
  }
}

// A number out of range is brought to the nearest page, so the reference is valid for any
// argument.
const Page& page(int number) { return adapter().pages[std::clamp(number, 0, kPages - 1)]; }

Rgb paletteColour(int index) {
  if (adapter().mode == Mode::kColour4) return kPalette4[index & 3];
  return kPalette16[index & 15];
}

int paletteSize() { return adapter().mode == Mode::kColour4 ? 4 : 16; }

void present() {
  Adapter& a = adapter();
  // The backend is null when nothing shows the graphics; drawing still works in memory.
  if (a.mode != Mode::kText && a.backend) a.backend->show(a.pages[a.shown_page]);
}

bool backendKeys() {
  Adapter& a = adapter();
  return a.mode != Mode::kText && a.backend && a.backend->ownsKeyboard();
}

std::optional<Key> backendKey(int timeout_ms) {
  if (!backendKeys()) return std::nullopt;
  return adapter().backend->readKey(timeout_ms);
}

namespace {

// Linked into a program, the adapter takes over what the text-mode platform leaves to it.
[[maybe_unused]] const bool kHooked = [] {
  // hooks() builds its table on first call, so this initialiser does not depend on the order in
  // which source files are initialised.
  graphics_hooks::Hooks& h = graphics_hooks::hooks();
  h.active = &active;
  h.console_text = &consoleText;
  h.log_snapshot = &logSnapshot;
  h.present = &present;
  h.backend_keys = &backendKeys;
  h.backend_key = &backendKey;
  // The hook takes no argument and returns nothing, so a lambda without captures adapts setMode()
  // to it.
  h.leave = [] { setMode(Mode::kText); };
  return true;
}();

}  // namespace

}  // namespace platform::graphics
