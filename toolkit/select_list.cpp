/*
 * Paints a list of texts inside a frame and lets the keyboard move a highlight over it until an
 * item is chosen, Escape is pressed or the key callback ends the run. All movement is kept in
 * first_shown_ and highlighted_row_; the highlighted item is derived from the two. Each turn of
 * run() draws the highlight, reads one key, changes that pair and then repaints as little as the
 * change allows. show() has to supply the items first.
 */
#include "toolkit/select_list.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/screen.h"
#include "toolkit/menu_keys.h"

namespace toolkit {

void SelectList::drawItem(int item, uint8_t attr) const {
  const int row = item - first_shown_ + 1;
  // An item scrolled out of view is skipped, so callers may pass one without checking. Text beyond
  // the inner width is cut by the loop below.
  if (item < 1 || item > itemCount() || row < 1 || row > innerHeight()) return;
  const std::string& text = items_[item - 1];
  for (int i = 0; i < innerWidth(); ++i) {
    const uint8_t ch = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
    platform::putCell(frame_.left + 1 + i, frame_.top + row, ch, attr);
  }
}

void SelectList::drawInterior() const {
  for (int row = 1; row <= innerHeight(); ++row) {
    const int item = first_shown_ + row - 1;
    // Rows past the last item are blanked here, unlike in show(), since an earlier page may have
    // left text on them.
    if (item > itemCount()) {
      for (int i = 0; i < innerWidth(); ++i) {
        platform::putCell(frame_.left + 1 + i, frame_.top + row, ' ', attr_);
      }
    } else {
      drawItem(item, attr_);
    }
  }
}

// Sets the position only; the caller sets `paged` to get it drawn. With 5 items and 10 rows, End
// asks for first item -4, which becomes 1, and row 5.
void SelectList::jumpTo(int first, int row) {
  first_shown_ = std::max(1, first);
  highlighted_row_ = row;
}

void SelectList::show(std::vector<std::string> items, int first) {
  items_ = std::move(items);
  highlighted_row_ = 1;
  first_shown_ = first;
  for (int row = 1; row <= innerHeight(); ++row) {
    const int item = first + row - 1;
    if (item > itemCount()) break;
    drawItem(item, attr_);
  }
}

int SelectList::run(int current, uint8_t highlight_attr, const ListKeyCallback& on_key) {
  const int height = innerHeight();
  const int count = itemCount();
  if (current < first_shown_ || current >= first_shown_ + height) {
    // The items pass through the by-value parameter and back into items_, so `count` still holds.
    show(std::move(items_), current);
  } else {
    highlighted_row_ = current - first_shown_ + 1;
  }
  const bool all_fit = count <= height;
  const BoxRect inner = {frame_.left + 1, frame_.top + 1, frame_.right - 1, frame_.bottom - 1};
  for (;;) {
    drawItem(highlightedItem(), highlight_attr);
    platform::setCursor(0, platform::kRows);  // hidden below the screen
    const int before_item = highlightedItem();
    const int before_first = first_shown_;
    bool paged = false;
    const int key = menuKey();
    switch (key) {
      case menu_key::kEnter:
        return before_item;
      case menu_key::kEscape:
        return 0;
      case menu_key::kUp:
        if (before_item <= 1) {
          // A list that fits may have been shown from a later item, so going round also resets the
          // first item to 1.
          if (all_fit) jumpTo(1, count);
          paged = all_fit;
        } else if (highlighted_row_ == 1) {
          platform::scrollDown(inner.top, inner.left, inner.bottom, inner.right, 1, attr_);
          --first_shown_;
        } else {
          --highlighted_row_;
        }
        break;
      case menu_key::kDown:
        if (before_item >= count) {
          if (all_fit) jumpTo(1, 1);
          paged = all_fit;
        } else if (highlighted_row_ == height) {
          platform::scrollUp(inner.top, inner.left, inner.bottom, inner.right, 1, attr_);
          ++first_shown_;
        } else {
          ++highlighted_row_;
        }
        break;
      case menu_key::kPgUp:
        first_shown_ = std::max(1, first_shown_ - height);
        paged = true;
        break;
      case menu_key::kPgDn:
        // With 25 items and 10 rows, the first item goes 1, 11, 16; a highlight on row 3 goes 3,
        // 13, 18.
        first_shown_ = std::max(1, std::min(first_shown_ + height, count - height + 1));
        paged = true;
        break;
      case menu_key::kHome:
      case menu_key::kCtrlHome:
      case menu_key::kEnd:
      case menu_key::kCtrlEnd: {
        const bool to_end = key == menu_key::kEnd || key == menu_key::kCtrlEnd;
        const bool plain = key == menu_key::kHome || key == menu_key::kEnd;
        if (!plain || all_fit) {
          if (to_end) {
            jumpTo(count - height + 1, std::min(height, count));
          } else {
            jumpTo(1, 1);
          }
          paged = true;
          break;
        }
        [[fallthrough]];
      }
      default: {
        const int result = on_key(key, before_item);
        if (result == kListBeep) {
          platform::conWrite("\a");
        } else if (result != kListIgnore) {
          return result;
        }
        break;
      }
    }
    // A one-line scroll needs no full redraw. Going down from item 10 on row 10 makes the first
    // item 2, so drawItem() finds item 10 on row 9 and removes its highlight there; the next turn
    // highlights item 11.
    if (paged && first_shown_ != before_first) {
      drawInterior();
    } else {
      drawItem(before_item, attr_);
    }
  }
}

}  // namespace toolkit
