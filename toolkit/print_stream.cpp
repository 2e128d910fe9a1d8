#include "toolkit/print_stream.h"

#include <cstdarg>
#include <cstdio>

#include "platform/console.h"
#include "platform/printer.h"
#include "toolkit/console_kit.h"

namespace toolkit {

namespace {

// Appends the formatted text; a report line fits the buffer on the stack, longer text is
// formatted a second time at its full length.
void appendFormatted(std::string* out, const char* format, va_list args) {
  char buffer[512];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length > 0 && static_cast<size_t>(length) < sizeof buffer) {
    out->append(buffer, static_cast<size_t>(length));
  } else if (length > 0) {
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(length));
    std::vsnprintf(out->data() + at, static_cast<size_t>(length) + 1, format, again);
  }
  va_end(again);
}

}  // namespace

bool printText(std::string_view text) { return platform::printerWrite(text); }

bool printFormatted(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  appendFormatted(&text, format, args);
  va_end(args);
  return printText(text);
}

void PrintBlock::addFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  appendFormatted(&text_, format, args);
  va_end(args);
}

bool PrintBlock::print() {
  const bool printed = printText(text_);
  text_.clear();
  return printed;
}

int printFailed() {
  platform::errWrite("\a\nPrinter error: the report is not complete \n");
  pause();
  return 1;
}

}  // namespace toolkit
