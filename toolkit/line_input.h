// A line typed at the cursor, each character echoed through console output: the purchase order
// number of the order chooser, the graph's find, the inventory summary's vendor name and
// inputNumber() (console_kit.h).
//
// Keys (codes of console_kit.h), in this order:
//   Escape      gives the input up: no line (nothing more is echoed).
//   Enter       ends the line when `may_end` allows it (always, without one); nothing is echoed.
//   Backspace   takes the last character back: "\b", `erase_fill`, "\b". Nothing typed: ignored.
//   a code      `accepts` takes it (printable 20h..7Eh, without one) and fewer than `max_length`
//               characters are typed: added and echoed. Every other key is ignored.
// With `ends_when_full` the line also ends as soon as `max_length` characters are typed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

struct LineInputRules {
  size_t max_length = 0;
  bool ends_when_full = false;
  char erase_fill = ' ';  // what Backspace leaves in the cell it takes back
  // (line typed so far, code) -> take the code as the next character?
  std::function<bool(std::string_view typed, int code)> accepts;
  // (line typed so far) -> may Enter end it?
  std::function<bool(std::string_view typed)> may_end;
  bool newline_at_end = false;  // Enter echoes a line end, as the console echoes a typed line's
};

// The line typed, or nothing for Escape.
std::optional<std::string> inputLine(const LineInputRules& rules);

}  // namespace toolkit
