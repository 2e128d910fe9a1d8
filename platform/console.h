// Console output with DOS rules, into the text screen at the hardware cursor.
//
// "\n" goes to the start of the next line, "\r" to column 0, "\b" one column back (not past
// column 0), "\a" rings the bell, "\t" to the next multiple of 8; other bytes are written as
// characters, keeping the attribute already in the cell. Writing past the bottom row scrolls the
// screen up one line (the new row blank, attribute 07h).
#pragma once

#include <string_view>

namespace platform {

// Standard output of the program.
void conWrite(std::string_view text);
void conPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Standard error output: shown on the screen like standard output and, in a headless run, also
// written to the real standard error.
void errWrite(std::string_view text);
void errPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
