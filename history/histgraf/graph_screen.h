// The item screen of the history graph: the unit sales of one item as bars by year slot and
// month, with the month and year legend, the item lines, the key legend and the vertical scale.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/history_file.h"

namespace histgraf {

using Elements = std::array<int16_t, common::history_record::kElements>;

// The 60 unit sales elements as the graph reads them: signed 16-bit numbers.
Elements signedElements(const common::HistoryRecord& record);

// The largest element, at least 0, and the smallest, at most 0.
struct Extremes {
  int max = 0;
  int min = 0;
};
Extremes graphExtremes(const Elements& elements);

// The two-digit label of a year: its last two digits (the year 2026 is "26").
int yearLabel(int year);

// Draws the item screen on page `page` (cleared first) and shows that page. `title` is the store
// title of the command line. The text position is left on the top row, clear of the scale, for a
// message over the graph.
void drawItemScreen(const common::HistoryRecord& record, int first_year, const std::string& title,
                    int page);

// A page holding only `message` and the key legend, for a screen without an item to graph.
void drawNotice(const std::string& message, int page);

}  // namespace histgraf
