// Printed reports: formatted text sent to the printer stream as it is printed (the stream writes
// it in whole pages, some dozen at a time, so a reader at the other end of a pipe sees the pages
// during the run).
//
// A report stops at the first text the printer stream refuses: printing on would only lose more
// of it. printFailed() tells the user; the program then ends with the status it returns.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// Sends the text to the printer stream; false when it could not be written.
bool printText(std::string_view text);
// printf-style formatting, then printText.
bool printFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The lines of one block of a report (an item with its store lines, say), gathered to go to the
// printer stream in one write: a large report then costs one system call a block, not a line.
class PrintBlock {
 public:
  void add(std::string_view text) { text_ += text; }
  void addFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The text gathered so far, for pieces appended in place (toolkit::appendPadded and the like).
  std::string& text() { return text_; }
  // Sends what was gathered and empties the block; false when the printer stream refused it.
  bool print();

 private:
  std::string text_;
};

// Shows "\a\nPrinter error: the report is not complete \n" on the standard error, waits for a key
// and returns the status the program ends with: 1.
[[nodiscard]] int printFailed();

}  // namespace toolkit
