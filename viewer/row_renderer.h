// Lays out one line of a report on one screen row.
//
// File columns count from 1 for every line; the row shows 79 file columns from the first column
// on. A tab fills blanks up to and including the next file column that is a multiple of 8 (tab
// stops at columns 9, 17, 25, ...), blanks only at or after the first column. A character before
// the first column is skipped and takes its column; in a visible column a character below 1Bh
// (carriage return, form feed, ...) is skipped without taking a column, any other character is
// shown. The line ends at a zero byte or a line feed.
#pragma once

#include <cstdint>
#include <string>

namespace viewer {

class RowRenderer {
 public:
  // first_column >= 1.
  explicit RowRenderer(int64_t first_column);

  // Takes the next byte of the line. False once the row is complete (a zero byte or a line feed
  // was taken, or the last visible column is filled): the rest of the line is not needed.
  bool take(uint8_t byte);

  // What the row shows, as code page 437 bytes for screen columns 1 to 80 at most.
  const std::string& text() const { return text_; }

 private:
  int64_t first_column_;
  int64_t column_ = 1;  // the file column of the next byte
  bool done_ = false;
  std::string text_;
};

}  // namespace viewer
