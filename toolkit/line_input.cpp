/*
 * Builds the line in a local string that stays in step with the echo, one readKey() code at a
 * time.
 */
#include "toolkit/line_input.h"

#include "platform/console.h"
#include "toolkit/console_kit.h"

namespace toolkit {

std::optional<std::string> inputLine(const LineInputRules& rules) {
  std::string typed;
  while (!rules.ends_when_full || typed.size() < rules.max_length) {
    const int code = readKey();
    if (code == key::kEscape) return std::nullopt;
    // An Enter that `may_end` refuses falls through to the test below as an ordinary code; without
    // `accepts` it is ignored, 0Dh being below 20h.
    if (code == key::kEnter && (!rules.may_end || rules.may_end(typed))) {
      if (rules.newline_at_end) platform::conWrite("\n");
      break;
    }
    if (code == key::kBackspace) {
      if (!typed.empty()) {
        typed.pop_back();
        platform::conWrite(std::string{'\b', rules.erase_fill, '\b'});
      }
      continue;
    }
    const bool taken = rules.accepts ? rules.accepts(typed, code) : code >= 0x20 && code < 0x7F;
    if (taken && typed.size() < rules.max_length) {
      typed += static_cast<char>(code);
      platform::conWrite(std::string(1, static_cast<char>(code)));
    }
  }
  return typed;
}

}  // namespace toolkit
