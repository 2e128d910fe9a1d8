// What the platform's own parts share about the running program: the key script, whether this
// process created the session, the terminal hand-over. Internal to the platform.
#pragma once

#include <vector>

#include "platform/keyscript.h"

namespace platform::session {

// The parsed key script of a headless run, or nullptr.
const std::vector<ScriptEntry>* script();

// True in the process that created the machine segment (the one the user started).
bool rootProcess();

// True while console output should also go to the real standard streams: the user's first
// program has not taken the terminal (it only printed, say, a usage message) and the run is not
// headless.
bool passThrough();

// Takes the terminal for drawing and reading keys. Without a terminal (and without a key script)
// the program ends with a clear message and status 1.
void takeTerminal();

// Appends a snapshot to CORVASEL_SCREENLOG / CORVASEL_ATTRLOG when they are set.
void snapshot();

// The key script is used up while the program waits for a key: screen files, message, status 99.
[[noreturn]] void scriptExhausted();

}  // namespace platform::session
