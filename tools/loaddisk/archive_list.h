// The selection list of loaddisk: the toolkit's select list (toolkit/select_list.h, where its keys
// are) with the look of the menu shell's lists: a single-line frame, the lines in the frame's
// colours, the chosen line highlighted across the whole inner width.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace loaddisk {

struct ListFrame {
  int left, top, right, bottom;  // zero-based screen cells, the frame lines included
  uint8_t normal_attr, highlight_attr;
};

// The frame colours of the menu shell's lists for the current video mode.
ListFrame menuLookFrame(int left, int top, int right, int bottom);

// Draws the frame and runs the list from line `current` (1-based; shown on the frame's last row
// when it lies beyond the first page); returns the chosen line, or 0 for Esc. Every key the list
// does not handle beeps.
int runSelectionList(const ListFrame& frame, const std::vector<std::string>& lines, int current);

}  // namespace loaddisk
