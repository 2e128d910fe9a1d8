// Start and end of every program of the suite.
//
// main() calls startProgram() first. It attaches the process to the session's machine segment
// (creating it in the first process of a session), reads the key script of a headless run, and
// arranges that at every exit - return from main, exit() from anywhere - the screen files are
// written, the printer is closed and the terminal is given back. The terminal itself is taken
// only when the screen is first drawn, so a program that only prints a usage message and ends
// does not clear the user's terminal.
#pragma once

#include <string>

namespace platform {

// `name` is the program's name as used in report file names ("tillpost"); argv[0]'s base name is
// the usual choice.
void startProgram(const char* name);

const std::string& programName();

// True when another program of the suite started this one (the menu shell, say): it draws on the
// screen its parent left, which comes back as soon as it ends.
bool startedBySuite();

// True in a headless run (CORVASEL_KEYS set): nothing is drawn on the terminal.
bool headless();

// Ends the program with `status` (runs the exit arrangements). Same as std::exit.
[[noreturn]] void exitProgram(int status);

}  // namespace platform
