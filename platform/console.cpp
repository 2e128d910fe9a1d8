#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/graphics_hooks.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/session.h"

namespace platform {
namespace {

// Moves to the next line, scrolling the whole screen at the bottom row.
void lineFeed(int& y) {
  if (++y >= kRows) {
    scrollUp(0, 0, kRows - 1, kColumns - 1, 1, 0x07);
    y = kRows - 1;
  }
}

void toScreen(std::string_view text) {
  if (graphics_hooks::graphicsActive()) {
    graphics_hooks::hooks().console_text(text);
    return;
  }
  int x = cursorX(), y = cursorY();
  if (x < 0 || x >= kColumns) x = 0;
  if (y < 0) y = 0;
  if (y >= kRows) y = kRows - 1;
  // x and y stay on the screen: a character goes straight into its cell, the attribute kept.
  uint8_t* const cells = textBuffer();
  for (char c : text) {
    switch (c) {
      case '\n':
        x = 0;
        lineFeed(y);
        break;
      case '\r':
        x = 0;
        break;
      case '\b':
        if (x > 0) --x;
        break;
      case '\a':
        bell();
        break;
      case '\t':
        // The console expands a tab into blanks up to the next multiple of 8.
        do {
          putCell(x, y, ' ', getCell(x, y).attr);
          ++x;
        } while (x % 8 != 0 && x < kColumns);
        if (x >= kColumns) {
          x = 0;
          lineFeed(y);
        }
        break;
      default:
        cells[(y * kColumns + x) * 2] = static_cast<uint8_t>(c);
        if (++x >= kColumns) {
          x = 0;
          lineFeed(y);
        }
    }
  }
  setCursor(x, y);
}

std::string format(const char* fmt, va_list args) {
  // A screen line or a few fit the stack buffer: formatted once; a longer text again, to size.
  char line[512];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(line, sizeof line, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
  if (static_cast<size_t>(n) < sizeof line) return std::string(line, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

void conWrite(std::string_view text) {
  toScreen(text);
  session::passOn(text, false);
}

void errWrite(std::string_view text) {
  toScreen(text);
  if (headless()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  } else {
    session::passOn(text, true);
  }
}

void conPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = format(fmt, args);
  va_end(args);
  conWrite(text);
}

void errPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = format(fmt, args);
  va_end(args);
  errWrite(text);
}

}  // namespace platform
