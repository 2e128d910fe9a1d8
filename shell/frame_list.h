// A scrolling selection list run inside the top frame (windows.h).
//
// Item n is drawn at window column 2 of inner row n - first shown + 1, padded with blanks to the
// inner width (frame width - 2) so that a highlight covers the whole width.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace shell {

// Called with (menu key, highlighted item number) for every key the list does not handle itself.
// Returns kListBeep (beep and go on), kListIgnore (go on) or any other value (ends the run and is
// returned).
using ListKeyCallback = std::function<int(int key, int item)>;
constexpr int kListBeep = -1;
constexpr int kListIgnore = 0;

// Shows `items` in the top frame from item `first` on (the frame's colours), highlighting row 1.
void showList(std::vector<std::string> items, int first);

// Runs the list shown in the top frame, starting on item `current`. Returns the chosen item number
// (Enter), 0 (Escape) or the callback's ending value.
int runList(int current, int highlight_foreground, int highlight_background,
            const ListKeyCallback& on_key);

}  // namespace shell
