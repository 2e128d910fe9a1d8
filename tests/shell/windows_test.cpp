// The shell's window layer on the shared text screen: frames save and restore exactly what they
// cover, and the two ways of writing text treat characters differently.
#include "shell/windows.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"

namespace {

using shell::closeFrame;
using shell::openFrame;

// Fills the screen with a pattern of characters and attributes that differ in every cell.
void fillPattern() {
  for (int y = 0; y < platform::kRows; ++y) {
    for (int x = 0; x < platform::kColumns; ++x) {
      platform::putCell(x, y, static_cast<uint8_t>(0x21 + (x + y) % 90),
                        static_cast<uint8_t>((x * 7 + y) & 0x7F));
    }
  }
}

std::string screenBytes() {
  return std::string(reinterpret_cast<const char*>(platform::textBuffer()), platform::kScreenBytes);
}

std::string rowText(int row, int from, int count) {  // 1-based screen row and column
  std::string out;
  for (int x = from; x < from + count; ++x) {
    out += static_cast<char>(platform::getCell(x - 1, row - 1).ch);
  }
  return out;
}

class WindowsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (shell::frameCount() > 0) closeFrame();
  }
};

TEST_F(WindowsTest, NestedFramesPutBackExactlyWhatTheyCovered) {
  fillPattern();
  const std::string before = screenBytes();
  openFrame(5, 2, 42, 9, 4, 3, true);
  shell::writeText(2, 2, "inside the first frame");
  const std::string with_first = screenBytes();
  openFrame(1, 1, 80, 25, 15, 0, true);
  shell::clearScreen();
  shell::outText("over everything");
  closeFrame();
  EXPECT_EQ(screenBytes(), with_first);
  closeFrame();
  EXPECT_EQ(screenBytes(), before);
  closeFrame();  // none open: nothing happens
  EXPECT_EQ(screenBytes(), before);
}

TEST_F(WindowsTest, FrameIsASingleLineBoxWithABlankInterior) {
  fillPattern();
  openFrame(10, 15, 70, 20, 15, 0, true);
  EXPECT_EQ(rowText(15, 10, 3), "\xDA\xC4\xC4");
  EXPECT_EQ(rowText(15, 69, 2), "\xC4\xBF");
  EXPECT_EQ(rowText(17, 9, 3), std::string(1, '\x21' + (8 + 16) % 90) + "\xB3 ");
  EXPECT_EQ(rowText(17, 69, 3), " \xB3" + std::string(1, '\x21' + (70 + 16) % 90));
  EXPECT_EQ(rowText(20, 10, 2), "\xC0\xC4");
  EXPECT_EQ(rowText(20, 70, 1), "\xD9");
  EXPECT_EQ(platform::getCell(40, 16).attr, 0x0F);
}

TEST_F(WindowsTest, AnEleventhFrameIsNotOpened) {
  for (int i = 0; i < shell::kMaxFrames; ++i) openFrame(1 + i, 1 + i, 30 + i, 10 + i, 7, 0, true);
  const std::string before = screenBytes();
  openFrame(50, 10, 60, 20, 15, 1, true);
  EXPECT_EQ(shell::frameCount(), shell::kMaxFrames);
  EXPECT_EQ(screenBytes(), before);
}

TEST_F(WindowsTest, FormattedOutputBlanksWhatWriteTextKeeps) {
  openFrame(1, 1, 80, 25, 15, 0, true);
  shell::gotoXY(3, 4);
  shell::outText("A\xC9\x07Z");
  EXPECT_EQ(rowText(4, 3, 4), "A  Z");
  EXPECT_EQ(shell::whereX(), 7);
  shell::writeText(3, 5, "A\xC9\x07Z");
  EXPECT_EQ(rowText(5, 3, 4), "A\xC9\x07Z");
  EXPECT_EQ(shell::whereX(), 7);  // write text leaves the remembered position
}

TEST_F(WindowsTest, PositionsAreRelativeToTheTopFrame) {
  openFrame(1, 1, 80, 25, 15, 0, true);
  openFrame(20, 5, 40, 12, 0, 7, true);
  shell::writeText(2, 2, "x");
  EXPECT_EQ(platform::getCell(20, 5).ch, 'x');
  EXPECT_EQ(platform::getCell(20, 5).attr, 0x70);
  closeFrame();
  shell::writeText(2, 2, "y");  // the full-screen frame again
  EXPECT_EQ(platform::getCell(1, 1).ch, 'y');
  EXPECT_EQ(platform::getCell(1, 1).attr, 0x0F);
}

}  // namespace
