// The shell's text windows: one-based, window-relative text primitives that write straight into
// the text buffer, and a stack of framed windows that save and restore what lies under them.
//
// Coordinates passed to the primitives are 1-based and relative to the current text window:
// position (x, y) is screen column left + x - 1, row top + y - 1 (1-based). Every access to the
// screen first checks the video mode: only the 80-column text modes 2, 3 and 7 are accepted; any
// other prints "video must be in 80 column text mode", waits for ENTER and ends the program with
// status 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/select_list.h"

namespace shell {

// Most frames that can be open at once; opening one more does nothing.
constexpr int kMaxFrames = 10;

// One open framed window.
struct WindowFrame {
  int left = 1, top = 1, right = 80, bottom = 25;  // 1-based, frame lines included
  int foreground = 0, background = 0;
  bool saved = false;          // screen under the frame kept in `under`
  std::vector<uint8_t> under;  // cells (character, attribute) row by row
  toolkit::SelectList list;    // the list shown in the frame (frame_list.h)

  int width() const { return right - left + 1; }
};

// Text mode colour numbers used by the shell.
namespace colour {
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kWhite = 7;
constexpr int kBrightWhite = 15;
}  // namespace colour

// The current video mode, after the 80-column check (may end the program, see above).
int checkedVideoMode();

// Text primitives.
void setTextWindow(int left, int top, int right, int bottom);
void setFullScreenWindow();
void gotoXY(int x, int y);  // also moves the hardware cursor there
int whereX();
int whereY();
void setForeground(int colour);  // low four bits of the attribute
void setBackground(int colour);  // bits 4-6 of the attribute; bit 7 stays
// Formatted output: at most 81 characters at the remembered position, every character that is
// not printable shown as a blank; the remembered x advances. No scrolling, no cursor move.
void outText(std::string_view text);
// Writes the text unchanged at (x, y); the remembered position does not change.
void writeText(int x, int y, std::string_view text);
// The bell, through the console.
void beep();
// Parks the hardware cursor below the last row.
void hideCursor();

// Window stack.
// Opens a frame over the rectangle: with `save`, the cells under it are kept for closeFrame().
// The frame becomes the text window, the cursor is hidden, the colours are set (unless both are
// 0) and a single-line box with a blank interior is drawn over the whole rectangle.
void openFrame(int left, int top, int right, int bottom, int foreground, int background, bool save);
// Puts back what the top frame covered and activates the frame below. No frame: nothing.
void closeFrame();
// The top frame, or nullptr when none is open.
WindowFrame* topFrame();
int frameCount();
// Makes the top frame the text window again (hidden cursor, its colours); full screen when none.
void activateTopFrame();
// Full screen as text window, (1, 1), 2000 blanks with attribute 07h.
void clearScreen();

}  // namespace shell
