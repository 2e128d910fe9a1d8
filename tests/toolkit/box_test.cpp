// Boxes on the shared text screen: each line set at its cells, the inside kept or blanked, and
// nothing written outside the rectangle.
#include "toolkit/box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen.h"

namespace {

using toolkit::BoxInside;
using toolkit::BoxLines;

constexpr uint8_t kBack = 0x1E;  // attribute of the cells around and under the box
constexpr uint8_t kBoxAttr = 0x34;

void fill() {
  for (int y = 0; y < platform::kRows; ++y)
    for (int x = 0; x < platform::kColumns; ++x) platform::putCell(x, y, '.', kBack);
}

// Rows 0..rows-1 of columns 0..columns-1, characters only.
std::vector<std::string> picture(int columns, int rows) {
  std::vector<std::string> out;
  for (int y = 0; y < rows; ++y) {
    std::string line;
    for (int x = 0; x < columns; ++x) line += static_cast<char>(platform::getCell(x, y).ch);
    out.push_back(line);
  }
  return out;
}

TEST(Box, LineSetsAndInsides) {
  struct Case {
    const char* name;
    toolkit::BoxRect rect;
    BoxLines lines;
    BoxInside inside;
    std::vector<std::string> expected;  // columns 0..5, rows 0..4
  };
  const std::string s_tl = "\xDA", s_tr = "\xBF", s_bl = "\xC0", s_br = "\xD9", s_h = "\xC4",
                    s_v = "\xB3";
  const std::string d_tl = "\xC9", d_tr = "\xBB", d_bl = "\xC8", d_br = "\xBC", d_h = "\xCD",
                    d_v = "\xBA";
  const Case cases[] = {
      {"single, blanked",
       {1, 1, 4, 3},
       BoxLines::kSingle,
       BoxInside::kBlank,
       {"......", "." + s_tl + s_h + s_h + s_tr + ".", "." + s_v + "  " + s_v + ".",
        "." + s_bl + s_h + s_h + s_br + ".", "......"}},
      {"double, kept",
       {0, 0, 3, 2},
       BoxLines::kDouble,
       BoxInside::kKeep,
       {d_tl + d_h + d_h + d_tr + "..", d_v + ".." + d_v + "..", d_bl + d_h + d_h + d_br + "..",
        "......", "......"}},
      // Rows one apart: the two lines and the corners, no sides.
      {"two rows",
       {1, 2, 3, 3},
       BoxLines::kDouble,
       BoxInside::kBlank,
       {"......", "......", "." + d_tl + d_h + d_tr + "..", "." + d_bl + d_h + d_br + "..",
        "......"}},
      // Columns one apart: the sides and the corners, no lines between them.
      {"two columns",
       {2, 0, 3, 3},
       BoxLines::kSingle,
       BoxInside::kBlank,
       {".." + s_tl + s_tr + "..", ".." + s_v + s_v + "..", ".." + s_v + s_v + "..",
        ".." + s_bl + s_br + "..", "......"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill();
    toolkit::drawBox(c.rect, c.lines, kBoxAttr, c.inside);
    EXPECT_EQ(picture(6, 5), c.expected);
    for (int y = 0; y < platform::kRows; ++y) {
      for (int x = 0; x < platform::kColumns; ++x) {
        const bool in = x >= c.rect.left && x <= c.rect.right && y >= c.rect.top &&
                        y <= c.rect.bottom;
        const bool kept_inside = c.inside == BoxInside::kKeep && x > c.rect.left &&
                                 x < c.rect.right && y > c.rect.top && y < c.rect.bottom;
        EXPECT_EQ(platform::getCell(x, y).attr, in && !kept_inside ? kBoxAttr : kBack)
            << "column " << x << ", row " << y;
      }
    }
  }
}

}  // namespace
