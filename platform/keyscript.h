// Key scripts of headless runs (CORVASEL_KEYS).
//
// UTF-8 text; each character is one key press of that character (code page 437), "<Name>" a named
// key: Enter Esc Tab Shift+Tab Backspace F1..F10 Up Down Left Right Home End PgUp PgDn Ins Del
// Ctrl+Left Ctrl+Right Ctrl+Home Ctrl+End Alt+A..Alt+Z (names in any case); "<lt>" a literal "<";
// "<Idle>" makes one keyboard-status poll answer "no key waiting". Line ends are ignored.
//
// Two steps let a test hold a program at a point it chooses while another program runs: they
// are reached when the program next waits for (or polls) a key, so every key before them has
// been acted on. "<Signal:PATH>" creates the empty file PATH and goes on; "<Await:PATH>" waits
// until the file PATH exists (a poll answers "no key waiting" meanwhile), then goes on; after
// kAwaitLimitMs without it the script counts as used up. PATH is taken as written, relative to
// the program's working directory; it cannot hold ">".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

enum class ScriptStep : uint8_t { kKey, kIdle, kSignal, kAwait };

// A step in 16 bytes: a script may hold a million of them (a poll answer for each item of a
// listing), so the path of a test step is not held in the entry itself.
struct ScriptEntry {
  Key key;
  bool idle = false;
  ScriptStep step = idle ? ScriptStep::kIdle : ScriptStep::kKey;
  // Of kSignal and kAwait, "" for the others. parseKeyScript keeps the paths it reads for the
  // life of the program.
  const char* path = "";
  bool operator==(const ScriptEntry& other) const {
    return key == other.key && idle == other.idle && step == other.step &&
           std::string_view(path) == std::string_view(other.path);
  }
};

// How long an <Await:PATH> step waits for its file.
inline constexpr int kAwaitLimitMs = 60000;

// Parses a script. On an unknown name (or a "<" without its ">") returns false with *error
// naming it.
bool parseKeyScript(const std::string& text, std::vector<ScriptEntry>* entries, std::string* error);

}  // namespace platform
