// What the platform's own parts share about the running program: the key script, whether this
// process created the session, the terminal hand-over. Internal to the platform.
#pragma once

#include <string_view>
#include <vector>

#include "platform/keyscript.h"

namespace platform::session {

// The parsed key script of a headless run, or nullptr.
const std::vector<ScriptEntry>* script();

// True in the process that created the machine segment (the one the user started).
bool rootProcess();

// Console output of the user's first program (not headless) also goes to the real standard
// streams (error = standard error) until it takes the terminal: at once when there is no
// terminal, and at the end of the program when it never took one (it only printed, say, a usage
// message), so nothing is left behind in the user's shell by a program that did take it.
void passOn(std::string_view text, bool error);

// Takes the terminal for drawing and reading keys. Without a terminal (and without a key script)
// the program ends with a clear message and status 1.
void takeTerminal();

// Appends a snapshot to CORVASEL_SCREENLOG / CORVASEL_ATTRLOG when they are set.
void snapshot();

// The key script is used up while the program waits for a key: screen files, message, status 99.
[[noreturn]] void scriptExhausted();

}  // namespace platform::session
