/*
 * Draws text and framed windows by writing cells directly to the screen buffer. The current
 * window, remembered cursor and attribute are shared by the primitives, so output depends on
 * whichever frame was activated last. Opening a frame saves the cells beneath it if asked, pushes
 * it, activates it and draws its box. Closing restores those cells, pops the frame and activates
 * the one below, so frames must be closed in reverse order of opening.
 */
#include "shell/windows.h"

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "toolkit/box.h"
#include "toolkit/screen_module.h"

namespace shell {

namespace {

constexpr char kVideoMessage[] = "video must be in 80 column text mode";
constexpr size_t kMaxFormatted = 81;

struct TextWindow {
  int left = 1, top = 1, right = platform::kColumns, bottom = platform::kRows;
};

TextWindow window;
int cursor_x = 1, cursor_y = 1;
uint8_t attribute = 0x07;
std::vector<WindowFrame> frames;

// Stores a cell given in 1-based screen coordinates; cells off the screen are dropped.
void storeCell(int column, int row, uint8_t ch, uint8_t attr) {
  platform::putCell(column - 1, row - 1, ch, attr);
}

// Uses the current attribute, so the frame must be activated before its box is drawn.
void drawBox(const WindowFrame& f) {
  toolkit::drawBox({f.left - 1, f.top - 1, f.right - 1, f.bottom - 1}, toolkit::BoxLines::kSingle,
                   attribute, toolkit::BoxInside::kBlank);
}

void saveUnder(WindowFrame& f) {
  f.under.clear();
  // Two bytes per cell: a frame from (3, 10) to (78, 13) takes 76 * 4 * 2 = 608.
  f.under.reserve(static_cast<size_t>(f.width()) * (f.bottom - f.top + 1) * 2);
  for (int row = f.top; row <= f.bottom; ++row) {
    for (int column = f.left; column <= f.right; ++column) {
      platform::Cell cell = platform::getCell(column - 1, row - 1);
      f.under.push_back(cell.ch);
      f.under.push_back(cell.attr);
    }
  }
  f.saved = true;
}

// Must walk the cells in the same order as saveUnder, as the bytes carry no positions.
void restoreUnder(const WindowFrame& f) {
  size_t i = 0;
  for (int row = f.top; row <= f.bottom; ++row) {
    for (int column = f.left; column <= f.right; ++column, i += 2) {
      storeCell(column, row, f.under[i], f.under[i + 1]);
    }
  }
}

// The window includes the frame lines, so (1, 1) is the box's corner and text inside starts at (2,
// 2). With both colours 0 the attribute stays as last set, even by a frame since closed.
void activate(const WindowFrame& f) {
  setTextWindow(f.left, f.top, f.right, f.bottom);
  hideCursor();
  if (f.foreground != 0 || f.background != 0) {
    setForeground(f.foreground);
    setBackground(f.background);
  }
}

}  // namespace

int checkedVideoMode() {
  int mode = platform::videoMode();
  if (mode != 2 && mode != 3 && mode != 7) {
    platform::conWrite(kVideoMessage);
    toolkit::scr::waitForEnter();
    platform::exitProgram(1);
  }
  return mode;
}

void setTextWindow(int left, int top, int right, int bottom) {
  window = {left, top, right, bottom};
}

void setFullScreenWindow() { setTextWindow(1, 1, platform::kColumns, platform::kRows); }

void gotoXY(int x, int y) {
  cursor_x = x;
  cursor_y = y;
  // Both the window origin and x are 1-based while the platform counts from 0, hence the 2: left
  // 10 and x 1 give column 9.
  platform::setCursor(window.left + x - 2, window.top + y - 2);
}

int whereX() { return cursor_x; }
int whereY() { return cursor_y; }

void setForeground(int colour) {
  attribute = static_cast<uint8_t>((attribute & 0xF0) | (colour & 0x0F));
}

void setBackground(int colour) {
  // The mask keeps bit 7 and the foreground: 0x0F with background 1 becomes 0x1F.
  attribute = static_cast<uint8_t>((attribute & 0x8F) | ((colour & 0x07) << 4));
}

void outText(std::string_view text) {
  checkedVideoMode();
  text = text.substr(0, std::min(text.size(), kMaxFormatted));
  int column = window.left + cursor_x - 1;
  int row = window.top + cursor_y - 1;
  for (char c : text) {
    uint8_t ch = static_cast<uint8_t>(c);
    if (ch < 0x20 || ch > 0x7E) ch = ' ';
    // Text is cut at the screen's right edge, not the window's, so callers must fit it to their
    // frame.
    if (column <= platform::kColumns) storeCell(column, row, ch, attribute);
    ++column;
  }
  // Counts the characters dropped at the edge too, but not those beyond the 81 limit.
  cursor_x += static_cast<int>(text.size());
}

void writeText(int x, int y, std::string_view text) {
  checkedVideoMode();
  int column = window.left + x - 1;
  int row = window.top + y - 1;
  for (char c : text) {
    if (column <= platform::kColumns) {
      storeCell(column, row, static_cast<uint8_t>(c), attribute);
    }
    ++column;
  }
}

void beep() { platform::conWrite("\a"); }

void hideCursor() { platform::setCursor(0, platform::kRows); }

void openFrame(int left, int top, int right, int bottom, int foreground, int background,
               bool save) {
  checkedVideoMode();
  if (static_cast<int>(frames.size()) >= kMaxFrames) return;
  // Together with the limit above, this means the vector never reallocates while frames are
  // pushed.
  frames.reserve(kMaxFrames);  // pointers to open frames stay valid
  WindowFrame frame;
  frame.left = left;
  frame.top = top;
  frame.right = right;
  frame.bottom = bottom;
  frame.foreground = foreground;
  frame.background = background;
  // Has to come before drawBox, or the box itself would be saved and put back on closing.
  if (save) saveUnder(frame);
  frames.push_back(std::move(frame));
  activate(frames.back());
  drawBox(frames.back());
}

void closeFrame() {
  if (frames.empty()) return;
  checkedVideoMode();
  if (frames.back().saved) restoreUnder(frames.back());
  frames.pop_back();
  activateTopFrame();
}

WindowFrame* topFrame() { return frames.empty() ? nullptr : &frames.back(); }

int frameCount() { return static_cast<int>(frames.size()); }

void activateTopFrame() {
  if (frames.empty()) {
    setFullScreenWindow();
    hideCursor();
  } else {
    activate(frames.back());
  }
}

void clearScreen() {
  checkedVideoMode();
  setFullScreenWindow();
  // writeCharAttr is given no position, so the cursor goes to the top left first, after the window
  // is reset because gotoXY is window-relative.
  gotoXY(1, 1);
  platform::writeCharAttr(' ', 0x07, platform::kColumns * platform::kRows);
}

}  // namespace shell
