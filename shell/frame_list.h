// The shell's selection list run inside the top frame (windows.h): the select list of the toolkit
// (toolkit/select_list.h, where its keys are) in the frame's rectangle and colours.
#pragma once

#include <string>
#include <vector>

#include "toolkit/select_list.h"

namespace shell {

using toolkit::kListBeep;
using toolkit::kListIgnore;
using toolkit::ListKeyCallback;

// Shows `items` in the top frame from item `first` on (the frame's colours), highlighting row 1.
void showList(std::vector<std::string> items, int first);

// Runs the list shown in the top frame, starting on item `current`. Returns the chosen item number
// (Enter), 0 (Escape) or the callback's ending value.
int runList(int current, int highlight_foreground, int highlight_background,
            const ListKeyCallback& on_key);

}  // namespace shell
