/*
 * Turns platform key pairs into single integer codes and builds echoing, pausing and number input
 * on them. Blocking reads of one key pass through readKey and so through translateKey, while
 * number input hands its rules to inputLine. The fatal path formats a numbered message, shows it
 * as a failed Status and passes the resulting exit status to the platform.
 */
#include "toolkit/console_kit.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "toolkit/line_input.h"
#include "toolkit/text_values.h"

namespace toolkit {

namespace {

struct ExtendedKey {
  uint8_t scan;
  int code;
};

// Extended keys with a small code; every other one is kExtended + its scan code.
constexpr ExtendedKey kExtendedKeys[] = {
    {0x3B, key::kF1},
    {0x3C, key::kF2},
    {0x3D, key::kF3},
    {0x3E, key::kF4},
    {0x3F, key::kF5},
    {0x40, key::kF6},
    {0x41, key::kF7},
    {0x42, key::kF8},
    {0x43, key::kF9},
    {0x44, key::kF10},
    {platform::scan::kUp, key::kUp},
    {platform::scan::kLeft, key::kLeft},
    {platform::scan::kRight, key::kRight},
    {platform::scan::kDown, key::kDown},
    {platform::scan::kIns, key::kIns},
    {platform::scan::kDel, key::kDel},
};

constexpr std::string_view kFatalErrorTexts[] = {
    "Insufficient memory for cache",   "Disk i/o error",
    "Index file not properly closed",  "Cannot find template file",
    "Insufficient memory for screens", "Cannot find program",
    "Screen buffer is too small",      "Insufficient memory for files",
    "Insufficient memory for B-trees", "Cannot find Help file",
};

}  // namespace

// A nonzero character decides the code and the scan code is ignored; only a zero character leads
// to the table. Typed 08h becomes 7Fh because 08h is already the code for Left. Home, scan 47h, is
// not in the table and gives 147h.
int translateKey(platform::Key k) {
  if (k.ch != 0) {
    switch (k.ch) {
      case 0x08:
      case 0x7F:
        return key::kBackspace;
      case 0x09:
        return key::kTab;
      case 0x0D:
        return key::kEnter;
      case 0x1B:
        return key::kEscape;
      default:
        return k.ch < 0x20 ? key::kNoKey : k.ch;
    }
  }
  for (const ExtendedKey& e : kExtendedKeys) {
    if (e.scan == k.scan) return e.code;
  }
  return key::kExtended + k.scan;
}

// F8 to F10 are compared singly because their codes do not follow F7: 08h is Left.
bool isFunctionKey(int code) {
  return (code >= key::kF1 && code <= key::kF7) || code == key::kF8 || code == key::kF9 ||
         code == key::kF10;
}

// 7Fh is left out because it means Backspace here, and extended codes from 100h up fall outside
// both ranges.
bool isPrintable(int code) {
  return (code >= 0x20 && code < 0x7F) || (code >= 0x80 && code <= 0xFF);
}

void cursorTo(int column, int row) { platform::setCursor(column, row); }

void clearScreen() { platform::clearScreen(); }

int readKey() { return translateKey(platform::readKey()); }

bool keyWaiting() { return platform::keyWaiting(); }

int readKeyEcho() {
  int code = readKey();
  // The cast to char loses nothing, since a printable code is at most FFh.
  if (isPrintable(code)) platform::conWrite(std::string(1, static_cast<char>(code)));
  return code;
}

void pause() { readKey(); }

std::optional<int> inputNumber(int max_chars) {
  LineInputRules rules;
  // A negative limit would become a huge size_t, so it counts as 0.
  rules.max_length = static_cast<size_t>(std::max(max_chars, 0));
  // A sign is taken only as the first character: "-5" can be typed, "5-" cannot.
  rules.accepts = [](std::string_view typed, int code) {
    return (code >= '0' && code <= '9') || ((code == '-' || code == '+') && typed.empty());
  };
  // A lone sign does not satisfy this, so decimalValue gets text with at least one digit.
  rules.may_end = [](std::string_view typed) {
    return typed.find_first_of("0123456789") != std::string_view::npos;
  };
  rules.newline_at_end = true;
  const std::optional<std::string> text = inputLine(rules);
  if (!text) return std::nullopt;
  return decimalValue(*text);
}

std::string_view fatalErrorText(int code) {
  // Codes count from 1 and the array from 0, so 0 and 11 are both unknown while 10 reads the last
  // entry.
  if (code < 1 || code > static_cast<int>(std::size(kFatalErrorTexts))) return "Unknown error";
  return kFatalErrorTexts[code - 1];
}

std::string fatalErrorMessage(int code) {
  // Sixteen bytes hold any 32-bit int with its sign and terminator. Code 6 gives "Error ts006:
  // Cannot find program".
  char number[16];
  std::snprintf(number, sizeof number, "%03d", code);
  return "\nError ts" + std::string(number) + ": " + std::string(fatalErrorText(code)) + "\n";
}

void fatalError(int code) { endProgram(showFailure(platform::Status::Error(fatalErrorMessage(code)))); }

int showFailure(const platform::Status& failure) {
  platform::setCursorShape(platform::CursorShape::kNormal);
  platform::errWrite(failure.message);
  return 1;
}

void endProgram(int status) { platform::exitProgram(status); }

}  // namespace toolkit
