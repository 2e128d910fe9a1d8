// The list in a frame when it holds more items than the frame has rows (list_probe.cpp): scrolling,
// paging, the Ctrl jumps, and Home and End going to the key callback.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"

namespace {

struct Case {
  const char* what;
  std::string keys;
  int result;
  const char* rows[4];  // inner rows 6..9 (1-based) from column 11, 6 characters
};

TEST(FrameListTest, LongerThanItsFrame) {
  const Case cases[] = {
      {"Down on the last row scrolls",
       "<Down><Down><Down><Down><Enter>",
       5,
       {"Item 2", "Item 3", "Item 4", "Item 5"}},
      {"Up on a first row with items above scrolls back",
       "<Down><Down><Down><Down><Down><Up><Up><Up><Up><Enter>",
       2,
       {"Item 2", "Item 3", "Item 4", "Item 5"}},
      {"Up on the first item does not wrap",
       "<Up><Enter>",
       1,
       {"Item 1", "Item 2", "Item 3", "Item 4"}},
      {"Down on the last item does not wrap",
       "<Ctrl+End><Down><Enter>",
       10,
       {"Item 7", "Item 8", "Item 9", "Item 1"}},
      {"Page Down keeps the row, stops at the last page",
       "<Down><PgDn><PgDn><Enter>",
       8,
       {"Item 7", "Item 8", "Item 9", "Item 1"}},
      {"Page Up stops at the first item",
       "<PgDn><PgUp><PgUp><Enter>",
       1,
       {"Item 1", "Item 2", "Item 3", "Item 4"}},
      {"Ctrl+Home jumps to the first item",
       "<Ctrl+End><Ctrl+Home><Enter>",
       1,
       {"Item 1", "Item 2", "Item 3", "Item 4"}},
      {"Home goes to the callback", "<Down><Home>", 200, {"Item 1", "Item 2", "Item 3", "Item 4"}},
      {"End goes to the callback", "<End>", 201, {"Item 1", "Item 2", "Item 3", "Item 4"}},
      {"Other keys beep and change nothing",
       "xq<Down><Enter>",
       2,
       {"Item 1", "Item 2", "Item 3", "Item 4"}},
      {"Escape gives 0", "<Down><Esc>", 0, {"Item 1", "Item 2", "Item 3", "Item 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    corvasel_test::TempDir dir;
    corvasel_test::Run run;
    run.program = "list_probe";
    run.keys = c.keys;
    run.cwd = dir.path();
    corvasel_test::Outcome o = corvasel_test::runProgram(run);
    EXPECT_EQ(o.status, c.result) << o.err;
    for (int row = 0; row < 4; ++row) {
      std::string line = o.line(5 + row);
      // Column 11 (1-based) after one three-byte box character and nine blanks.
      EXPECT_EQ(line.substr(9 + 3, 6), c.rows[row]) << o.screen;
    }
  }
}

}  // namespace
