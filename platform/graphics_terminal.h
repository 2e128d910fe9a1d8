// How the terminal backend lays a page out on a terminal without an image protocol. Internal to
// the platform.
//
// The picture takes the largest whole multiple s of 80 x 25 terminal cells that fits (at least
// 1), from the top left corner: a terminal cell stands for 4/s x 8/s pixels, and libchafa draws
// the pixels there as block symbols. The text grid stays readable as terminal characters: a cell
// of the 40 x 25 grid covers 2s columns and s lines; its character (code page 437 as Unicode)
// goes into the first column of the middle line (the upper of two), in its text colour. The other
// terminal cells of a grid cell are blanked where they hold nothing but the character's own glyph
// on colour 0, and left to libchafa where something was drawn over it (a colour patch over a
// placed blank, a bar through a label). A blank character (space, NUL, 0FFh) is left to the
// pixels.
//
// A page that holds nothing but placed text (every pixel is a glyph pixel of a placed character
// in its colour, or 0) is plain text: its 25 rows of 40 characters side by side from the top left
// corner, unscaled, as a console shows them; the rest of the picture is blank.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics.h"

namespace platform::graphics {

constexpr int kPictureColumns = 80;
constexpr int kPictureLines = 25;

// What the terminal shows in one cell of the picture.
struct TerminalCell {
  char32_t ch = 0;  // 0: libchafa draws the pixels of this cell
  uint8_t fg = 0;   // palette indices, when ch is set
  uint8_t bg = 0;
};

struct TerminalLayout {
  int scale = 1;
  int columns = kPictureColumns;  // of the picture: kPictureColumns x scale
  int lines = kPictureLines;
  bool plain_text = false;
  std::vector<TerminalCell> cells;  // lines x columns, row by row
  const TerminalCell& at(int column, int line) const { return cells[line * columns + column]; }
};

// The whole multiple of 80 x 25 that a terminal of `columns` x `lines` holds (at least 1).
int pictureScale(int columns, int lines);

// Whether the page holds placed text and nothing else.
bool textOnly(const Page& page);

// The picture of `page` for a terminal of `columns` x `lines`.
TerminalLayout layOut(const Page& page, int columns, int lines);

}  // namespace platform::graphics
