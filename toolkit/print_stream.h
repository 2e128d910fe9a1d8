// Printed reports: formatted text sent to the printer stream line by line, as it is printed (a
// reader at the other end of a pipe sees each line during the run).
//
// A report stops at the first line the printer stream refuses: printing on would only lose more
// of it. printFailed() tells the user and ends the program.
#pragma once

#include <string_view>

namespace toolkit {

// Sends the text to the printer stream; false when it could not be written.
bool printText(std::string_view text);
// printf-style formatting, then printText.
bool printFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Goes on when the text was printed, else printFailed(): for programs that have nothing to tidy
// up before they end.
void printOrStop(bool printed);

// Shows "\a\nPrinter error: the report is not complete \n" on the standard error, waits for a key
// and ends the program with status 1.
[[noreturn]] void printFailed();

}  // namespace toolkit
