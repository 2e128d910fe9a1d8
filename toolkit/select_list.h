// A scrolling selection list inside a frame: the menu shell's pull-downs and loaddisk's list of
// back-ups. The frame itself is the caller's (box.h); the list draws only inside it.
//
// Coordinates are zero-based and absolute; the rectangle includes the frame lines. Item n
// (1-based) is drawn at column left + 1 of inner row n - first shown + 1, padded with blanks to
// the inner width (right - left - 1), so that a highlight covers the whole width.
//
// run() reads keys with toolkit::menuKey() (menu_keys.h):
//   Enter          returns the highlighted item's number; Escape returns 0.
//   Up, Down       move the highlight a line; at the first (last) shown row with items hidden
//                  beyond it, the interior scrolls a line. Past the first or last item nothing
//                  moves, except that when every item fits the highlight goes round.
//   PgUp, PgDn     the items shown move by the inner height (first shown kept within 1 ..
//                  count - height + 1); the highlighted row stays.
//   Ctrl+Home/End  to the first item on row 1 / the last page with its last row highlighted.
//   Home, End      the same when every item fits; otherwise they go to the key callback.
//   other keys     the key callback with (key, highlighted item): kListBeep beeps and goes on,
//                  kListIgnore goes on, any other value ends the run and is returned.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/box.h"

namespace toolkit {

using ListKeyCallback = std::function<int(int key, int item)>;
constexpr int kListBeep = -1;
constexpr int kListIgnore = 0;

class SelectList {
 public:
  SelectList() = default;
  // `frame` encloses the list; `attr` is that of the lines not highlighted and of a line scrolled
  // in.
  SelectList(BoxRect frame, uint8_t attr) : frame_(frame), attr_(attr) {}

  // Shows `items` from item `first` on, row 1 highlighted (not yet drawn as such); rows after the
  // last item stay as they are.
  void show(std::vector<std::string> items, int first);

  // Runs the list from item `current` (shown again from it when it is not on a shown row) with
  // the highlight in `highlight_attr`. Returns the chosen item, 0 for Escape, or the callback's
  // ending value. REQUIRES: show() was called.
  int run(int current, uint8_t highlight_attr, const ListKeyCallback& on_key);

  const std::vector<std::string>& items() const { return items_; }

 private:
  int itemCount() const { return static_cast<int>(items_.size()); }
  int innerHeight() const { return frame_.bottom - frame_.top - 1; }
  int innerWidth() const { return frame_.right - frame_.left - 1; }
  int highlightedItem() const { return first_shown_ + highlighted_row_ - 1; }
  void drawItem(int item, uint8_t attr) const;
  void drawInterior() const;
  void jumpTo(int first, int row);

  BoxRect frame_ = {0, 0, 0, 0};
  uint8_t attr_ = 0x07;
  std::vector<std::string> items_;
  int highlighted_row_ = 1;  // 1-based inner row
  int first_shown_ = 1;      // item number on the first inner row
};

}  // namespace toolkit
