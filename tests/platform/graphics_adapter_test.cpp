// The graphics adapter in memory: what each drawing service sets, pixel by pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/graphics.h"
#include "platform/graphics_font.h"
#include "platform/graphics_log.h"
#include "platform/screen.h"

namespace platform::graphics {
namespace {

// Draws into the adapter's pages in memory and reads back pixels, text grid, snapshots and a PNG
// file, then parses console fonts built here. A page has 320 by 200 pixels and a grid of 25 lines
// of 40 characters; what is drawn on and what is shown are chosen separately. Mode, pages and
// colours are global, so a test that enters a graphics mode has to end in text mode. The Adapter
// fixture does this in SetUp() and TearDown(); the plain tests do it themselves.
class Adapter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable limits the modes that exist: a "4" left in the environment would make the next
    // call fail.
    unsetEnv("CORVASEL_GRAPHICS");
    ASSERT_TRUE(setMode(Mode::kColour16));
  }
  void TearDown() override {
    setMode(Mode::kText);
    unsetEnv("CORVASEL_GRAPHICS");
  }
  static int at(int x, int y, int p = 0) { return page(p).pixels[y][x]; }
  static int count(int colour, int p = 0) {
    int n = 0;
    for (auto& row : page(p).pixels)
      for (uint8_t v : row) n += v == colour;
    return n;
  }
};

TEST_F(Adapter, FilledRectanglesIncludeBothCornersAndAreClipped) {
  struct Case {
    int x1, y1, x2, y2, pixels;
  };
  // Both ends count: 20 to 24 is 5 wide and 150 to 167 is 18 high. The third case is cut to rows 0
  // to 167, hence 168, and the fourth to columns 315 to 319 and rows 195 to 199.
  const Case cases[] = {
      {20, 150, 24, 167, 5 * 18},   // a bar: both corners in
      {24, 167, 20, 150, 5 * 18},   // corners in either order
      {20, -13, 24, 167, 5 * 168},  // above the top: cut at the edge
      {315, 195, 330, 210, 5 * 5},  // beyond the bottom right
      {-5, -5, -1, -1, 0},          // wholly outside
      {7, 7, 7, 7, 1},              // one pixel
  };
  for (const Case& c : cases) {
    // Without this, pixels of the case before would be counted again.
    clear();
    setColour(4);
    fillRectangle(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(count(4), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  clear();
  setColour(2);
  fillRectangle(20, 150, 24, 167);
  EXPECT_EQ(at(20, 150), 2);
  EXPECT_EQ(at(24, 167), 2);
  EXPECT_EQ(at(25, 167), 0);
  EXPECT_EQ(at(20, 168), 0);
}

TEST_F(Adapter, PixelsOutsideTheScreenAreNotDrawn) {
  setColour(9);
  setPixel(-1, 0);
  setPixel(320, 0);
  setPixel(0, 200);
  setPixel(319, 199);
  EXPECT_EQ(count(9), 1);
  EXPECT_EQ(at(319, 199), 9);
}

TEST_F(Adapter, PagesAreDrawnAndShownApart) {
  EXPECT_TRUE(setDrawPage(1));
  setColour(5);
  setPixel(3, 3);
  EXPECT_EQ(at(3, 3, 1), 5);
  EXPECT_EQ(at(3, 3, 0), 0);
  EXPECT_EQ(shownPage(), 0);
  // A refused page changes nothing: page 1 is still drawn on, as the clear() below shows.
  EXPECT_FALSE(setDrawPage(2));
  EXPECT_FALSE(setShownPage(-1));
  EXPECT_TRUE(setShownPage(1));
  EXPECT_EQ(shownPage(), 1);
  clear();  // the page drawn on only
  EXPECT_EQ(at(3, 3, 1), 0);
}

TEST_F(Adapter, TextTakesItsColourAndTouchesOnlyItsOwnCells) {
  setColour(3);
  // Covers the page in colour 3, so that a pixel changed outside the character's cell can be seen.
  fillRectangle(0, 0, 319, 199);
  setTextColour(12);
  setTextPosition(2, 3);  // line 1, character 2: pixels x 16-23, y 8-15
  outText("A");
  const Page& p = page(0);
  EXPECT_EQ(p.chars[1][2], 'A');
  EXPECT_EQ(p.colours[1][2], 12);
  const Glyph& g = glyph('A');
  int foreground = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The top bit of a glyph row is its leftmost pixel. Pixels that are off are set to 0, not
      // left in the rectangle's colour.
      bool on = g[y] & (0x80 >> x);
      foreground += on;
      EXPECT_EQ(at(16 + x, 8 + y), on ? 12 : 0) << x << "," << y;
    }
  }
  if (foreground == 0) GTEST_SKIP() << "no console font installed (console-setup-linux)";
  // The cells around keep the rectangle's colour.
  EXPECT_EQ(at(15, 8), 3);
  EXPECT_EQ(at(24, 15), 3);
  EXPECT_EQ(at(16, 7), 3);
  EXPECT_EQ(at(23, 16), 3);
  // One cell is 8 by 8, so exactly 64 pixels have lost colour 3.
  EXPECT_EQ(count(12) + count(0), 64);
}

TEST_F(Adapter, TextPositionsOutsideTheGridGoToItsEdges) {
  struct Case {
    int row, column, line, character;
  };
  const Case cases[] = {{0, 0, 0, 0},   {1, 1, 0, 0},     {10, 5, 9, 4},
                        {5, 79, 4, 39}, {25, 40, 24, 39}, {30, -3, 24, 0}};
  for (const Case& c : cases) {
    clear();
    setTextPosition(c.row, c.column);
    outText("x");
    EXPECT_EQ(page(0).chars[c.line][c.character], 'x') << c.row << "," << c.column;
  }
}

TEST_F(Adapter, PlacedTextStopsAtTheRightEdge) {
  // Column 36 is index 35, which leaves room for five characters. The other three are dropped, not
  // carried to the next line.
  setTextPosition(24, 36);
  outText("abcdefgh");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&page(0).chars[23][35]), 5), "abcde");
  EXPECT_EQ(page(0).chars[24][0], 0);
}

TEST_F(Adapter, ConsoleTextGoesOntoTheShownPageAndScrollsIt) {
  // Drawing and showing different pages tells which of the two console text follows.
  setDrawPage(1);
  setShownPage(0);
  setTextPosition(25, 1);
  // Row 25 is the last, so the line feed scrolls "first" up to index 23 and "second" takes index
  // 24.
  conWrite("first\nsecond");
  const Page& p = page(0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.chars[23]), 5), "first");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.chars[24]), 6), "second");
  EXPECT_EQ(p.colours[24][0], 7);
  EXPECT_EQ(page(1).chars[24][0], 0);
  // The text screen is left alone.
  EXPECT_NE(getCell(0, 0).ch, 'f');
}

TEST_F(Adapter, ClearingSetsIndexZeroAndEmptiesTheGrid) {
  setColour(15);
  fillRectangle(0, 0, 319, 199);
  outText("hello");
  clear();
  EXPECT_EQ(count(0), kWidth * kHeight);
  EXPECT_EQ(page(0).chars[0][0], 0);
}

TEST(AdapterModes, TheSettingChoosesWhichModesExist) {
  struct Case {
    const char* setting;
    bool sixteen, four;
  };
  const Case cases[] = {
      {"16", true, true}, {"4", false, true}, {"none", false, false}, {"terminal", true, true}};
  for (const Case& c : cases) {
    setEnv("CORVASEL_GRAPHICS", c.setting);
    EXPECT_EQ(setMode(Mode::kColour16), c.sixteen) << c.setting;
    // Back to text between the two attempts, so the second does not start from the first one's
    // mode.
    setMode(Mode::kText);
    EXPECT_EQ(setMode(Mode::kColour4), c.four) << c.setting;
    setMode(Mode::kText);
    EXPECT_FALSE(active());
  }
  unsetEnv("CORVASEL_GRAPHICS");
}

TEST(AdapterModes, TheFourColourModeKeepsTheLowBits) {
  ASSERT_TRUE(setMode(Mode::kColour4));
  setColour(14);
  setPixel(0, 0);
  // 14 is 1110 in binary; its two low bits give 2.
  EXPECT_EQ(page(0).pixels[0][0], 2);
  EXPECT_EQ(paletteSize(), 4);
  EXPECT_EQ(snapshotText("probe", 0).substr(0, 22), "@@ probe page 0 mode 4");
  setMode(Mode::kText);
}

TEST(AdapterModes, LeavingGraphicsGivesBackTheTextScreen) {
  clearScreen();
  // A mark on the text screen: it must survive the graphics mode, and the text written meanwhile
  // must not reach cell (0, 0).
  putCell(5, 5, 'Q', 0x1E);
  ASSERT_TRUE(setMode(Mode::kColour16));
  conWrite("over the text screen");
  setMode(Mode::kText);
  EXPECT_EQ(getCell(5, 5).ch, 'Q');
  EXPECT_EQ(getCell(5, 5).attr, 0x1E);
  EXPECT_EQ(getCell(0, 0).ch, ' ');
}

TEST(GraphLog, SnapshotHoldsPixelsThenTheTextGrid) {
  ASSERT_TRUE(setMode(Mode::kColour16));
  setColour(10);
  setPixel(319, 0);
  setTextPosition(25, 40);
  outText("\x18");  // arrow up
  std::istringstream in(snapshotText("histgraf", 0));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "@@ histgraf page 0 mode 13");
  std::getline(in, line);
  EXPECT_EQ(line.size(), 320u);
  // A pixel is written as one hexadecimal digit, so colour 10 appears as 'a' at the end of the
  // first line.
  EXPECT_EQ(line.back(), 'a');
  // One of the 200 pixel lines has been read above; this reads the other 199 and keeps the last.
  for (int y = 1; y < 200; ++y) std::getline(in, line);
  EXPECT_EQ(line.substr(0, 8), "00000000");
  for (int r = 0; r < 25; ++r) std::getline(in, line);
  // Column 40 comes after 39 blanks, and the code 0x18 is written as the Unicode arrow.
  EXPECT_EQ(line, std::string(39, ' ') + "\u2191");
  EXPECT_FALSE(std::getline(in, line));
  setMode(Mode::kText);
}

TEST(GraphLog, PngHoldsThePage) {
  ASSERT_TRUE(setMode(Mode::kColour16));
  std::string path = ::testing::TempDir() + "/graphics_adapter_test.png";
  ASSERT_TRUE(writePng(path, 0));
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The PNG signature takes 8 bytes and the IHDR chunk 25, so a file with anything after them is
  // longer than 33.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // IHDR: width and height, big-endian, at bytes 16 and 20.
  EXPECT_EQ(static_cast<uint8_t>(bytes[18]), 320 >> 8);
  // 320 is 256 + 64, so bytes 18 and 19 hold 1 and 64.
  EXPECT_EQ(static_cast<uint8_t>(bytes[19]), 320 & 255);
  EXPECT_EQ(static_cast<uint8_t>(bytes[23]), 200);
  EXPECT_EQ(bytes[25], 3);  // indexed colour
  std::remove(path.c_str());
  setMode(Mode::kText);
}

// A PC Screen Font of either version, made here: glyph 0 is an 8 x 16 'A'-like pattern.
std::string fontVersion1(bool with_table) {
  std::string b = {0x36, 0x04, static_cast<char>(with_table ? 2 : 0), 16};
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < 16; ++r) b += static_cast<char>(g == 0 ? (r % 2 ? 0x81 : 0x18) : 0);
  if (with_table) {
    for (int g = 0; g < 256; ++g) {
      // Glyph 0 stands for U+263A and the rest for private codes from U+E001 on, so 'A' is in no
      // entry.
      uint16_t u = g == 0 ? 0x263A : static_cast<uint16_t>(0xE000 + g);
      b += static_cast<char>(u & 255);
      b += static_cast<char>(u >> 8);
      b += "\xff\xff";
    }
  }
  return b;
}

std::string fontVersion2() {
  auto le = [](uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 255);
    return s;
  };
  // Eight 32-bit little-endian fields make up the 32 header bytes: mark, version, header size,
  // table flag, glyph count, bytes per glyph, height and width.
  std::string b = le(0x864AB572) + le(0) + le(32) + le(1) + le(2) + le(8) + le(8) + le(8);
  for (int r = 0; r < 8; ++r) b += static_cast<char>(0);
  for (int r = 0; r < 8; ++r) b += static_cast<char>(0xF0);
  // 0xFF ends a glyph's entry and 0xFE starts a sequence. The 'x' belongs to such a sequence, so
  // it must not find glyph 1 by itself.
  b += "a\xff\xe2\x98\xba\xfe"
       "x\xff";  // glyph 0: 'a'; glyph 1: U+263A, a sequence left out
  return b;
}

TEST(ConsoleFont, BothVersionsAndTheirUnicodeTables) {
  auto v1 = parseConsoleFont(fontVersion1(true));
  ASSERT_TRUE(v1);
  auto g = fontGlyph(*v1, U'\u263A');
  ASSERT_TRUE(g);
  // The 16 rows alternate between 0x18 and 0x81; joining two by OR gives 0x99 and a glyph of 8
  // rows.
  EXPECT_EQ((*g)[0], 0x99);  // two rows folded into one
  EXPECT_FALSE(fontGlyph(*v1, U'A'));

  auto plain = parseConsoleFont(fontVersion1(false));
  ASSERT_TRUE(plain);
  EXPECT_TRUE(fontGlyph(*plain, 0));

  auto v2 = parseConsoleFont(fontVersion2());
  ASSERT_TRUE(v2);
  EXPECT_EQ((*fontGlyph(*v2, U'\u263A'))[3], 0xF0);
  EXPECT_EQ((*fontGlyph(*v2, U'a'))[3], 0x00);
  EXPECT_FALSE(fontGlyph(*v2, U'x'));

  EXPECT_FALSE(parseConsoleFont("not a font"));
  // 100 bytes end inside the 4096 bytes of glyph data, and a font cut short is refused as a whole.
  EXPECT_FALSE(parseConsoleFont(fontVersion1(true).substr(0, 100)));
}

TEST(ConsoleFont, EveryCodePageCharacterHasAGlyph) {
  if (glyph('A') == Glyph{}) GTEST_SKIP() << "no console font installed (console-setup-linux)";
  int blank = 0;
  // ch is an int because a uint8_t would go from 255 back to 0 and the loop would not end.
  for (int ch = 1; ch < 256; ++ch) {
    if (ch == ' ' || ch == 0xFF) continue;  // blanks of the code page
    blank += glyph(static_cast<uint8_t>(ch)) == Glyph{};
  }
  EXPECT_EQ(blank, 0);
}

}  // namespace
}  // namespace platform::graphics
