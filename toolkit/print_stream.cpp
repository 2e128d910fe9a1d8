#include "toolkit/print_stream.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/printer.h"
#include "toolkit/console_kit.h"

namespace toolkit {

bool printText(std::string_view text) { return platform::printerWrite(text); }

bool printFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return printText(text);
}

void printOrStop(bool printed) {
  if (!printed) printFailed();
}

void printFailed() {
  platform::errWrite("\a\nPrinter error: the report is not complete \n");
  pause();
  endProgram(1);
}

}  // namespace toolkit
