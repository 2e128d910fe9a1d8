/*
 * Paints a frame cell by cell through the platform screen, choosing one of two sets of line
 * characters and blanking the interior on request.
 */
#include "toolkit/box.h"

#include "platform/screen.h"

namespace toolkit {

namespace {

struct LineSet {
  uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

// Values follow the member order of LineSet: four corners, then horizontal, then vertical.
constexpr LineSet kSingleLines = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr LineSet kDoubleLines = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

}  // namespace

void drawBox(const BoxRect& box, BoxLines lines, uint8_t attr, BoxInside inside) {
  const LineSet& c = lines == BoxLines::kSingle ? kSingleLines : kDoubleLines;
  // Strictly between the corner rows: with top 0 and bottom 2, only row 1 gets sides.
  for (int row = box.top + 1; row < box.bottom; ++row) {
    platform::putCell(box.left, row, c.vertical, attr);
    platform::putCell(box.right, row, c.vertical, attr);
    if (inside == BoxInside::kBlank) {
      for (int column = box.left + 1; column < box.right; ++column) {
        platform::putCell(column, row, ' ', attr);
      }
    }
  }
  for (int column = box.left + 1; column < box.right; ++column) {
    platform::putCell(column, box.top, c.horizontal, attr);
    platform::putCell(column, box.bottom, c.horizontal, attr);
  }
  // When top equals bottom, the bottom corners drawn later replace the top ones.
  platform::putCell(box.left, box.top, c.top_left, attr);
  platform::putCell(box.right, box.top, c.top_right, attr);
  platform::putCell(box.left, box.bottom, c.bottom_left, attr);
  platform::putCell(box.right, box.bottom, c.bottom_right, attr);
}

}  // namespace toolkit
