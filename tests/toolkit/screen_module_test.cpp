// The text-mode screen module: key translation, double boxes, the video mode check and the ENTER
// pause, the last three run headless through scr_probe.
#include "toolkit/screen_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

using corvasel_test::Outcome;
using platform::Key;

// A key is a pair of character and scan code; a zero character marks an extended key, which is
// looked up by its scan code. Other characters are returned as they are, except Backspace: its own
// code 08 is what the Left arrow gives, so it becomes 7F to keep the two apart. Home, End, PgUp
// and PgDn all give 0 and cannot be told from one another.
TEST(TranslateKey, CharactersAndTheTable) {
  struct Case {
    const char* key;
    Key bios;
    int code;
  };
  const Case cases[] = {
      {"Backspace", {0x08, 0x0E}, 0x7F},
      {"Enter", {0x0D, 0x1C}, 0x0D},
      {"Esc", {0x1B, 0x01}, 0x1B},
      {"Tab", {0x09, 0x0F}, 0x09},
      {"a", {'a', 0x1E}, 'a'},
      {"F1", {0, 0x3B}, 0x01},
      {"F2", {0, 0x3C}, 0x02},
      {"F3", {0, 0x3D}, 0x03},
      {"F4", {0, 0x3E}, 0x04},
      {"F5", {0, 0x3F}, 0x05},
      {"F6", {0, 0x40}, 0x06},
      {"F7", {0, 0x41}, 0x07},
      {"F8", {0, 0x42}, 0x12},
      {"F9", {0, 0x43}, 0x1D},
      {"F10", {0, 0x44}, 0x14},
      {"Home", {0, 0x47}, 0x00},
      {"Up", {0, 0x48}, 0x0B},
      {"PgUp", {0, 0x49}, 0x00},
      {"Left", {0, 0x4B}, 0x08},
      {"Right", {0, 0x4D}, 0x0C},
      {"End", {0, 0x4F}, 0x00},
      {"Down", {0, 0x50}, 0x0A},
      {"PgDn", {0, 0x51}, 0x00},
      {"Ins", {0, 0x52}, 0x16},
      {"Del", {0, 0x53}, 0x17},
      // Extended keys outside the table give their scan code.
      {"Alt+X", {0, 0x2D}, 0x2D},
      {"Ctrl+Left", {0, 0x73}, 0x73},
      {"Shift+Tab", {0, 0x0F}, 0x0F},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::scr::translateKey(c.bios), c.code) << c.key;
}

// The two hex digits of a cell's attribute.
std::string attr(const Outcome& outcome, int row, int column) {
  // Rows of the attribute dump end in a newline, so each step moves just past the next one. Within
  // a row a cell takes two characters: column 12 begins 24 characters in.
  size_t start = 0;
  for (int r = 0; r < row; ++r) start = outcome.attrs.find('\n', start) + 1;
  return outcome.attrs.substr(start + column * 2, 2);
}

// Runs the probe in a temporary directory of its own; keys is the scripted input and env adds
// settings such as the video mode.
Outcome runProbe(std::vector<std::string> args, const std::string& keys = "",
                 const std::map<std::string, std::string>& env = {}) {
  corvasel_test::TempDir dir;
  corvasel_test::Run run;
  run.program = "scr_probe";
  run.args = std::move(args);
  run.keys = keys;
  run.cwd = dir.path();
  run.env = env;
  return corvasel_test::runProgram(run);
}

// The final screen, row by row.
std::vector<std::string> screenRows(const Outcome& outcome) {
  std::vector<std::string> rows;
  for (int row = 0; row < 25; ++row) rows.push_back(outcome.line(row));
  return rows;
}

// Characters (not bytes) of a UTF-8 text.
size_t glyphCount(const std::string& text) {
  size_t n = 0;
  // Counts each byte that is not a UTF-8 continuation byte (binary 10xxxxxx). A box character is
  // three bytes but counts once, so "╔═══╗" gives 5 and not 15.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The probe's screen of dots with `box` (rows of text) placed at (top, left).
std::vector<std::string> dotsWith(int top, int left, const std::vector<std::string>& box) {
  // The inside of a box has to be given as dots too, since the whole row segment is replaced.
  std::vector<std::string> rows(25, std::string(80, '.'));
  for (size_t i = 0; i < box.size(); ++i) {
    // Fills the row to 80 characters on the screen: a 5 wide box at column 10 leaves 65 dots,
    // where its byte length would leave 55. The box must fit the screen, because the subtraction
    // is unsigned and top + i indexes the 25 rows.
    rows[top + i] =
        std::string(left, '.') + box[i] + std::string(80 - left - glyphCount(box[i]), '.');
  }
  return rows;
}

TEST(DoubleBox, DrawsTheFrameAndLeavesTheInside) {
  // The probe takes top, left, bottom, right and a hex attribute. Both ends are included, so rows
  // 5 to 8 and columns 10 to 14 make a box of 4 by 5 cells.
  const Outcome outcome = runProbe({"box", "5", "10", "8", "14", "1e"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(screenRows(outcome), dotsWith(5, 10,
                                          {
                                              "╔═══╗",
                                              "║...║",
                                              "║...║",
                                              "╚═══╝",
                                          }));
  // Samples a corner, the right side and the bottom line, then a cell inside and the one just
  // right of the top right corner, to show that only the frame is coloured.
  EXPECT_EQ(attr(outcome, 5, 10), "1e");
  EXPECT_EQ(attr(outcome, 6, 14), "1e");
  EXPECT_EQ(attr(outcome, 8, 12), "1e");
  EXPECT_EQ(attr(outcome, 6, 12), "07");  // inside unchanged
  EXPECT_EQ(attr(outcome, 5, 15), "07");
}

TEST(DoubleBox, NarrowBoxesHaveNoSidesOrNoLines) {
  struct Case {
    std::vector<std::string> args;
    int top, left;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // top = bottom - 1: only the two horizontal lines and the corners.
      {{"box", "2", "5", "3", "9", "07"}, 2, 5, {"╔═══╗", "╚═══╝"}},
      // left = right - 1: no horizontal line characters.
      {{"box", "2", "5", "5", "6", "07"}, 2, 5, {"╔╗", "║║", "║║", "╚╝"}},
      {{"box", "0", "0", "1", "1", "07"}, 0, 0, {"╔╗", "╚╝"}},
      // The whole screen, corners in the corner cells.
      {{"box", "23", "78", "24", "79", "07"}, 23, 78, {"╔╗", "╚╝"}},
  };
  // Comparing the entire screen also catches cells drawn outside the box, which matters most for
  // the case in the last corner.
  for (const Case& c : cases) {
    const Outcome outcome = runProbe(c.args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(screenRows(outcome), dotsWith(c.top, c.left, c.rows)) << c.args[1] << c.args[2];
  }
}

TEST(DoubleBox, NeedsAnEightyColumnTextMode) {
  struct Case {
    const char* mode;
    bool drawn;
  };
  // Modes 2, 3 and 7 are accepted. Refusal ends the probe with status 1, which differs from the 2
  // it returns for arguments it does not know.
  const Case cases[] = {{"2", true},  {"3", true},   {"7", true},
                        {"5", false}, {"13", false}, {"1", false}};
  for (const Case& c : cases) {
    const Outcome outcome =
        runProbe({"box", "1", "1", "3", "3", "07"}, "", {{"CORVASEL_VIDEO_MODE", c.mode}});
    EXPECT_EQ(outcome.status, c.drawn ? 0 : 1) << "mode " << c.mode;
    EXPECT_EQ(outcome.shows("╔"), c.drawn) << "mode " << c.mode;
    EXPECT_EQ(outcome.shows("video must be in 80 column text mode"), !c.drawn) << "mode " << c.mode;
  }
}

TEST(ReadKey, TranslatesScriptedKeys) {
  const Outcome outcome =
      runProbe({"keys", "10"}, "<Backspace><Left><Home><PgDn><Alt+X><F9>a<Enter><Esc><Del>");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Ten keys at two digits and a blank each make 30 characters.
  EXPECT_EQ(outcome.line(0).substr(0, 30), "7F 08 00 00 2D 1D 61 0D 1B 17 ");
}

TEST(WaitForEnter, IgnoresEveryOtherKey) {
  Outcome outcome = runProbe({"wait"}, "<Esc>x<F1><Backspace> <Enter>");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The prompt comes out on row 2 although the probe set the cursor to row 0.
  EXPECT_EQ(outcome.line(2).substr(0, 26), "Press ENTER to continue...");
  // The probe writes "done" without a full stop; the dot is the next cell of the background.
  EXPECT_EQ(outcome.line(3).substr(0, 5), "done.");

  // The same script without its Enter proves that it was Enter that ended the pause above.
  outcome = runProbe({"wait"}, "<Esc>x<F1><Backspace> ");
  EXPECT_EQ(outcome.status, 99);  // still waiting when the keys ran out
  EXPECT_FALSE(outcome.shows("done"));
}

TEST(Cursor, ClearScreenThenSetCursorRemembersThePosition) {
  const Outcome outcome = runProbe({"cursor", "5", "7"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::vector<std::string> expected(25, std::string(80, ' '));
  // The probe takes the column first, so the text starts at column 5 of row 7. It reads the
  // position before printing, which is why the printed X does not change the numbers.
  expected[7].replace(5, 5, "X 5,7");
  EXPECT_EQ(screenRows(outcome), expected);
  // A screen with attribute 07 in every cell dumps as nothing but the characters 0, 7 and newline.
  EXPECT_EQ(outcome.attrs.find_first_not_of("07\n"), std::string::npos);
}

}  // namespace
