/*
 * Runs the menu bar and its pull-downs. runMenu draws the bar over the top row and loops:
 * runPullDowns gives the chosen item, that item's handler runs, and Escape or a nonzero handler
 * result ends the loop. The current item of an entry is kept in the caller's table, so a pull-down
 * left by a choice or by Left or Right opens on the same item next time. The bar is drawn in a
 * full-screen window, after which the top frame is made active again.
 */
#include "shell/menu.h"

#include <algorithm>

#include "platform/screen.h"
#include "shell/frame_list.h"
#include "toolkit/menu_keys.h"
#include "shell/windows.h"

namespace shell {

namespace {

// Six slots of 12 columns with 4 blanks at each end make up the 80 columns of the bar.
constexpr int kBarEntries = 6;
constexpr int kEntryWidth = 12;
constexpr size_t kTitleWidth = 10;

struct ColourScheme {
  int text, background;                      // bar and pull-down
  int highlight_text, highlight_background;  // bar title and chosen line
  int prompt_text, prompt_background;        // row 25
};

constexpr ColourScheme kMonochrome = {colour::kBlack, colour::kWhite,       colour::kBrightWhite,
                                      colour::kBlack, colour::kBrightWhite, colour::kBlue};
constexpr ColourScheme kColour = {colour::kRed,   colour::kCyan,        colour::kBrightWhite,
                                  colour::kBlack, colour::kBrightWhite, colour::kBlue};

// Video mode 7 is the PC's monochrome text mode.
ColourScheme schemeFor(int video_mode) { return video_mode == 7 ? kMonochrome : kColour; }

// Column, counted from 1, of a title's first letter. Four margin columns and one blank come before
// it in barLine, so entry 1 starts at 6 and entry 2 at 18; the two functions must be changed
// together.
int titleColumn(int entry) { return kEntryWidth * entry - 6; }

void setColours(int text, int background) {
  setForeground(text);
  setBackground(background);
}

std::string barLine(const MenuTable& table) {
  std::string line(4, ' ');
  for (int i = 0; i < kBarEntries; ++i) {
    if (i < static_cast<int>(table.size())) {
      std::string title = table[i].title.substr(0, kTitleWidth);
      title.resize(kTitleWidth, ' ');
      line += " " + title + " ";
    } else {
      line += std::string(kEntryWidth, ' ');
    }
  }
  return line + std::string(4, ' ');
}

void highlight(const MenuTable& table, int entry, bool on, const ColourScheme& scheme) {
  const MenuEntry& e = table[entry - 1];
  setFullScreenWindow();
  if (on) {
    setColours(scheme.highlight_text, scheme.highlight_background);
  } else {
    setColours(scheme.text, scheme.background);
  }
  writeText(titleColumn(entry), 1, e.title);
  setColours(scheme.prompt_text, scheme.prompt_background);
  if (on) {
    // The prompt is centred without clearing the row, so the entry shown before must be switched
    // off first, which blanks it.
    writeText((platform::kColumns - static_cast<int>(e.prompt.size())) / 2, platform::kRows,
              e.prompt);
  } else {
    writeText(1, platform::kRows, std::string(platform::kColumns - 1, ' '));
  }
  activateTopFrame();
}

// Moves the bar one entry left or right, wrapping at both ends.
int moveBar(const MenuTable& table, int entry, int key, const ColourScheme& scheme) {
  const int count = static_cast<int>(table.size());
  highlight(table, entry, false, scheme);
  // With six entries, Right from 6 gives 6 % 6 + 1 = 1, and Left from 1 gives 6.
  entry = key == toolkit::menu_key::kRight ? entry % count + 1 : (entry == 1 ? count : entry - 1);
  highlight(table, entry, true, scheme);
  return entry;
}

// Runs pull-downs from entry *entry on, following Left and Right. Returns the chosen item, or 0
// for Escape; *entry is the entry it was chosen in.
int runPullDowns(MenuTable& table, int* entry, const ColourScheme& scheme) {
  for (;;) {
    MenuEntry& e = table[*entry - 1];
    std::vector<std::string> texts;
    size_t longest = 0;
    for (const MenuItem& item : e.items) {
      texts.push_back(item.text);
      longest = std::max(longest, item.text.size());
    }
    // The left edge lies one column before the title, and the size allows two columns and two rows
    // beyond the texts. For entry 1 with four items, the longest of 10 characters, the frame
    // covers columns 5 to 16 and rows 2 to 7.
    const int left = kEntryWidth * *entry - 7;
    openFrame(left, 2, left + static_cast<int>(longest) + 1, static_cast<int>(texts.size()) + 3,
              scheme.text, scheme.background, true);
    showList(std::move(texts), 1);
    // After Escape the current item is 0, so the list then starts on item 1.
    int result = runList(std::max(1, e.current_item), colour::kBrightWhite, colour::kBlack,
                         [&e](int key, int item) {
                           if (key == toolkit::menu_key::kLeft || key == toolkit::menu_key::kRight) {
                             e.current_item = item;
                             return key;
                           }
                           if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
                           // The index in hot_keys is the item number less one, so the letters
                           // must be lower case and in item order: a match at index 2 chooses item
                           // 3.
                           size_t at = e.hot_keys.find(static_cast<char>(key));
                           // The range test keeps extended key codes, which the cast to char can
                           // change, from choosing an item.
                           if (key > 0 && key < 0x80 && at != std::string::npos) {
                             e.current_item = static_cast<int>(at) + 1;
                             return e.current_item;
                           }
                           return kListBeep;
                         });
    closeFrame();
    if (result == toolkit::menu_key::kLeft || result == toolkit::menu_key::kRight) {
      *entry = moveBar(table, *entry, result, scheme);
      continue;
    }
    e.current_item = result;
    return result;
  }
}

}  // namespace

void runMenu(MenuTable& table, int first_entry) {
  const ColourScheme scheme = schemeFor(checkedVideoMode());
  int entry = first_entry;
  // Read before the window changes and put back after highlight has made the top frame active
  // again, so both happen in the same window.
  const int saved_x = whereX(), saved_y = whereY();
  std::vector<platform::Cell> saved_row;
  for (int x = 0; x < platform::kColumns; ++x) saved_row.push_back(platform::getCell(x, 0));

  setFullScreenWindow();
  setColours(scheme.text, scheme.background);
  writeText(1, 1, barLine(table));
  activateTopFrame();

  for (;;) {
    highlight(table, entry, true, scheme);
    int item = runPullDowns(table, &entry, scheme);
    if (item == 0) break;
    highlight(table, entry, false, scheme);
    MenuHandler handler = table[entry - 1].items[item - 1].handler;
    // An item without a handler simply brings the pull-down back.
    if (handler != nullptr && handler(entry, item) != 0) break;
  }

  // After Escape the entry is still lit; this also blanks the prompt row, which is not among the
  // cells saved above.
  highlight(table, entry, false, scheme);
  gotoXY(saved_x, saved_y);
  for (int x = 0; x < platform::kColumns; ++x) {
    platform::putCell(x, 0, saved_row[x].ch, saved_row[x].attr);
  }
}

}  // namespace shell
