// Key scripts of headless runs (CORVASEL_KEYS).
//
// UTF-8 text; each character is one key press of that character (code page 437), "<Name>" a named
// key: Enter Esc Tab Shift+Tab Backspace F1..F10 Up Down Left Right Home End PgUp PgDn Ins Del
// Ctrl+Left Ctrl+Right Ctrl+Home Ctrl+End Alt+A..Alt+Z (names in any case); "<lt>" a literal "<";
// "<Idle>" makes one keyboard-status poll answer "no key waiting". Line ends are ignored.
#pragma once

#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

struct ScriptEntry {
  Key key;
  bool idle = false;
  bool operator==(const ScriptEntry&) const = default;
};

// Parses a script. On an unknown name (or a "<" without its ">") returns false with *error
// naming it.
bool parseKeyScript(const std::string& text, std::vector<ScriptEntry>* entries, std::string* error);

}  // namespace platform
