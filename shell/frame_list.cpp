#include "shell/frame_list.h"

#include <algorithm>

#include "shell/keys.h"
#include "shell/windows.h"

namespace shell {

namespace {

// Draws item `item` on its inner row (if shown) in the given colours.
void drawItem(WindowFrame& f, int item, int foreground, int background) {
  int row = item - f.first_shown + 1;
  if (item < 1 || item > f.itemCount() || row < 1 || row > f.innerHeight()) return;
  std::string line = f.items[item - 1];
  line.resize(static_cast<size_t>(std::max(0, f.width() - 2)), ' ');
  setForeground(foreground);
  setBackground(background);
  writeText(2, row + 1, line);
  setForeground(f.foreground);
  setBackground(f.background);
}

void drawInterior(WindowFrame& f) {
  for (int row = 1; row <= f.innerHeight(); ++row) {
    int item = f.first_shown + row - 1;
    if (item > f.itemCount()) {
      writeText(2, row + 1, std::string(static_cast<size_t>(std::max(0, f.width() - 2)), ' '));
    } else {
      drawItem(f, item, f.foreground, f.background);
    }
  }
}

int highlightedItem(const WindowFrame& f) { return f.first_shown + f.highlighted_row - 1; }

// Shows the list from item `first` (not below 1) with inner row `row` highlighted.
void jumpTo(WindowFrame& f, int first, int row) {
  f.first_shown = std::max(1, first);
  f.highlighted_row = row;
}

}  // namespace

void showList(std::vector<std::string> items, int first) {
  WindowFrame* f = topFrame();
  if (f == nullptr) return;
  f->items = std::move(items);
  f->highlighted_row = 1;
  f->first_shown = first;
  for (int row = 1; row <= f->innerHeight(); ++row) {
    int item = first + row - 1;
    if (item > f->itemCount()) break;
    drawItem(*f, item, f->foreground, f->background);
  }
}

int runList(int current, int highlight_foreground, int highlight_background,
            const ListKeyCallback& on_key) {
  WindowFrame* f = topFrame();
  if (f == nullptr) return 0;
  const int height = f->innerHeight();
  const int count = f->itemCount();
  if (current < f->first_shown || current >= f->first_shown + height) {
    showList(f->items, current);
  } else {
    f->highlighted_row = current - f->first_shown + 1;
  }
  const bool all_fit = count <= height;
  for (;;) {
    drawItem(*f, highlightedItem(*f), highlight_foreground, highlight_background);
    hideCursor();
    const int before_item = highlightedItem(*f);
    const int before_first = f->first_shown;
    bool paged = false;
    int key = menuKey();
    switch (key) {
      case menu_key::kEnter:
        return before_item;
      case menu_key::kEscape:
        return 0;
      case menu_key::kUp:
        if (before_item <= 1) {
          if (all_fit) jumpTo(*f, 1, count);
          paged = all_fit;
        } else if (f->highlighted_row == 1) {
          scrollFrameDown();
          --f->first_shown;
        } else {
          --f->highlighted_row;
        }
        break;
      case menu_key::kDown:
        if (before_item >= count) {
          if (all_fit) jumpTo(*f, 1, 1);
          paged = all_fit;
        } else if (f->highlighted_row == height) {
          scrollFrameUp();
          ++f->first_shown;
        } else {
          ++f->highlighted_row;
        }
        break;
      case menu_key::kPgUp:
        f->first_shown = std::max(1, f->first_shown - height);
        paged = true;
        break;
      case menu_key::kPgDn:
        f->first_shown = std::max(1, std::min(f->first_shown + height, count - height + 1));
        paged = true;
        break;
      case menu_key::kHome:
      case menu_key::kCtrlHome:
      case menu_key::kEnd:
      case menu_key::kCtrlEnd: {
        bool to_end = key == menu_key::kEnd || key == menu_key::kCtrlEnd;
        bool plain = key == menu_key::kHome || key == menu_key::kEnd;
        if (!plain || all_fit) {
          if (to_end) {
            jumpTo(*f, count - height + 1, std::min(height, count));
          } else {
            jumpTo(*f, 1, 1);
          }
          paged = true;
          break;
        }
        [[fallthrough]];
      }
      default: {
        int result = on_key(key, before_item);
        if (result == kListBeep) {
          beep();
        } else if (result != kListIgnore) {
          return result;
        }
        break;
      }
    }
    if (paged && f->first_shown != before_first) {
      drawInterior(*f);
    } else {
      drawItem(*f, before_item, f->foreground, f->background);
    }
  }
}

}  // namespace shell
