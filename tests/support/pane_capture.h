// What a tmux pane shows, read back from `capture-pane -p -e`: each cell's character and colours.
#pragma once

#include <string>
#include <vector>

namespace corvasel_test {

// One cell of the pane. Colours are terminal colour numbers (0-7, 8-15 bright, up to 255 on a
// 256-colour terminal), -1 for the terminal's default.
struct PaneCell {
  char32_t ch = U' ';
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  // The colours as seen, reverse video applied.
  int shownFg() const { return reverse ? bg : fg; }
  int shownBg() const { return reverse ? fg : bg; }
};

using PaneGrid = std::vector<std::vector<PaneCell>>;

// capture-pane -e output: the pen carries from cell to cell and line to line.
PaneGrid parseCapture(const std::string& text);

// The cell at (column, line); a blank default cell beyond what the capture holds.
PaneCell paneCell(const PaneGrid& grid, int column, int line);

}  // namespace corvasel_test
