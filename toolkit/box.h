// A box: a frame of code page 437 line characters around a rectangle of the text screen.
//
// Coordinates are zero-based and absolute, column first, like every toolkit screen call; the
// rectangle includes the frame lines. Callers with one-based or window-relative positions convert
// before they draw.
#pragma once

#include <cstdint>

namespace toolkit {

struct BoxRect {
  int left, top, right, bottom;  // zero-based screen cells, the frame lines included
};

enum class BoxLines {
  kSingle,  // the shell's frames and lists: DA C4 BF / B3 / C0 C4 D9
  kDouble,  // the screen module and help windows: C9 CD BB / BA / C8 CD BC
};

enum class BoxInside {
  kKeep,   // the cells inside the frame stay as they are
  kBlank,  // the cells inside the frame become blanks in the box's attribute
};

// Draws the frame with `attr`. A box one row (or one column) apart has only its two lines and the
// corners; a box with right < left or bottom < top draws nothing sensible and is the caller's fault.
// Cells off the screen are dropped by the screen.
void drawBox(const BoxRect& box, BoxLines lines, uint8_t attr, BoxInside inside);

}  // namespace toolkit
