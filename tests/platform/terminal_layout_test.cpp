// How the terminal backend lays a page out for a terminal without images: which terminal cells
// carry the text grid's characters, which are blanked, which are left to libchafa's symbols.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/graphics.h"
#include "platform/graphics_terminal.h"

namespace platform::graphics {
namespace {

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetEnv("CORVASEL_GRAPHICS");
    ASSERT_TRUE(setMode(Mode::kColour16));
  }
  void TearDown() override { setMode(Mode::kText); }
};

// Line `line` of the layout from `column`, `count` cells, as UTF-8 (pixel cells as '#').
std::string cellsText(const TerminalLayout& l, int column, int line, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    char32_t ch = l.at(column + i, line).ch;
    appendUtf8(s, ch == 0 ? U'#' : ch);
  }
  return s;
}

TEST(LayoutScale, WholeMultiplesOfEightyByTwentyFive) {
  struct Case {
    int columns, lines, scale;
  };
  const Case cases[] = {{80, 25, 1},  {100, 30, 1},  {159, 50, 1}, {160, 49, 1},
                        {160, 50, 2}, {200, 100, 2}, {250, 80, 3}, {79, 24, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(pictureScale(c.columns, c.lines), c.scale) << c.columns << " x " << c.lines;
  }
}

TEST_F(Layout, GridCharactersStandInTheFirstColumnOfTheirCellsAtEveryScale) {
  // A bar of colour 2 over pixels x 100-109, y 50-149, then two labels: "Ab" at row 3, column 5
  // in colour 12, and an arrow (code 24) at row 20, column 40 in colour 9.
  setColour(2);
  fillRectangle(100, 50, 109, 149);
  setTextColour(12);
  setTextPosition(3, 5);
  outText("Ab");
  setTextColour(9);
  setTextPosition(20, 40);
  outText("\x18");
  struct Case {
    int columns, lines;
  };
  for (Case size : {Case{80, 25}, Case{160, 50}, Case{240, 75}, Case{300, 90}}) {
    TerminalLayout l = layOut(page(0), size.columns, size.lines);
    int s = l.scale;
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.lines));
    ASSERT_EQ(l.columns, 80 * s);
    ASSERT_EQ(l.lines, 25 * s);
    EXPECT_FALSE(l.plain_text);
    struct Placed {
      int row, column;  // zero-based grid position
      char32_t ch;
      int colour;
    };
    for (Placed p : {Placed{2, 4, U'A', 12}, Placed{2, 5, U'b', 12}, Placed{19, 39, U'↑', 9}}) {
      int line = p.row * s + (s - 1) / 2, column = p.column * 2 * s;
      EXPECT_EQ(l.at(column, line).ch, p.ch) << p.row << "," << p.column;
      EXPECT_EQ(l.at(column, line).fg, p.colour);
      EXPECT_EQ(l.at(column, line).bg, 0);
      // The rest of the grid cell is blank.
      for (int dy = 0; dy < s; ++dy) {
        for (int dx = 0; dx < 2 * s; ++dx) {
          if (dx == 0 && p.row * s + dy == line) continue;
          EXPECT_EQ(l.at(column + dx, p.row * s + dy).ch, U' ') << dx << "," << dy;
        }
      }
    }
    // The bar and the empty screen around it are libchafa's.
    EXPECT_EQ(l.at(104 * s / 4, 100 * s / 8).ch, 0);
    EXPECT_EQ(l.at(0, 24 * s).ch, 0);
    EXPECT_EQ(l.at(79 * s, 10 * s).ch, 0);
  }
}

TEST_F(Layout, WhatIsDrawnOverTextCellsStaysPixels) {
  // Row 23 (pixels y 176-183): " 91   " with a colour patch at x 28-40 over the blanks after the
  // year, as the graph marks its year slots; then a label whose right half is drawn over.
  setTextColour(8);
  setTextPosition(23, 1);
  outText(" 91     ");
  setColour(1);
  fillRectangle(28, 176, 40, 182);
  setTextColour(14);
  setTextPosition(10, 10);
  outText("7");
  setColour(5);
  fillRectangle(76, 72, 79, 79);  // the right half of grid cell (9, 9): x 72-79, y 72-79

  TerminalLayout l = layOut(page(0), 80, 25);
  EXPECT_EQ(cellsText(l, 0, 22, 12), "##9 1 ######");
  EXPECT_EQ(l.at(18, 9).ch, U'7');
  EXPECT_EQ(l.at(18, 9).bg, 0);  // its own half is clean
  EXPECT_EQ(l.at(19, 9).ch, 0);  // the half drawn over is left to the pixels

  // Drawn over whole, the character stays and takes the colour drawn as its background.
  setColour(4);
  fillRectangle(72, 72, 79, 79);
  l = layOut(page(0), 80, 25);
  EXPECT_EQ(l.at(18, 9).ch, U'7');
  EXPECT_EQ(l.at(18, 9).bg, 4);
  EXPECT_EQ(l.at(19, 9).ch, 0);
}

TEST_F(Layout, APageOfTextAloneIsPlainTextAtTheTopLeft) {
  consoleText("    ___Basic statistics____ \n");
  consoleText("Average: 10.000000\n");
  consoleText("Std Dev: 2.000000\n\n");
  ASSERT_TRUE(textOnly(page(0)));
  for (int columns : {80, 160}) {
    TerminalLayout l = layOut(page(0), columns, columns * 25 / 80);
    SCOPED_TRACE(columns);
    EXPECT_TRUE(l.plain_text);
    EXPECT_EQ(cellsText(l, 0, 0, 40), "    ___Basic statistics____             ");
    EXPECT_EQ(cellsText(l, 0, 1, 40), "Average: 10.000000                      ");
    EXPECT_EQ(cellsText(l, 0, 2, 40), "Std Dev: 2.000000                       ");
    EXPECT_EQ(l.at(0, 1).fg, 7);
    // Everything else is blank: no pixel of the picture is left to libchafa.
    for (int line = 0; line < l.lines; ++line) {
      for (int column = 0; column < l.columns; ++column) {
        if (line < 3 && column < 40) continue;
        ASSERT_EQ(l.at(column, line).ch, U' ') << column << "," << line;
      }
    }
  }
  // One pixel that no character explains makes it a picture.
  setColour(1);
  setPixel(300, 150);
  EXPECT_FALSE(textOnly(page(0)));
  EXPECT_FALSE(layOut(page(0), 80, 25).plain_text);
}

}  // namespace
}  // namespace platform::graphics
