// Screen services on the shared text buffer, in process.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"

namespace platform {
namespace {

// Drives the 80 by 25 text buffer through its own functions and reads the cells back. fillRows()
// gives each row its own letter, so after a scroll the letter tells which row a cell came from,
// and row() collects one row as a string. The buffer is shared by the tests, so those that rely on
// earlier contents fill or clear it first.
std::string row(int y) {
  std::string s;
  for (int x = 0; x < kColumns; ++x) s += static_cast<char>(getCell(x, y).ch);
  return s;
}

void fillRows() {
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) putCell(x, y, static_cast<uint8_t>('A' + y), 0x07);
}

TEST(Screen, ScrollRectangleUpAndDown) {
  fillRows();
  // The corners are given as row, then column, the reverse of getCell(). Row 2 takes the 'D' of
  // row 3, row 4 takes 'F', and row 5 is blanked with 0x1F.
  scrollUp(2, 10, 5, 20, 1, 0x1F);
  EXPECT_EQ(row(2)[10], 'D');
  EXPECT_EQ(row(2)[9], 'C');  // outside the rectangle
  EXPECT_EQ(row(4)[20], 'F');
  EXPECT_EQ(row(5)[15], ' ');
  EXPECT_EQ(getCell(15, 5).attr, 0x1F);
  EXPECT_EQ(row(6)[15], 'G');

  fillRows();
  scrollDown(2, 10, 5, 20, 1, 0x07);
  EXPECT_EQ(row(2)[10], ' ');
  EXPECT_EQ(row(3)[10], 'C');
  EXPECT_EQ(row(5)[20], 'E');
}

TEST(Screen, ScrollByZeroBlanksTheRectangle) {
  fillRows();
  scrollUp(0, 0, 1, 1, 0, 0x30);
  EXPECT_EQ(getCell(1, 1).ch, ' ');
  EXPECT_EQ(getCell(1, 1).attr, 0x30);
  EXPECT_EQ(getCell(2, 1).ch, 'B');
}

TEST(Screen, WriteCharAttrRepeatsFromTheCursorWithoutMovingIt) {
  clearScreen();
  setCursor(78, 0);
  // Columns 78 and 79 take two of the four copies; the other two run on into row 1.
  writeCharAttr('*', 0x4E, 4);
  EXPECT_EQ(getCell(78, 0).ch, '*');
  EXPECT_EQ(getCell(79, 0).ch, '*');
  EXPECT_EQ(getCell(0, 1).ch, '*');
  EXPECT_EQ(getCell(1, 1).ch, '*');
  EXPECT_EQ(getCell(2, 1).ch, ' ');
  EXPECT_EQ(cursorX(), 78);
  setCursor(79, 24);
  writeCharAttr('#', 0x07, 10);  // stops at the end of the screen
  EXPECT_EQ(getCell(79, 24).ch, '#');
}

TEST(Screen, ClearScreenBlanksWithAttribute07AndHomesTheCursor) {
  fillRows();
  setCursor(5, 5);
  clearScreen();
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(getCell(40, 12).attr, 0x07);
  EXPECT_EQ(cursorX(), 0);
  EXPECT_EQ(cursorY(), 0);
}

TEST(Screen, OutOfRangeCellsAreIgnored) {
  putCell(80, 0, 'x', 0x07);
  putCell(-1, 3, 'x', 0x07);
  EXPECT_EQ(getCell(80, 0).ch, 0);
  EXPECT_EQ(getCell(0, 25).attr, 0);
}

// A formatted text reaches the screen whole at any length: short ones, and those around and
// beyond what one formatting in a stack buffer holds.
TEST(Console, AFormattedTextReachesTheScreenWholeAtAnyLength) {
  // The format adds five characters, so 505, 506 and 507 give texts of 510, 511 and 512: the edge
  // of a 512-byte buffer that also holds a terminating zero. The longest, 1905, still fits the
  // 2000 cells, so nothing scrolls.
  for (const size_t length :
       {size_t{0}, size_t{1}, size_t{500}, size_t{505}, size_t{506}, size_t{507}, size_t{1900}}) {
    SCOPED_TRACE(length);
    clearScreen();
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    conPrintf("<%s>%d|", text.c_str(), 42);
    const std::string wanted = "<" + text + ">42|";
    std::string shown;
    for (size_t i = 0; i < wanted.size(); ++i) {
      shown += static_cast<char>(
          getCell(static_cast<int>(i % kColumns), static_cast<int>(i / kColumns)).ch);
    }
    EXPECT_EQ(shown, wanted);
    EXPECT_EQ(cursorY() * kColumns + cursorX(), static_cast<int>(wanted.size()));
  }
}

}  // namespace
}  // namespace platform
