// The selection list of loaddisk, with the look of the menu shell's lists: a single-line frame,
// the lines in the frame's colours, the chosen line highlighted across the whole inner width.
//
// Keys: Up and Down move (round from the last line to the first and back), PgUp and PgDn a frame
// at a time, Home and End to the first and last line; Enter chooses, Esc leaves.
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

// Runs the list from line `current` (1-based); returns the chosen line, or 0 for Esc.
int runSelectionList(const ListFrame& frame, const std::vector<std::string>& lines, int current);

}  // namespace loaddisk
