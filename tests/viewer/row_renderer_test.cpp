/*
 * Feeds report lines byte by byte to a row renderer and checks the text it lays out from a given
 * first column. One table covers tabs, control bytes, line ends and the cut at the right edge; a
 * separate test checks what take() returns as the row fills up.
 */
#include "viewer/row_renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace viewer {
namespace {

// Feeds a line as the display file would, stopping where the row says it is complete.
std::string render(const std::string& line, int64_t first_column) {
  RowRenderer row(first_column);
  for (char c : line) {
    // The byte for which take() returns false may still be part of the row, as the 79th column is.
    if (!row.take(uint8_t(c))) break;
  }
  return row.text();
}

struct Case {
  const char* what;
  std::string line;
  int64_t first_column;
  std::string shown;
};

TEST(RowRendererTest, LaysOutLines) {
  const std::string ruler = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string wide = ruler + ruler + ruler;  // 186 columns
  const Case cases[] = {
      {"plain line", "Total sales\r\n", 1, "Total sales"},
      {"tab first goes to column 9", "\tX", 1, "        X"},
      {"tab mid-stop", "ab\tc", 1, "ab      c"},
      {"tab on a multiple of 8 takes one blank", "abcdefg\tX", 1, "abcdefg X"},
      {"tab on a stop column goes to the next stop", "abcdefgh\tX", 1, "abcdefgh        X"},
      {"tab before the first column shows no blanks", "\tX", 9, "X"},
      {"tab across the first column", "abcd\tX", 7, "  X"},
      {"form feed and carriage return take no column", "\fPage 2\r\n", 1, "Page 2"},
      {"control bytes below 1Bh skipped",
       "A\x01"
       "B\x1A"
       "C\x08"
       "D",
       1, "ABCD"},
      {"1Bh and above are shown", "A\x1B\x7F\xB3", 1, "A\x1B\x7F\xB3"},
      {"control bytes before the first column take a column", "\f\f\fABCD", 3, "ABCD"},
      {"zero byte ends the line", std::string("AB\0CD", 5), 1, "AB"},
      {"line feed ends the line", "AB\nCD", 1, "AB"},
      {"79 columns from column 1", wide, 1, wide.substr(0, 79)},
      {"79 columns from column 17", wide, 17, wide.substr(16, 79)},
      {"first column beyond the line", "short", 9, ""},
      {"skipped controls do not use up the row", std::string(200, '\r') + "X", 1, "X"},
      {"tab at the last column stops at the screen edge", wide.substr(0, 76) + "\tX", 1,
       wide.substr(0, 76) + "    "},
      {"tab blanks past the screen edge are cut", wide.substr(0, 80) + "\tX", 3,
       wide.substr(2, 78) + "  "},
  };
  // Tabs count from the start of the line, not of the screen: in "abcd\tX" from column 7 the tab
  // covers columns 5 to 8, so two blanks show before the X. Plain text stops at 79 columns, but a
  // tab's blanks may fill the 80th: 76 characters and a tab give 80.
  for (const Case& c : cases) {
    EXPECT_EQ(render(c.line, c.first_column), c.shown) << c.what;
  }
}

TEST(RowRendererTest, CompleteRowTakesNoMore) {
  RowRenderer row(1);
  for (int i = 0; i < 78; ++i) ASSERT_TRUE(row.take('x'));
  EXPECT_FALSE(row.take('y'));  // the 79th column fills the row
  EXPECT_FALSE(row.take('z'));
  EXPECT_EQ(row.text(), std::string(78, 'x') + "y");
}

}  // namespace
}  // namespace viewer
