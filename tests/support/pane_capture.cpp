/*
 * Turns captured terminal text into rows of cells. parseCapture goes through the text once with a
 * pen that applySgr alters at each colour sequence, and stores a character as a copy of that pen
 * with its own code point. Rows are only as long as their text, so paneCell checks both bounds
 * before it looks a cell up.
 */
#include "tests/support/pane_capture.h"

#include <sstream>

#include "platform/cp437.h"

namespace corvasel_test {
namespace {

void applySgr(const std::string& params, PaneCell* pen) {
  std::vector<int> codes;
  std::stringstream in(params);
  for (std::string part; std::getline(in, part, ';');)
    codes.push_back(part.empty() ? 0 : std::stoi(part));
  // No parameters at all means a reset, so ESC[m acts as ESC[0m.
  if (codes.empty()) codes.push_back(0);
  for (size_t i = 0; i < codes.size(); ++i) {
    int c = codes[i];
    if (c == 0) {
      *pen = PaneCell{};
    } else if (c == 1) {
      pen->bold = true;
    } else if (c == 22) {
      pen->bold = false;
    } else if (c == 7) {
      pen->reverse = true;
    } else if (c == 27) {
      pen->reverse = false;
    } else if (c >= 30 && c <= 37) {
      pen->fg = c - 30;
    } else if (c >= 90 && c <= 97) {
      // Bright colours follow the eight plain ones: 91 becomes 9.
      pen->fg = c - 90 + 8;
    } else if (c == 39) {
      pen->fg = -1;
    } else if (c >= 40 && c <= 47) {
      pen->bg = c - 40;
    } else if (c >= 100 && c <= 107) {
      pen->bg = c - 100 + 8;
    } else if (c == 49) {
      pen->bg = -1;
    } else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      (c == 38 ? pen->fg : pen->bg) = codes[i + 2];
      // Steps over the 5 and the colour number. Without this, the last code of 38;5;1 would also
      // be read as bold.
      i += 2;
    }
  }
}

}  // namespace

PaneGrid parseCapture(const std::string& text) {
  // There is one row from the start, and a newline opens the next, so text that ends in a newline
  // leaves an empty last row.
  PaneGrid grid(1);
  PaneCell pen;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      grid.emplace_back();
      ++pos;
    } else if (text[pos] == '\x1b' && pos + 1 < text.size() && text[pos + 1] == '[') {
      size_t end =
          text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", pos + 2);
      // A sequence cut off before its final letter ends the parse; the cells read so far are kept.
      if (end == std::string::npos) break;
      if (text[end] == 'm') applySgr(text.substr(pos + 2, end - pos - 2), &pen);
      pos = end + 1;
    } else {
      PaneCell cell = pen;
      cell.ch = platform::nextUtf8(text, &pos);
      grid.back().push_back(cell);
    }
  }
  return grid;
}

PaneCell paneCell(const PaneGrid& grid, int column, int line) {
  if (line < 0 || line >= static_cast<int>(grid.size())) return PaneCell{};
  const auto& row = grid[line];
  if (column < 0 || column >= static_cast<int>(row.size())) return PaneCell{};
  return row[column];
}

}  // namespace corvasel_test
