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
  // A line of a report fits the buffer: formatted once, with no text made on the way.
  char buffer[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  bool printed = true;
  if (length > 0 && static_cast<size_t>(length) < sizeof buffer) {
    printed = printText(std::string_view(buffer, static_cast<size_t>(length)));
  } else if (length > 0) {
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    printed = printText(text);
  }
  va_end(again);
  return printed;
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
